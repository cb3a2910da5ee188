#pragma once

#include "qivor/model/clock.h"

namespace qivor::testing {

// Nine in the morning of a day: when the tests' made-up collections run.
inline LocalTime Day(int year, int month, int day) {
    LocalTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = 9;
    return time;
}

} // namespace qivor::testing
