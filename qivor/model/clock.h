#pragma once

#include <functional>

namespace qivor {

// The local wall-clock time, as the schedule compares it and as automatic file
// names carry it.
struct LocalTime {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4;          // 0 Sunday to 6 Saturday
    int utcOffsetMinutes = 0; // local time minus UTC (540 in Japan)
};

// Everything that reads the time reads it through one of these, so that tests can
// set the date; the program passes ReadSystemLocalTime.
using LocalClock = std::function<LocalTime()>;

// The system's local time.
LocalTime ReadSystemLocalTime();

// The number of days of a month of the Gregorian calendar (month 1 to 12), or 0
// for a month outside that range.
int DaysInMonth(int year, int month);

} // namespace qivor
