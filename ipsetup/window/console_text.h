#pragma once

#include <string>

namespace ipsetup {

// Converts UTF-8 text to the character set of the user's locale (setlocale
// must have run). The C locale and unknown sets get UTF-8 unchanged; characters
// the set cannot hold become "?".
std::string ToConsoleText(const std::string& utf8);

} // namespace ipsetup
