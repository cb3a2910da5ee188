/*
 * Moves the repeat dialog's values between the dialog, ScheduleState and Settings.
 * OpenRepeatSettings fills the dialog, and the day, hour and minute item lists give the indices it
 * stores. KeepForCancel saves the cycle and report flag so that CancelRepeatSettings can put them
 * back. ApplyRepeatSettings copies the values in and checks the mail fields. It then writes the
 * mail group to the settings, followed by the schedule group.
 */
#include "qivor/schedule/repeat_settings.h"

#include <cstdio>

#include "qivor/model/fixed_text.h"
#include "qivor/model/user_interface.h"
#include "qivor/settings/settings.h"

namespace qivor {

namespace {

// Monday comes first, so an index here matches the same index in ScheduleWeekdayFlags.
constexpr std::string_view kWeekdayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// minuteIndex counts steps of 5 minutes, so there are 12 items from 0 to 55, and index 3 means 15.
constexpr int kMinuteStep = 5;

// Right-aligns the value in two columns: 5 gives " 5" and 12 gives "12".
std::string TwoColumns(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%2d", value);
    return text;
}

// This is the text written to the Cycle setting. Any cycle that is neither monthly nor weekly gets
// the daily text.
std::string_view CycleText(int32_t cycle) {
    switch (cycle) {
    case kCycleMonthly:
        return "Monthly";
    case kCycleWeekly:
        return "Weekly";
    default:
        return "Dayly";
    }
}

// Every dialog field goes into memory here, before any check, so refused values stay in
// ScheduleState and Settings.
void TakeValues(ScheduleState& schedule, Settings& s, const RepeatDialogValues& v) {
    schedule.ScheduleCycle = v.cycle;
    schedule.ScheduleDayIndex = v.dayIndex;
    schedule.ScheduleHour = v.hour;
    schedule.ScheduleMinuteIndex = v.minuteIndex;
    for (int day = 0; day < 7; ++day)
        schedule.ScheduleWeekdayFlags[day] = v.weekdays[day];
    s.ReportEnabled = v.report;
    CopyText(s.MailServerName, v.server);
    CopyText(s.MailFrom, v.from);
    CopyText(s.MailTo, v.to);
    CopyText(s.MailSubject, v.subject);
    CopyText(s.ReportBody, v.body);
    s.MailPort = ParseDecimalClamped(v.port);
}

// A mail report needs a nonzero port and all five texts non-empty.
bool MailIncomplete(const Settings& s) {
    return s.MailPort == 0 || s.MailServerName[0] == '\0' || s.MailFrom[0] == '\0' ||
           s.MailTo[0] == '\0' || s.MailSubject[0] == '\0' || s.ReportBody[0] == '\0';
}

} // namespace

// Gives 31 items: days 1 to 30 in two columns, then one entry for the month's last day.
std::vector<std::string> DayItems() {
    std::vector<std::string> items;
    for (int day = 1; day <= 30; ++day)
        items.push_back(TwoColumns(day));
    items.emplace_back("最終");
    return items;
}

std::vector<std::string> HourItems() {
    std::vector<std::string> items;
    for (int hour = 0; hour < 24; ++hour)
        items.push_back(TwoColumns(hour));
    return items;
}

std::vector<std::string> MinuteItems() {
    std::vector<std::string> items;
    for (int minute = 0; minute < 60; minute += kMinuteStep)
        items.push_back(TwoColumns(minute));
    return items;
}

// Monthly enables the day list and weekly the weekday boxes. Any cycle except none enables the
// time and report choice, and the mail fields also need the report box checked.
RepeatEnables RepeatEnableRules(int32_t cycle, bool mailChecked) {
    RepeatEnables enables;
    enables.day = cycle == kCycleMonthly;
    enables.weekdays = cycle == kCycleWeekly;
    enables.timeAndMail = cycle != kCycleNone;
    enables.mailFields = enables.timeAndMail && mailChecked;
    return enables;
}

RepeatDialogValues OpenRepeatSettings(const ScheduleState& schedule, const Settings& s) {
    RepeatDialogValues v;
    v.cycle = schedule.ScheduleCycle;
    v.dayIndex = schedule.ScheduleDayIndex;
    v.hour = schedule.ScheduleHour;
    v.minuteIndex = schedule.ScheduleMinuteIndex;
    for (int day = 0; day < 7; ++day)
        v.weekdays[day] = schedule.ScheduleWeekdayFlags[day];
    v.report = s.ReportEnabled;
    v.server = FieldText(s.MailServerName);
    v.port = std::to_string(s.MailPort);
    v.from = FieldText(s.MailFrom);
    v.to = FieldText(s.MailTo);
    v.subject = FieldText(s.MailSubject);
    v.body = FieldText(s.ReportBody);
    return v;
}

RepeatCancelCopy KeepForCancel(const ScheduleState& schedule, const Settings& s) {
    return RepeatCancelCopy{schedule.ScheduleCycle, s.ReportEnabled};
}

// Only the cycle and the report flag are restored; every other field keeps what TakeValues or the
// dialog left.
void CancelRepeatSettings(ScheduleState& schedule, Settings& s, const RepeatCancelCopy& kept) {
    schedule.ScheduleCycle = kept.cycle;
    s.ReportEnabled = kept.report;
}

// Weekly with Mon and Wed checked gives "Mon;Wed". Monthly with dayIndex 4 gives "5", and
// kLastDayIndex gives "End". Any other cycle gives an empty string.
std::string TrigerText(const RepeatDialogValues& v) {
    std::string text;
    if (v.cycle == kCycleMonthly) {
        text = v.dayIndex == kLastDayIndex ? "End" : std::to_string(v.dayIndex + 1);
    } else if (v.cycle == kCycleWeekly) {
        for (int day = 0; day < 7; ++day) {
            if (v.weekdays[day]) {
                text.append(kWeekdayNames[day]);
                text += ';';
            }
        }
        // Drops the separator after the last weekday.
        if (!text.empty())
            text.pop_back();
    }
    return text;
}

bool ApplyRepeatSettings(ScheduleState& schedule, Settings& s, UserInterface& ui,
                         const RepeatDialogValues& v) {
    TakeValues(schedule, s, v);
    // On refusal nothing is written, and false is returned.
    if (s.ReportEnabled && MailIncomplete(s)) {
        ShowAppMessage(ui, kMailIncompleteMessage, MessageButtons::OK, MessageIcon::Warning);
        return false;
    }

    // The settings texts follow what is written, so that memory and file agree.
    CopyText(s.Report, s.ReportEnabled ? "YES" : "NO");
    CopyText(s.MailServer, FieldText(s.MailServerName));
    s.Port = s.MailPort;
    CopyText(s.FromAdd, FieldText(s.MailFrom));
    CopyText(s.ToAdd, FieldText(s.MailTo));
    CopyText(s.Subject, FieldText(s.MailSubject));
    // The port is written as the text typed, v.port, not as the parsed s.Port.
    if (!WriteSettingsGroup(ui, s,
                            {
                                {setting_keys::Report, FieldText(s.Report)},
                                {setting_keys::MailServer, FieldText(s.MailServer)},
                                {setting_keys::Port, v.port},
                                {setting_keys::FromAdd, FieldText(s.FromAdd)},
                                {setting_keys::ToAdd, FieldText(s.ToAdd)},
                                {setting_keys::Subject, FieldText(s.Subject)},
                            })) {
        return true;
    }

    ArmSchedule(schedule);
    const std::string triger = TrigerText(v);
    char time[16];
    // There is no zero padding: hour 7 with minuteIndex 1 gives "7:5".
    std::snprintf(time, sizeof time, "%d:%d", v.hour, kMinuteStep * v.minuteIndex);
    if (v.cycle == kCycleWeekly && triger.empty()) {
        ShowAppMessage(ui, kNoWeekdayMessage, MessageButtons::OK, MessageIcon::Warning);
        return false;
    }

    if (v.cycle != kCycleNone) {
        CopyText(s.AutoStart, "YES");
        CopyText(s.Cycle, CycleText(v.cycle));
        CopyText(s.Triger, triger);
        CopyText(s.Time, time);
        WriteSettingsGroup(ui, s,
                           {
                               {setting_keys::AutoStart, FieldText(s.AutoStart)},
                               {setting_keys::Cycle, FieldText(s.Cycle)},
                               {setting_keys::Triger, FieldText(s.Triger)},
                               {setting_keys::Time, FieldText(s.Time)},
                           });
    } else {
        // With no cycle, only AutoStart is written; the Cycle, Triger and Time keys keep their
        // earlier values in the file.
        CopyText(s.AutoStart, "No");
        WriteSettingsGroup(ui, s, {{setting_keys::AutoStart, FieldText(s.AutoStart)}});
    }
    return true;
}

} // namespace qivor
