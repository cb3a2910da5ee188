/*
 * Checks how schedule texts become armed words and how times match them. DeriveSchedule turns the
 * AutoStart, Cycle, Triger and Time texts into a ScheduleState. ArmSchedule packs the chosen day,
 * time and weekdays into value and mask words. ScheduleMatches compares a LocalTime against those
 * words. MatchingDays walks every day of a year at one time of day, so counts of matching days
 * cover month lengths and leap years.
 */
#include "qivor/schedule/schedule.h"

#include "qivor/settings/settings.h"
#include "tests/qivor/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace qivor {
namespace {

namespace chr = std::chrono;

// The weekday comes from c_encoding, where Sunday is 0 and Saturday is 6.
LocalTime At(chr::year_month_day date, int hour, int minute, int second = 0) {
    const chr::weekday weekday{chr::sys_days{date}};
    return LocalTime{static_cast<int>(date.year()),
                     static_cast<int>(unsigned(date.month())),
                     static_cast<int>(unsigned(date.day())),
                     hour,
                     minute,
                     second,
                     static_cast<int>(weekday.c_encoding())};
}

// Every day of the year whose tick at hour:minute:00 matches the armed words.
std::vector<chr::year_month_day> MatchingDays(const ScheduleState& state, int year, int hour,
                                              int minute) {
    std::vector<chr::year_month_day> days;
    // From 1 January up to, but not including, 1 January of the next year: 366 days in a leap
    // year, 365 otherwise.
    const chr::sys_days first{chr::year{year} / 1 / 1};
    const chr::sys_days end{chr::year{year + 1} / 1 / 1};
    for (chr::sys_days day = first; day < end; day += chr::days{1}) {
        if (ScheduleMatches(state, At(chr::year_month_day{day}, hour, minute)))
            days.emplace_back(day);
    }
    return days;
}

ScheduleState Derived(std::string_view autoStart, std::string_view cycle, std::string_view triger,
                      std::string_view time) {
    ScheduleState state;
    DeriveSchedule(state, ScheduleTexts{autoStart, cycle, triger, time});
    return state;
}

// Worked example: day index 24 is the 25th and minute index 1 is 5 minutes. The time word is
// therefore 14×65536 + 5×256 = 918784, with hour in the third byte, minute in the second and
// second 0. The full time mask lets only 14:05:00 match.
TEST(ArmScheduleTest, MonthlyWordsMatchTheWorkedExample) {
    ScheduleState state;
    state.ScheduleCycle = kCycleMonthly;
    state.ScheduleDayIndex = 24;
    state.ScheduleHour = 14;
    state.ScheduleMinuteIndex = 1;
    ArmSchedule(state);
    EXPECT_EQ(state.ScheduleDate, 25u);
    EXPECT_EQ(state.ScheduleDateMask, 0xFFu);
    EXPECT_EQ(state.ScheduleTime, 14u * 65536 + 5u * 256);
    EXPECT_EQ(state.ScheduleTimeMask, 0xFFFFFFFFu);
    EXPECT_EQ(state.ScheduleWeekdayMask, 0u);
    EXPECT_TRUE(ScheduleMatches(state, At(chr::year{2024} / 3 / 25, 14, 5)));
    EXPECT_FALSE(ScheduleMatches(state, At(chr::year{2024} / 3 / 25, 14, 10)));
}

// "29" runs twelve times in leap 2024 and 2000 but skips February in 2100. "30" never hits
// February. "End" and "31" land on each month's last day, such as 28 February 2100 and 2023.
TEST(CheckScheduleTest, MonthlyDaysAcrossLeapAndCommonYears) {
    struct Case {
        const char* triger;
        int year;
        std::size_t runs;
        unsigned februaryDay; // 0: no run in February
    };
    const Case cases[] = {
        {"29", 2024, 12, 29},  {"29", 2100, 11, 0},   {"29", 2000, 12, 29},
        {"30", 2024, 11, 0},   {"30", 2000, 11, 0},   {"End", 2024, 12, 29},
        {"End", 2100, 12, 28}, {"End", 2000, 12, 29}, {"31", 2023, 12, 28},
    };
    for (const auto& c : cases) {
        const ScheduleState state = Derived("YES", "Monthly", c.triger, "23:55");
        const auto days = MatchingDays(state, c.year, 23, 55);
        EXPECT_EQ(days.size(), c.runs) << c.triger << " " << c.year;
        unsigned february = 0;
        for (const auto& day : days) {
            if (day.month() == chr::February)
                february = unsigned(day.day());
            if (std::string_view(c.triger) == "End" || std::string_view(c.triger) == "31") {
                // The day after the run must be the 1st, which proves the run fell on the last day
                // of its month.
                EXPECT_EQ(chr::year_month_day{chr::sys_days{day} + chr::days{1}}.day(), chr::day{1})
                    << "not the last day of its month";
            }
        }
        EXPECT_EQ(february, c.februaryDay) << c.triger << " " << c.year;
    }
}

TEST(CheckScheduleTest, WeeklyRunsOnTheCheckedDaysOnly) {
    const ScheduleState state = Derived("YES", "Weekly", "Mon;Thu", "9:30");
    const auto days = MatchingDays(state, 2024, 9, 30);
    EXPECT_EQ(days.size(), 105u); // 2024 has 53 Mondays and 52 Thursdays
    for (const auto& day : days) {
        const chr::weekday weekday{chr::sys_days{day}};
        EXPECT_TRUE(weekday == chr::Monday || weekday == chr::Thursday);
    }
    // A weekly schedule naming no weekday matches no day at all.
    EXPECT_TRUE(MatchingDays(Derived("YES", "Weekly", "", "9:30"), 2024, 9, 30).empty());
}

TEST(CheckScheduleTest, DailyAtMidnightRunsEveryDay) {
    // "yes" and "DAYLY" are accepted in any case. 2100 is not a leap year, so it has 365 runs.
    const ScheduleState state = Derived("yes", "DAYLY", "", "0:0");
    EXPECT_EQ(MatchingDays(state, 2024, 0, 0).size(), 366u);
    EXPECT_EQ(MatchingDays(state, 2100, 0, 0).size(), 365u);
}

// "9:37" derives minute index 7, i.e. 35 minutes, so 9:35:00 matches and 9:37:00 does not. Seconds
// 1 to 59 never match.
TEST(CheckScheduleTest, OnlySecondZeroOfTheMinuteStartsARun) {
    const ScheduleState state = Derived("YES", "Dayly", "", "9:37");
    const auto day = chr::year{2024} / 6 / 3;
    EXPECT_TRUE(ScheduleMatches(state, At(day, 9, 35, 0)));
    for (int second = 1; second < 60; ++second)
        EXPECT_FALSE(ScheduleMatches(state, At(day, 9, 35, second))) << second;
    EXPECT_FALSE(ScheduleMatches(state, At(day, 9, 37, 0)));
    EXPECT_EQ(state.ScheduleMinuteIndex, 7);
}

// AutoStart other than YES, an unknown cycle such as "Yearly" or empty texts all give kCycleNone,
// even with every weekday named.
TEST(CheckScheduleTest, NoCycleRunsNothing) {
    const std::pair<const char*, const char*> settings[] = {
        {"No", "Weekly"}, {"NO", "Monthly"}, {"YES", "Yearly"}, {"", ""}};
    for (const auto& [autoStart, cycle] : settings) {
        const ScheduleState state = Derived(autoStart, cycle, "Mon;Tue;Wed;Thu;Fri;Sat;Sun", "0:0");
        EXPECT_EQ(state.ScheduleCycle, kCycleNone);
        EXPECT_TRUE(MatchingDays(state, 2024, 0, 0).empty()) << autoStart << " " << cycle;
    }
}

// The day number minus one is the index, with spaces around it ignored. "End" in any case and "31"
// both give 30. Anything else outside 1 to 30, or not a number, gives 0.
TEST(DeriveScheduleTest, TrigerAndTimeTexts) {
    const std::pair<const char*, int32_t> days[] = {
        {"1", 0}, {"30", 29}, {"End", 30}, {"end", 30}, {"31", 30}, {" 5 ", 4},
        {"", 0},  {"0", 0},   {"32", 0},   {"abc", 0},  {"Mon", 0},
    };
    for (const auto& [triger, index] : days)
        EXPECT_EQ(MonthlyDayIndex(triger), index) << '"' << triger << '"';

    // Weekday names count whatever the cycle; the day only for a monthly one.
    const ScheduleState weekly = Derived("YES", "Weekly", "Sun;Wed", "25:00");
    EXPECT_TRUE(weekly.ScheduleWeekdayFlags[kSunday]);
    EXPECT_TRUE(weekly.ScheduleWeekdayFlags[kWednesday]);
    EXPECT_FALSE(weekly.ScheduleWeekdayFlags[kMonday]);
    // Sunday sets 0x40 and Wednesday 0x04 in the weekday word.
    EXPECT_EQ(weekly.ScheduleWeekdays, 0x40u | 0x04u);
    EXPECT_EQ(weekly.ScheduleDayIndex, 0);
    EXPECT_EQ(weekly.ScheduleHour, 0) << "an unreadable time is 0:0";
    // "Fri" is taken but lower-case "mon" is not, so weekday names must match their case, unlike
    // the cycle text.
    EXPECT_TRUE(Derived("NO", "", "mon;Fri", "").ScheduleWeekdayFlags[kFriday]);
    EXPECT_FALSE(Derived("NO", "", "mon;Fri", "").ScheduleWeekdayFlags[kMonday]);
}

// Goes through LoadSettingsFrom and the Settings form of DeriveSchedule, so file keys must arm the
// same weekly words as the text form.
TEST(DeriveScheduleTest, FromTheSettingsFile) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("QIVOR.ini"),
                       "[AutoStartParam]\r\nAutoStart=YES\r\nCycle=Weekly\r\nTriger=Mon;Fri\r\n"
                       "Time=9:30\r\n");
    Settings settings{};
    LoadSettingsFrom(settings, dir.File("QIVOR.ini"));
    ScheduleState state;
    DeriveSchedule(state, settings);
    const auto days = MatchingDays(state, 2024, 9, 30);
    ASSERT_FALSE(days.empty());
    for (const auto& day : days) {
        const chr::weekday weekday{chr::sys_days{day}};
        EXPECT_TRUE(weekday == chr::Monday || weekday == chr::Friday);
    }
}

} // namespace
} // namespace qivor
