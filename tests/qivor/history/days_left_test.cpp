// Days of a supply left, from made histories.
#include "qivor/history/days_left.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "qivor/model/fixed_text.h"

namespace qivor {
namespace {

// One made reading at the same hour of the given day; description and capacity have defaults so
// most cases give only day and level.
struct Reading {
    int day; // of December 2026, 09:00
    int level;
    const char* description = "Toner";
    int capacity = 100;
};

std::vector<SupplyReading> Course(const std::vector<Reading>& readings) {
    std::vector<SupplyReading> course;
    for (const Reading& r : readings) {
        SupplyReading point;
        char time[32];
        // The day fills a fixed history time, so readings a whole number of days apart differ by
        // exactly that many days.
        std::snprintf(time, sizeof time, "2026-12-%02d 09:00:00", r.day);
        point.Time = time;
        CopyText(point.Supply.Description, r.description);
        point.Supply.MaxCapacity = r.capacity;
        point.Supply.Level = r.level;
        course.push_back(point);
    }
    return course;
}

TEST(DaysLeft, FromTheCurrentCartridgeOnly) {
    struct Case {
        const char* name;
        std::vector<Reading> readings;
        std::optional<int> expected;
    };
    // Each expected figure is the latest level over a steady use per day, e.g. 10 points per 5
    // days is 2 a day and 40/2 = 20, 90 to 76 over 7 days gives 76/2 = 38, and after the
    // replacement 100 to 96 over 4 days gives 92/1 = 92.
    const Case cases[] = {
        {"steady use: 2 points a day from 90, 40 left on day 26",
         {{1, 90}, {6, 80}, {11, 70}, {16, 60}, {21, 50}, {26, 40}},
         20},
        {"a replacement in the middle: only the new cartridge counts",
         {{1, 30}, {5, 10}, {8, 2}, {9, 100}, {13, 96}, {17, 92}},
         92},
        {"a changed description starts a new cartridge",
         {{1, 90}, {10, 50}, {12, 49, "Toner B"}, {14, 48, "Toner B"}},
         std::nullopt},
        {"a printer that reports only 100, 10 and 1",
         {{1, 100}, {4, 100}, {8, 10}, {12, 10}, {15, 1}},
         0},
        {"steps fewer than two distinct levels", {{1, 10}, {5, 10}, {20, 10}}, std::nullopt},
        {"flat, then up by a few points: no figure", {{1, 50}, {8, 50}, {15, 53}}, std::nullopt},
        {"fewer than seven days", {{1, 90}, {3, 70}, {7, 50}}, std::nullopt},
        {"exactly seven days", {{1, 90}, {8, 76}}, 38},
        {"a single reading", {{1, 50}}, std::nullopt},
        {"no readings", {}, std::nullopt},
        {"the latest level some remaining", {{1, 90}, {10, 50}, {20, -3}}, std::nullopt},
        {"the latest level unknown", {{1, 90}, {10, 50}, {20, -2}}, std::nullopt},
        {"a level in words between two numbers is passed over", {{1, 90}, {5, -2}, {11, 70}}, 35},
        {"the line says empty already: 0, never negative", {{1, 60}, {8, 40}, {15, 1}, {20, 1}}, 0},
        {"a capacity in words", {{1, 90, "Toner", -2}, {10, 50, "Toner", -2}}, std::nullopt},
    };
    // SCOPED_TRACE adds the case name to any failure, since all cases share one EXPECT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DaysLeft(Course(c.readings)), c.expected);
    }
}

TEST(DaysLeft, HistoryTimesAsDays) {
    // Whole days are counted from the epoch start, so noon adds half a day and six in the morning
    // a quarter.
    EXPECT_EQ(HistoryDays("1970-01-01 00:00:00"), 0.0);
    EXPECT_EQ(HistoryDays("2000-03-01 12:00:00"), 11017.5);
    EXPECT_EQ(HistoryDays("2026-12-16 00:00:00"), 20803.0);
    // A date without a time, month 13, day 0 or a trailing space all give no value.
    EXPECT_EQ(HistoryDays("2026-12-16"), std::nullopt);
    EXPECT_EQ(HistoryDays("2026-13-01 00:00:00"), std::nullopt);
    EXPECT_EQ(HistoryDays("2026-12-00 00:00:00"), std::nullopt);
    EXPECT_EQ(HistoryDays("2026-12-16 00:00:00 "), std::nullopt);
    // A time another program wrote in a shorter form reads as the same day.
    EXPECT_EQ(HistoryDays("2026-12-16 6:00:00"), 20803.25);
    EXPECT_EQ(HistoryDays("2026-12-16 06:00:0x"), std::nullopt);
}

} // namespace
} // namespace qivor
