/*
 * Covers the repeat-run dialog logic. OpenRepeatSettings turns the working schedule and settings
 * into dialog values. ApplyRepeatSettings checks them, writes the ReportParam and AutoStartParam
 * keys and re-arms the schedule. KeepForCancel and CancelRepeatSettings put back what the dialog
 * changed live. Each case begins with the fixture's Start, which writes a fresh settings file and
 * derives the schedule from it. Results are read back as file keys and compared with a schedule
 * derived again after a reload.
 */
#include "qivor/schedule/repeat_settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "qivor/settings/profile.h"
#include "qivor/settings/settings.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/settings_file.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using testing::FakeUserInterface;
using testing::ReadFile;

// Adds to the settings-file fixture the schedule under test and a fake interface that records the
// messages shown.
class RepeatSettingsTest : public testing::SettingsFileTest {
  protected:
    void Start(const std::string& content) {
        SettingsFileTest::Start(content);
        // The schedule is derived right after the base Start loads the file, so it reflects that
        // file and not a previous case in the same test.
        DeriveSchedule(schedule, *settings);
    }

    // Dialog values with a daily cycle and every mail field filled, so a test can blank a single
    // field to provoke the incomplete-mail refusal.
    RepeatDialogValues MailOn() {
        RepeatDialogValues v = OpenRepeatSettings(schedule, *settings);
        v.cycle = kCycleDaily;
        v.report = true;
        v.server = "127.0.0.1";
        v.port = "25";
        v.from = "qivor@example.jp";
        v.to = "kanri@example.jp";
        v.subject = "[QIVOR]Report";
        v.body = "Report File.";
        return v;
    }

    ScheduleState schedule;
    FakeUserInterface ui;
};

