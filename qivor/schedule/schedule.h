#pragma once

#include <cstdint>
#include <string_view>

#include "qivor/model/clock.h"

namespace qivor {

struct Settings;

enum ScheduleCycleIndex : int32_t {
    kCycleNone = 0,
    kCycleMonthly = 1,
    kCycleWeekly = 2,
    kCycleDaily = 3,
};

// Index of "最終" in the day list: the last day of the month.
inline constexpr int32_t kLastDayIndex = 30;
// Day value of ScheduleDate that stands for the last day of the month.
inline constexpr uint32_t kLastDayOfMonth = 32;

// Monday first, as the repeat dialog's check boxes and the Triger names.
enum Weekday { kMonday, kTuesday, kWednesday, kThursday, kFriday, kSaturday, kSunday };

// The schedule's working values and the pattern words armed from them.
struct ScheduleState {
    int32_t ScheduleCycle = kCycleNone;
    int32_t ScheduleDayIndex = 0;
    int32_t ScheduleHour = 0;
    int32_t ScheduleMinuteIndex = 0;
    bool ScheduleWeekdayFlags[7] = {};

    uint32_t ScheduleDate = 0;
    uint32_t ScheduleDateMask = 0xFFFFFFFF;
    uint32_t ScheduleTime = 0;
    uint32_t ScheduleTimeMask = 0xFFFFFFFF;
    uint32_t ScheduleWeekdays = 0;
    uint32_t ScheduleWeekdayMask = 0x7F;
};

// The stored schedule texts of section AutoStartParam.
struct ScheduleTexts {
    std::string_view AutoStart;
    std::string_view Cycle;
    std::string_view Triger;
    std::string_view Time;
};

// Derives the working values from the stored texts and arms the schedule.
void DeriveSchedule(ScheduleState& state, const ScheduleTexts& texts);
void DeriveSchedule(ScheduleState& state, const Settings& settings);

// The monthly day index a Triger text stands for: "End" (any case) and "31"
// the last day, "1" to "30" that day, anything else the first day.
int32_t MonthlyDayIndex(std::string_view triger);

// Builds the six pattern words from the working values.
void ArmSchedule(ScheduleState& state);

// True when the armed words match this local time: a timer tick at that time is
// due for a collection.
bool ScheduleMatches(const ScheduleState& state, const LocalTime& now);

} // namespace qivor
