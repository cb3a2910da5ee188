#pragma once

#include <cstddef>
#include <cstdint>

#include "qivor/snmp/snmp_query.h"

namespace qivor {

// Renders a returned value from its BER type tag and contents octets into text
// (always NUL-terminated). A value whose text would not fit is cut after the last
// whole rendered piece: an octet, a Shift-JIS double-byte character, a "<0x..>"
// group or a sub-identifier.
void RenderSnmpValue(std::uint8_t tag, const std::uint8_t* bytes, std::size_t length,
                     char (&text)[kSnmpResultSize]);

} // namespace qivor
