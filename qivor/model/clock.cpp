#include "qivor/model/clock.h"

#include <ctime>

namespace qivor {

LocalTime ReadSystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday,        parts.tm_hour,
                     parts.tm_min,         parts.tm_sec,
                     parts.tm_wday,        static_cast<int>(parts.tm_gmtoff / 60)};
}

} // namespace qivor