// Minutes step by five, so index 1 is " 5" and index 11 is "55", and the 31st day entry is the
// last-day word. By the cases, the day choice is enabled only for monthly and weekdays only for
// weekly. Time and mail need a cycle, and mail fields need both a cycle and mail switched on.
TEST(RepeatSettingsItems, ListsAndEnableRules) {
    ASSERT_EQ(DayItems().size(), 31u);
    EXPECT_EQ(DayItems()[0], " 1");
    EXPECT_EQ(DayItems()[29], "30");
    EXPECT_EQ(DayItems()[30], "最終");
    ASSERT_EQ(HourItems().size(), 24u);
    EXPECT_EQ(HourItems()[9], " 9");
    EXPECT_EQ(HourItems()[23], "23");
    ASSERT_EQ(MinuteItems().size(), 12u);
    EXPECT_EQ(MinuteItems()[1], " 5");
    EXPECT_EQ(MinuteItems()[11], "55");

    struct Case {
        int32_t cycle;
        bool mail;
        bool day, weekdays, timeAndMail, mailFields;
    } cases[] = {
        {kCycleNone, true, false, false, false, false},
        {kCycleMonthly, false, true, false, true, false},
        {kCycleMonthly, true, true, false, true, true},
        {kCycleWeekly, true, false, true, true, true},
        {kCycleDaily, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        RepeatEnables e = RepeatEnableRules(c.cycle, c.mail);
        EXPECT_EQ(e.day, c.day) << c.cycle << c.mail;
        EXPECT_EQ(e.weekdays, c.weekdays) << c.cycle << c.mail;
        EXPECT_EQ(e.timeAndMail, c.timeAndMail) << c.cycle << c.mail;
        EXPECT_EQ(e.mailFields, c.mailFields) << c.cycle << c.mail;
    }
}

// Dialog indexes map to file texts: minute index 6 times 5 gives "9:30", day index 4 is written
// "5" and kLastDayIndex is written "End". Weekdays come out in a fixed order, so Sunday follows
// Wednesday.
TEST_F(RepeatSettingsTest, OkWritesTheScheduleAndArmsIt) {
    struct Case {
        int32_t cycle;
        int32_t dayIndex;
        int32_t hour;
        int32_t minuteIndex;
        std::vector<int> weekdays;
        const char* cycleText;
        const char* triger;
        const char* time;
    } cases[] = {
        {kCycleMonthly, kLastDayIndex, 23, 11, {}, "Monthly", "End", "23:55"},
        {kCycleMonthly, 4, 8, 0, {}, "Monthly", "5", "8:0"},
        {kCycleWeekly, 0, 9, 6, {kMonday, kFriday}, "Weekly", "Mon;Fri", "9:30"},
        {kCycleWeekly, 0, 9, 6, {kSunday, kWednesday}, "Weekly", "Wed;Sun", "9:30"},
        {kCycleDaily, 0, 0, 0, {}, "Dayly", "", "0:0"},
    };
    for (const Case& c : cases) {
        Start("");
        RepeatDialogValues v = OpenRepeatSettings(schedule, *settings);
        v.cycle = c.cycle;
        v.dayIndex = c.dayIndex;
        v.hour = c.hour;
        v.minuteIndex = c.minuteIndex;
        for (int day : c.weekdays)
            v.weekdays[day] = true;
        ASSERT_TRUE(ApplyRepeatSettings(schedule, *settings, ui, v)) << c.triger;
        EXPECT_TRUE(ui.messages.empty());
        // Mail is never switched on in these cases, so Report is written as NO.
        EXPECT_EQ(Key("ReportParam", "Report"), "NO");
        EXPECT_EQ(Key("AutoStartParam", "AutoStart"), "YES");
        EXPECT_EQ(Key("AutoStartParam", "Cycle"), c.cycleText);
        EXPECT_EQ(Key("AutoStartParam", "Triger"), c.triger);
        EXPECT_EQ(Key("AutoStartParam", "Time"), c.time);

        // A restart arms the same words from the file.
        ScheduleState restarted;
        // A fresh Settings loaded from the same path makes the comparison cover what was written,
        // not the in-memory values.
        auto reloaded = std::make_unique<Settings>();
        LoadSettingsFrom(*reloaded, path);
        DeriveSchedule(restarted, *reloaded);
        EXPECT_EQ(restarted.ScheduleDate, schedule.ScheduleDate) << c.triger;
        EXPECT_EQ(restarted.ScheduleDateMask, schedule.ScheduleDateMask) << c.triger;
        EXPECT_EQ(restarted.ScheduleTime, schedule.ScheduleTime) << c.triger;
        EXPECT_EQ(restarted.ScheduleWeekdays, schedule.ScheduleWeekdays) << c.triger;
        EXPECT_EQ(restarted.ScheduleWeekdayMask, schedule.ScheduleWeekdayMask) << c.triger;
    }
    // The last case armed a daily run at midnight.
    EXPECT_EQ(schedule.ScheduleDateMask, 0u);
    EXPECT_EQ(schedule.ScheduleTime, 0u);
}

// With no cycle chosen, only AutoStart changes (to "No"); Cycle and Time keep their old texts. The
// schedule is disarmed with an all-ones date mask and date 0.
TEST_F(RepeatSettingsTest, NoCycleWritesAutoStartNoAlone) {
    Start("[AutoStartParam]\r\nAutoStart=YES\r\nCycle=Weekly\r\nTriger=Mon\r\nTime=9:30\r\n");
    ASSERT_EQ(schedule.ScheduleCycle, kCycleWeekly);
    RepeatDialogValues v = OpenRepeatSettings(schedule, *settings);
    EXPECT_TRUE(v.weekdays[kMonday]);
    EXPECT_EQ(v.hour, 9);
    // Minute index 6 is 30 minutes, read back from "9:30".
    EXPECT_EQ(v.minuteIndex, 6);
    v.cycle = kCycleNone;
    ASSERT_TRUE(ApplyRepeatSettings(schedule, *settings, ui, v));
    EXPECT_EQ(Key("AutoStartParam", "AutoStart"), "No");
    EXPECT_EQ(Key("AutoStartParam", "Cycle"), "Weekly");
    EXPECT_EQ(Key("AutoStartParam", "Time"), "9:30");
    EXPECT_EQ(schedule.ScheduleDateMask, 0xFFFFFFFFu); // disarmed: no date matches
    EXPECT_EQ(schedule.ScheduleDate, 0u);
}

// Each way of spoiling the mail fields (empty or zero port, empty server, recipient or body) must
// be refused with a single warning and leave the file byte for byte unchanged.
TEST_F(RepeatSettingsTest, IncompleteMailIsRefusedAndNothingIsWritten) {
    const std::string file = "[ReportParam]\r\nReport=NO\r\n";
    for (auto spoil : std::vector<void (*)(RepeatDialogValues&)>{
             [](RepeatDialogValues& v) { v.port.clear(); },
             [](RepeatDialogValues& v) { v.port = "0"; },
             [](RepeatDialogValues& v) { v.server.clear(); },
             [](RepeatDialogValues& v) { v.to.clear(); },
             [](RepeatDialogValues& v) { v.body.clear(); },
         }) {
        Start(file);
        ui.messages.clear();
        // Taken before Apply so the refused OK can be shown not to re-arm the schedule.
        const uint32_t armedTime = schedule.ScheduleTime;
        RepeatDialogValues v = MailOn();
        v.hour = 7;
        spoil(v);
        EXPECT_FALSE(ApplyRepeatSettings(schedule, *settings, ui, v));
        ASSERT_EQ(ui.Texts(), std::vector<std::string>{"メール情報をすべて設定してください。"});
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(ReadFile(path), file);
        EXPECT_EQ(schedule.ScheduleTime, armedTime); // not re-armed
        EXPECT_EQ(schedule.ScheduleHour, 7);         // but the values were taken
        // The refusal comes after the dialog values were copied into settings, so mail stays
        // switched on in memory.
        EXPECT_TRUE(settings->ReportEnabled);
    }
}

// Port is written as typed, "0587", while MailPort holds the parsed 587. MailTo keeps its CRLF
// between recipients. The body reaches settings but, as the search for "今月" proves, never the
// file.
TEST_F(RepeatSettingsTest, MailSettingsAreWrittenTheBodyIsNot) {
    Start("");
    RepeatDialogValues v = MailOn();
    v.port = "0587";
    v.body = "今月の集計です。";
    v.to = "a@example.jp\r\nb@example.jp";
    ASSERT_TRUE(ApplyRepeatSettings(schedule, *settings, ui, v));
    EXPECT_EQ(Key("ReportParam", "Report"), "YES");
    EXPECT_EQ(Key("ReportParam", "MailServer"), "127.0.0.1");
    EXPECT_EQ(Key("ReportParam", "Port"), "0587"); // as typed
    EXPECT_EQ(Key("ReportParam", "FromAdd"), "qivor@example.jp");
    EXPECT_EQ(Key("ReportParam", "Subject"), "[QIVOR]Report");
    EXPECT_EQ(settings->MailPort, 587);
    EXPECT_STREQ(settings->MailTo, "a@example.jp\r\nb@example.jp");
    EXPECT_STREQ(settings->ReportBody, "今月の集計です。");
    EXPECT_EQ(ReadFile(path).find("今月"), std::string::npos);

    // Mail off with empty fields goes through and writes them empty.
    v = OpenRepeatSettings(schedule, *settings);
    v.report = false;
    v.server.clear();
    v.port.clear();
    // With mail off, the empty server and port pass the check and are written as empty keys.
    ASSERT_TRUE(ApplyRepeatSettings(schedule, *settings, ui, v));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(Key("ReportParam", "Report"), "NO");
    EXPECT_EQ(Key("ReportParam", "MailServer"), "");
    EXPECT_EQ(Key("ReportParam", "Port"), "");
}

// A weekly cycle without any weekday is refused after ReportParam has already been written, while
// AutoStartParam still holds the old Dayly cycle.
TEST_F(RepeatSettingsTest, WeeklyWithoutWeekdayStaysOpenAfterTheReportWrite) {
    Start("[AutoStartParam]\r\nAutoStart=YES\r\nCycle=Dayly\r\nTime=6:0\r\n");
    RepeatDialogValues v = OpenRepeatSettings(schedule, *settings);
    v.cycle = kCycleWeekly;
    EXPECT_FALSE(ApplyRepeatSettings(schedule, *settings, ui, v));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"曜日にチェックしてください。"});
    EXPECT_EQ(Key("ReportParam", "Report"), "NO");
    EXPECT_EQ(Key("AutoStartParam", "Cycle"), "Dayly");
    // Armed weekly with no day: nothing runs until an OK goes through.
    EXPECT_EQ(schedule.ScheduleWeekdayMask, 0x7Fu);
    EXPECT_EQ(schedule.ScheduleWeekdays, 0u);
}

