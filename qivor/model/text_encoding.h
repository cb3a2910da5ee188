#pragma once

#include <string>
#include <string_view>

namespace qivor {

// Conversions between the CP932 (Shift-JIS) bytes the model stores and UTF-8.
// Bytes that cannot be converted become "?" and the rest is converted; these
// functions never fail and never abort.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// Converts a UTF-8 message to the character set of the user's locale
// (nl_langinfo(CODESET) after setlocale(LC_ALL, "")). A UTF-8 or C/POSIX locale
// gets UTF-8 unchanged.
std::string Utf8ToConsole(std::string_view utf8);

// The same, for a named target character set (e.g. "SHIFT_JIS", "UTF-8").
std::string Utf8ToCharset(std::string_view utf8, const char* charset);

} // namespace qivor
