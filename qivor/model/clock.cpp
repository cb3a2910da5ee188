/*
 * Reads the system's local wall-clock time, and gives the length of a month by the Gregorian rule.
 */
#include "qivor/model/clock.h"

#include <ctime>

namespace qivor {

LocalTime ReadSystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm counts years from 1900 and months from 0; tm_gmtoff is seconds east of UTC, so 32400
    // becomes 540 minutes.
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday,        parts.tm_hour,
                     parts.tm_min,         parts.tm_sec,
                     parts.tm_wday,        static_cast<int>(parts.tm_gmtoff / 60)};
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // 2000 is leap, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace qivor