// KeepForCancel has to run before the live changes. CancelRepeatSettings then restores both the
// cycle and ReportEnabled, so a reopened dialog shows Monthly again.
TEST_F(RepeatSettingsTest, CancelPutsBackTheCycleAndTheMailSwitch) {
    Start("[AutoStartParam]\r\nAutoStart=YES\r\nCycle=Monthly\r\nTriger=3\r\n");
    RepeatCancelCopy kept = KeepForCancel(schedule, *settings);
    // The drop-down and the mail box change the working values at once.
    schedule.ScheduleCycle = kCycleDaily;
    settings->ReportEnabled = true;
    CancelRepeatSettings(schedule, *settings, kept);
    EXPECT_EQ(schedule.ScheduleCycle, kCycleMonthly);
    EXPECT_FALSE(settings->ReportEnabled);
    EXPECT_EQ(OpenRepeatSettings(schedule, *settings).cycle, kCycleMonthly);
}

// Reloading from a path in a missing folder makes the write fail with ENOENT. Apply still returns
// true after one critical message, and the schedule keeps the unarmed words of the empty start
// file.
TEST_F(RepeatSettingsTest, UnwritableFileShowsTheErrorOnceAndClosesUnarmed) {
    Start("");
    LoadSettingsFrom(*settings, dir.File("gone/QIVOR.ini"));
    RepeatDialogValues v = OpenRepeatSettings(schedule, *settings);
    v.cycle = kCycleDaily;
    v.hour = 5;
    EXPECT_TRUE(ApplyRepeatSettings(schedule, *settings, ui, v));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "QIVOR.ini書込みエラー\nError Code = " + std::to_string(ENOENT));
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(schedule.ScheduleDateMask, 0xFFFFFFFFu); // still the old, empty schedule
}

} // namespace
} // namespace qivor
