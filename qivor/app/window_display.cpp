/*
 * Reports a display as usable when any one of the three environment values is present and
 * non-empty.
 */
#include "qivor/app/window_display.h"

namespace qivor {

bool DisplayAvailable(const char* display, const char* waylandDisplay, const char* qtPlatform) {
    auto set = [](const char* value) { return value != nullptr && value[0] != '\0'; };
    return set(display) || set(waylandDisplay) || set(qtPlatform);
}

} // namespace qivor
