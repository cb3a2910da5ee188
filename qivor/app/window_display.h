#pragma once

#include <string_view>

namespace qivor {

// Said instead of opening the window when there is no display to open it on.
constexpr std::string_view kNoDisplayMessage =
    "QIVOR: the window cannot be opened: no display is available (DISPLAY, WAYLAND_DISPLAY).\n"
    "Start QIVOR from a desktop session, or use the command line:\n"
    "  QIVOR --collect LIST.csv [--range FIRST LAST] [--output FILE]\n"
    "  QIVOR --help      lists every option\n";

// Whether the window toolkit has a display to use: an X or Wayland display, or
// a platform named explicitly (QT_QPA_PLATFORM, e.g. "offscreen"). Arguments are
// the variables' values, none when unset.
bool DisplayAvailable(const char* display, const char* waylandDisplay, const char* qtPlatform);

} // namespace qivor
