#pragma once

#include "zorp/console.h"

#include <string>
#include <vector>

namespace zorp {

// Longest input name, drive or output path the converter accepts.
inline constexpr std::size_t kMaxPathLength = 127;

// The whole converter: arguments (without the program name) in, exit status out.
int RunZorp(const std::vector<std::string>& args, Console& console);

} // namespace zorp
