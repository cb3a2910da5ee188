/*
 * Turns the stored AutoStartParam texts into the schedule's working values, packs those into value
 * and mask words, and tests a local time against the words. DeriveSchedule reads the cycle, the
 * weekday names, the day and the time, then calls ArmSchedule. ScheduleMatches packs the clock's
 * date, time and weekday the same way and compares only the bits each mask keeps; a zero mask lets
 * that part match anything. ArmSchedule must run again after any working value changes, or
 * matching keeps using the old words.
 */
#include "qivor/schedule/schedule.h"

#include "qivor/settings/settings.h"

#include <cctype>
#include <ctime>

#include "qivor/model/fixed_text.h"

namespace qivor {

namespace {

// Searched for anywhere in Triger, case-sensitively; the index order matches the Weekday enum and
// the bit order ArmSchedule sets.
constexpr std::string_view kWeekdayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// The minute list holds every fifth minute, so a stored 7:37 gives index 7 and arms 7:35.
constexpr int kMinuteStep = 5;

// An AutoStart other than "YES" (any case) gives no cycle whatever Cycle says, and so does an
// unknown Cycle text.
int32_t CycleFromTexts(std::string_view autoStart, std::string_view cycle) {
    if (!EqualsIgnoringCase(autoStart, "YES"))
        return kCycleNone;
    if (EqualsIgnoringCase(cycle, "Monthly"))
        return kCycleMonthly;
    if (EqualsIgnoringCase(cycle, "Weekly"))
        return kCycleWeekly;
    if (EqualsIgnoringCase(cycle, "Dayly"))
        return kCycleDaily;
    return kCycleNone;
}

// Wednesday is clock weekday 3, giving 1 << 2 = 0x04, the same bit ArmSchedule sets for flag
// kWednesday.
uint32_t WeekdayBit(int clockWeekday) {
    // The clock counts from Sunday, the words from Monday with Sunday last.
    return clockWeekday == 0 ? 0x40u : 1u << (clockWeekday - 1);
}

} // namespace

int32_t MonthlyDayIndex(std::string_view triger) {
    triger = TrimBlanks(triger);
    if (EqualsIgnoringCase(triger, "End"))
        return kLastDayIndex;
    const int day = ParseTwoDigits(triger);
    if (day == 31)
        return kLastDayIndex;
    if (day >= 1 && day <= 30)
        return day - 1;
    return 0;
}

void DeriveSchedule(ScheduleState& state, const ScheduleTexts& texts) {
    state.ScheduleCycle = CycleFromTexts(texts.AutoStart, texts.Cycle);
    // The flags are read for every cycle, but ArmSchedule uses them only when the cycle is weekly.
    for (int day = 0; day < 7; ++day)
        state.ScheduleWeekdayFlags[day] =
            texts.Triger.find(kWeekdayNames[day]) != std::string_view::npos;
    // Triger holds a day only for monthly schedules; for the other cycles it holds weekday names,
    // so the day index stays 0.
    state.ScheduleDayIndex =
        state.ScheduleCycle == kCycleMonthly ? MonthlyDayIndex(texts.Triger) : 0;
    // A Time text that does not read as "h:m" counts as the key's default "0:0".
    int hour = 0;
    int minute = 0;
    ParseTimeSetting(texts.Time, hour, minute);
    state.ScheduleHour = hour;
    state.ScheduleMinuteIndex = minute / kMinuteStep;
    ArmSchedule(state);
}

void DeriveSchedule(ScheduleState& state, const Settings& settings) {
    DeriveSchedule(
        state, ScheduleTexts{settings.AutoStart, settings.Cycle, settings.Triger, settings.Time});
}

void ArmSchedule(ScheduleState& state) {
    const int32_t cycle = state.ScheduleCycle;

    state.ScheduleDate = 0;
    state.ScheduleDateMask = 0xFFFFFFFF;
    // With no cycle, the date stays 0 under a full mask; the clock date carries the year in its
    // upper bits, so it never equals 0 and nothing matches.
    if (cycle == kCycleMonthly) {
        state.ScheduleDate = state.ScheduleDayIndex == kLastDayIndex
                                 ? kLastDayOfMonth
                                 : static_cast<uint32_t>(state.ScheduleDayIndex + 1);
        // Only the day byte is compared, so any year and month match; day index 4 arms day 5, and
        // index 30 arms the last-day marker.
        state.ScheduleDateMask = 0xFF;
    } else if (cycle == kCycleWeekly || cycle == kCycleDaily) {
        state.ScheduleDateMask = 0;
    }

    state.ScheduleTime = 0;
    state.ScheduleTimeMask = 0xFFFFFFFF;
    if (cycle != kCycleNone) {
        // Packed as hour << 16 | minute << 8 with the seconds byte 0; 7:35 gives 0x072300.
        state.ScheduleTime = static_cast<uint32_t>(state.ScheduleHour) * 65536 +
                             static_cast<uint32_t>(kMinuteStep * state.ScheduleMinuteIndex) * 256;
    }

    state.ScheduleWeekdays = 0;
    state.ScheduleWeekdayMask = 0x7F;
    if (cycle == kCycleWeekly) {
        for (int day = 0; day < 7; ++day) {
            if (state.ScheduleWeekdayFlags[day])
                state.ScheduleWeekdays |= 1u << day;
        }
    } else if (cycle == kCycleMonthly || cycle == kCycleDaily) {
        // A zero mask makes ScheduleMatches accept every weekday for monthly and daily cycles.
        state.ScheduleWeekdayMask = 0;
    }
}

bool ScheduleMatches(const ScheduleState& state, const LocalTime& now) {
    // The last-day marker is replaced by this month's length, so February 2024 compares with day
    // 29.
    const uint32_t effectiveDate = state.ScheduleDate == kLastDayOfMonth
                                       ? static_cast<uint32_t>(DaysInMonth(now.year, now.month))
                                       : state.ScheduleDate;
    const uint32_t clockDate = static_cast<uint32_t>(now.year) * 65536 +
                               static_cast<uint32_t>(now.month) * 256 +
                               static_cast<uint32_t>(now.day);
    // The seconds byte is compared too, so only a tick in the armed minute's second 0 matches.
    const uint32_t clockTime = static_cast<uint32_t>(now.hour) * 65536 +
                               static_cast<uint32_t>(now.minute) * 256 +
                               static_cast<uint32_t>(now.second);
    if ((clockDate & state.ScheduleDateMask) != (effectiveDate & state.ScheduleDateMask))
        return false;
    if ((clockTime & state.ScheduleTimeMask) != (state.ScheduleTime & state.ScheduleTimeMask))
        return false;
    return state.ScheduleWeekdayMask == 0 ||
           (WeekdayBit(now.weekday) & state.ScheduleWeekdays & state.ScheduleWeekdayMask) != 0;
}

} // namespace qivor
