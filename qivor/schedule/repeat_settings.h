#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "qivor/schedule/schedule.h"

namespace qivor {

struct Settings;
class UserInterface;

inline constexpr std::array<std::string_view, 4> kCycleItems = {"設定なし", "毎月", "毎週", "毎日"};
inline constexpr std::array<std::string_view, 7> kWeekdayLabels = {"月", "火", "水", "木",
                                                                   "金", "土", "日"};
// Byte limits of the mail fields, in the settings file's encoding.
inline constexpr std::size_t kMailFieldLimit = 128;
inline constexpr std::size_t kPortFieldLimit = 4;
inline constexpr std::size_t kBodyFieldLimit = 256;

inline constexpr std::string_view kMailIncompleteMessage = "メール情報をすべて設定してください。";
inline constexpr std::string_view kNoWeekdayMessage = "曜日にチェックしてください。";

// The items of the day (" 1" .. "30", "最終"), hour (" 0" .. "23") and minute
// (" 0", " 5" .. "55") lists.
std::vector<std::string> DayItems();
std::vector<std::string> HourItems();
std::vector<std::string> MinuteItems();

// What the repeat settings dialog shows and what OK takes back. Texts are the
// settings file's bytes; the port is the field's text as typed.
struct RepeatDialogValues {
    int32_t cycle = kCycleNone;
    int32_t dayIndex = 0;
    int32_t hour = 0;
    int32_t minuteIndex = 0;
    bool weekdays[7] = {};
    bool report = false;
    std::string server;
    std::string port;
    std::string from;
    std::string to;
    std::string subject;
    std::string body;
};

// Which controls are enabled for a cycle and the state of the mail box.
struct RepeatEnables {
    bool day = false;         // monthly
    bool weekdays = false;    // weekly
    bool timeAndMail = false; // hour, minute and the mail box: any cycle
    bool mailFields = false;  // a cycle and the mail box checked
};

RepeatEnables RepeatEnableRules(int32_t cycle, bool mailChecked);

// The values the dialog opens with: the schedule's working values and the mail
// working values in memory (the port in decimal).
RepeatDialogValues OpenRepeatSettings(const ScheduleState& schedule, const Settings& settings);

// What the dialog keeps at opening so that Cancel can put it back.
struct RepeatCancelCopy {
    int32_t cycle = kCycleNone;
    bool report = false;
};

RepeatCancelCopy KeepForCancel(const ScheduleState& schedule, const Settings& settings);

// Cancel: the cycle and the mail switch get back their values from the opening.
// Other working values an OK that stopped part-way took stay as they are.
void CancelRepeatSettings(ScheduleState& schedule, Settings& settings,
                          const RepeatCancelCopy& kept);

// The Triger text of AutoStartParam for these values: the day ("End" for the
// last) when monthly, the checked weekday names joined by ";" when weekly,
// empty otherwise.
std::string TrigerText(const RepeatDialogValues& values);

// OK: takes every value into the working values, checks the mail settings,
// writes ReportParam, arms the schedule, checks the weekdays and writes
// AutoStartParam, stopping where a step refuses. True when the dialog closes
// (also after a write error, which is shown once per section), false when it
// stays open after "メール情報をすべて設定してください。" or
// "曜日にチェックしてください。".
bool ApplyRepeatSettings(ScheduleState& schedule, Settings& settings, UserInterface& ui,
                         const RepeatDialogValues& values);

} // namespace qivor
