#pragma once

#include <string>
#include <string_view>

#include "qivor/settings/snmpv3_profiles.h"
#include "qivor/snmp/snmp_security.h"

namespace qivor {

// The office default for plain community names: "2c" (setting SnmpVersion)
// makes them v2c, anything else v1.
SnmpProtocolVersion PlainCommunityVersion(std::string_view snmpVersionSetting);

// Turns a printer's community field into the security it is spoken to with.
// False with the reason for its row (no passphrase in it) when the field names
// no usable community or profile; nothing is then to be sent to the printer.
bool ResolveSnmpSecurity(std::string_view field, SnmpProtocolVersion plainVersion,
                         const SnmpV3Profiles& profiles, SnmpSecurity& security,
                         std::string& reason);

} // namespace qivor
