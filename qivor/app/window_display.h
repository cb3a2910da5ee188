#pragma once

#include <string_view>

namespace qivor {

// Said instead of opening the window when there is no display to open it on.
// UTF-8; converted to the console's character set where it is printed.
constexpr std::string_view kNoDisplayMessage =
    "画面 (ディスプレイ) が見つからないため、ウィンドウを開けません "
    "(DISPLAY、WAYLAND_DISPLAY が未設定か、つながりません)。\n"
    "画面のある環境で起動するか、次のコマンドラインのモードを使ってください:\n"
    "  QIVOR --collect LIST.csv [--range FIRST LAST] [--output FILE]\n"
    "  QIVOR --help      すべてのオプションを表示します\n";

// Whether the window toolkit has a display to use: an X or Wayland display, or
// a platform named explicitly (QT_QPA_PLATFORM, e.g. "offscreen"). Arguments are
// the variables' values, none when unset.
bool DisplayAvailable(const char* display, const char* waylandDisplay, const char* qtPlatform);

} // namespace qivor
