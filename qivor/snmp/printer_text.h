#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qivor {

// IANA numbers of the character sets a printer names for its texts.
inline constexpr int32_t kCharsetUsAscii = 3;
inline constexpr int32_t kCharsetShiftJis = 17;
inline constexpr int32_t kCharsetUtf8 = 106;
inline constexpr int32_t kCharsetBig5 = 2026;

// A text the printer sent (a supply's description, an alert's text) as CP932,
// converted from the printer's character set: Shift_JIS, UTF-8 and Big5 are
// converted character by character (one that is invalid or has no CP932 form
// becomes "?"); US-ASCII and every other set keep their bytes as the query
// renders an octet string. NUL octets at the end are padding and are dropped;
// control octets show as "<0xHH>". Never longer than capacity - 1 bytes, cut
// before a whole character.
std::string PrinterTextToCp932(const std::uint8_t* bytes, std::size_t length, int32_t charset,
                               std::size_t capacity);

} // namespace qivor
