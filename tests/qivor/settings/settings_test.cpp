/*
 * Checks how a settings file becomes a Settings record. LoadSettingsFrom reads the raw text and
 * integer fields, falling back to defaults for what is missing, and DeriveWorkingValues turns them
 * into typed working fields such as TimeoutSeconds, the switch flags, ModelFilter and the mail
 * fields. Most tests pass file text to Start from the shared SettingsFileTest fixture, then check
 * raw and derived fields. Others call ParseModelFilter and ParseTimeSetting directly, or
 * LoadSettings, which looks in the current folder. Writes go through WriteSettingsGroup with a
 * FakeUserInterface, whose messages list collects each message instead of showing it.
 */
#include "qivor/settings/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qivor/settings/profile.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/settings_file.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using testing::FakeUserInterface;
using testing::ReadFile;
using testing::WriteFile;

// Collects names up to the first slot whose first byte is NUL, so later slots are never looked at.
std::vector<std::string> Names(const char (&names)[kModelFilterSlots][kModelNameCapacity]) {
    std::vector<std::string> list;
    for (const auto& name : names) {
        if (name[0] == '\0')
            break;
        list.emplace_back(name);
    }
    return list;
}

class SettingsTest : public testing::SettingsFileTest {};

TEST_F(SettingsTest, NoFileGivesTheDefaults) {
    // Filling the record with a non-zero byte first shows that every field checked below is set by
    // the load or the derivation rather than left over.
    std::memset(settings.get(), 0x5A, sizeof(Settings));
    LoadSettingsFrom(*settings, path);
    DeriveWorkingValues(*settings);
    const Settings& s = *settings;
    // IniPath holds the path that was tried even though no file exists there.
    EXPECT_STREQ(s.IniPath, path.c_str());
    EXPECT_STREQ(s.Filter, "");
    EXPECT_STREQ(s.Filter_Enable, "ON");
    EXPECT_STREQ(s.DefalutCSV, "");
    EXPECT_STREQ(s.Auto_Save, "OFF");
    EXPECT_STREQ(s.DefalutSavePath, "");
    EXPECT_EQ(s.TimeOut, 2);
    EXPECT_EQ(s.Retry, 0);
    EXPECT_STREQ(s.Debug, "NO");
    EXPECT_EQ(s.SnmpPort, 161);
    EXPECT_STREQ(s.AutoStart, "NO");
    EXPECT_STREQ(s.Cycle, "");
    EXPECT_STREQ(s.Triger, "");
    EXPECT_STREQ(s.Time, "0:0");
    EXPECT_STREQ(s.Report, "NO");
    EXPECT_STREQ(s.MailServer, "");
    EXPECT_EQ(s.Port, 25);
    EXPECT_STREQ(s.FromAdd, "");
    EXPECT_STREQ(s.ToAdd, "");
    EXPECT_STREQ(s.Subject, "[QIVOR]Report");

    // The derived fields follow the raw defaults: 2 seconds of timeout, no retries, filtering on
    // with an empty name list, and the mail subject and port copied from Subject and Port.
    EXPECT_EQ(s.TimeoutSeconds.count(), 2);
    EXPECT_EQ(s.RetryCount, 0);
    EXPECT_FALSE(s.AutoSaveEnabled);
    EXPECT_TRUE(s.FilterEnabled);
    EXPECT_TRUE(Names(s.ModelFilter).empty());
    EXPECT_FALSE(s.DebugStatus);
    EXPECT_FALSE(s.ReportEnabled);
    EXPECT_STREQ(s.MailSubject, "[QIVOR]Report");
    EXPECT_EQ(s.MailPort, 25);
    EXPECT_STREQ(s.ReportBody, "Report File.");
}

TEST_F(SettingsTest, ReadsEveryKey) {
    // Sets every key of the three sections to a value that differs from its default, including a
    // TimeOut of zero and a non-ASCII Subject.
    Start("[AppParam]\r\nFilter=LP-;PX-;\r\nFilter_Enable=ON\r\nDefalutCSV=/srv/list.csv\r\n"
          "Auto_Save=on\r\nDefalutSavePath=/srv/"
          "out\r\nTimeOut=0\r\nRetry=5\r\nDebug=YES\r\nSnmpPort=1161\r\n"
          "[AutoStartParam]\r\nAutoStart=YES\r\nCycle=Weekly\r\nTriger=Mon;Fri\r\nTime=14:35\r\n"
          "[ReportParam]\r\nReport=yes\r\nMailServer=mail.example.jp\r\nPort=587\r\n"
          "FromAdd=qivor@example.jp\r\nToAdd=admin@example.jp\r\nSubject=月次\r\n");
    const Settings& s = *settings;
    EXPECT_STREQ(s.DefalutCSV, "/srv/list.csv");
    EXPECT_STREQ(s.DefalutSavePath, "/srv/out");
    EXPECT_EQ(s.TimeoutSeconds.count(), 0); // used unchanged
    EXPECT_EQ(s.RetryCount, 5);
    EXPECT_TRUE(s.AutoSaveEnabled);
    EXPECT_TRUE(s.FilterEnabled);
    // Filter is split at ';' into names, and the trailing ';' adds no empty name.
    EXPECT_EQ(Names(s.ModelFilter), (std::vector<std::string>{"LP-", "PX-"}));
    EXPECT_TRUE(s.DebugStatus);
    EXPECT_EQ(s.SnmpPort, 1161);
    EXPECT_STREQ(s.AutoStart, "YES");
    EXPECT_STREQ(s.Cycle, "Weekly");
    EXPECT_STREQ(s.Triger, "Mon;Fri");
    EXPECT_STREQ(s.Time, "14:35");
    EXPECT_TRUE(s.ReportEnabled);
    EXPECT_STREQ(s.MailServerName, "mail.example.jp");
    EXPECT_EQ(s.MailPort, 587);
    EXPECT_STREQ(s.MailFrom, "qivor@example.jp");
    EXPECT_STREQ(s.MailTo, "admin@example.jp");
    EXPECT_STREQ(s.MailSubject, "月次");
}

// The rows show each switch's rule. Filter_Enable turns off for OFF in either case but stays on
// for no or an empty value. Auto_Save accepts On but not YES. Debug needs YES in upper case, and
// Report takes YES in either case.
TEST_F(SettingsTest, SwitchWordsAndTheirCaseRules) {
    struct Case {
        const char* key;
        const char* value;
        // A pointer to a bool member of Settings, so one loop can check a different flag on each
        // row.
        bool Settings::*flag;
        bool expected;
    } cases[] = {
        {"Filter_Enable", "off", &Settings::FilterEnabled, false},
        {"Filter_Enable", "OFF", &Settings::FilterEnabled, false},
        {"Filter_Enable", "no", &Settings::FilterEnabled, true},
        {"Filter_Enable", "", &Settings::FilterEnabled, true},
        {"Auto_Save", "On", &Settings::AutoSaveEnabled, true},
        {"Auto_Save", "YES", &Settings::AutoSaveEnabled, false},
        {"Debug", "yes", &Settings::DebugStatus, false},
        {"Debug", "YES", &Settings::DebugStatus, true},
    };
    for (const auto& c : cases) {
        Start(std::string("[AppParam]\n") + c.key + "=" + c.value + "\n");
        // (*settings).*c.flag reads the member named by the row from the freshly started record.
        EXPECT_EQ((*settings).*c.flag, c.expected) << c.key << "=" << c.value;
    }
    for (auto [value, expected] :
         {std::pair{"YES", true}, {"yes", true}, {"No", false}, {"NO", false}}) {
        Start(std::string("[ReportParam]\nReport=") + value + "\n");
        EXPECT_EQ(settings->ReportEnabled, expected) << value;
    }
}

// The alert mail is off unless asked for, goes to the report's recipients unless
// it names its own, and no count below one makes a printer offline.
TEST_F(SettingsTest, AlertSettingsAndTheirDefaults) {
    Start("");
    // An empty file gives alert mail off, no alert recipient of its own, an offline count of 2 and
    // supplies checks on.
    EXPECT_FALSE(settings->AlertEnabled);
    EXPECT_STREQ(settings->AlertToAdd, "");
    EXPECT_EQ(settings->OfflineAfter, 2);
    EXPECT_TRUE(settings->SuppliesEnabled);
    Start("[AlertParam]\nAlert=yes\nToAdd=kanri@example.jp\nOfflineAfter=0\n");
    // Alert takes yes in lower case, and OfflineAfter=0 is raised to 1.
    EXPECT_TRUE(settings->AlertEnabled);
    EXPECT_STREQ(settings->AlertToAdd, "kanri@example.jp");
    EXPECT_EQ(settings->OfflineAfter, 1);
    Start("[AlertParam]\nAlert=ON\nOfflineAfter=5\n");
    // ON does not switch the alert on, and a count of 5 is kept as written.
    EXPECT_FALSE(settings->AlertEnabled);
    EXPECT_EQ(settings->OfflineAfter, 5);
}

TEST_F(SettingsTest, LongValuesAreCutToTheirCapacity) {
    const std::string longText(3000, 'v');
    Start("[AppParam]\nFilter=" + longText + "\nFilter_Enable=" + longText + "\nDefalutCSV=" +
          longText + "\n[ReportParam]\nMailServer=" + longText + "\nSubject=" + longText + "\n");
    // A value longer than its field is cut rather than refused, so these lengths are the most each
    // field keeps from a 3000-character value.
    EXPECT_EQ(std::strlen(settings->Filter), 2047u);
    EXPECT_EQ(std::strlen(settings->Filter_Enable), 7u);
    EXPECT_EQ(std::strlen(settings->DefalutCSV), 259u);
    EXPECT_EQ(std::strlen(settings->MailServer), 256u);
    EXPECT_EQ(std::strlen(settings->MailSubject), 256u);
    EXPECT_TRUE(Names(settings->ModelFilter).empty()); // one name far too long
}

TEST_F(SettingsTest, EmptyIntegerValuesGiveTheirDefaults) {
    // The repeat dialog writes the port field as typed, so an emptied field
    // leaves "Port=" in the file.
    Start("[AppParam]\nTimeOut=\nRetry=\nSnmpPort=\n[ReportParam]\nPort=\n");
    // An empty value gives the same default as a missing key: 2 seconds, no retry, SNMP port 161
    // and mail port 25.
    EXPECT_EQ(settings->TimeoutSeconds.count(), 2);
    EXPECT_EQ(settings->RetryCount, 0);
    EXPECT_EQ(settings->SnmpPort, 161);
    EXPECT_EQ(settings->MailPort, 25);
}

TEST_F(SettingsTest, SnmpPortOutsideTheUdpRangeFallsBackToTheStandardPort) {
    // Ports 1 to 65535 are kept as written; 0, anything above 65535 and negative values become
    // 161.
    for (auto [value, expected] :
         {std::pair{"1", 1}, {"65535", 65535}, {"0", 161}, {"70000", 161}, {"-5", 161}}) {
        Start(std::string("[AppParam]\nSnmpPort=") + value + "\n");
        EXPECT_EQ(settings->SnmpPort, expected) << value;
    }
}

TEST(ModelFilterTest, SplitsAndLimits) {
    std::string names64;
    for (int i = 0; i < 64; ++i)
        names64 += "M" + std::to_string(i % 10) + ";"; // 192 characters
    std::vector<std::string> first63;
    for (int i = 0; i < 63; ++i)
        first63.push_back("M" + std::to_string(i % 10));
    const std::string name63(63, 'n');
    const std::string name64(64, 'n');
    const std::string fill250(250, 'f'); // one name of 250 characters then ";"

    // A worked example of the 255 limit: with 189 z's, 60 + 1 + 189 + 1 = 251 characters come
    // before abcd, which then fills characters 252 to 255 and is kept. With 193 z's the second ';'
    // is character 255, so cd lies past the limit and is dropped. The z names are too long for a
    // slot in both rows.
    struct Case {
        std::string filter;
        std::vector<std::string> expected;
    } cases[] = {
        {"A;;B", {"A", "B"}},
        {";", {}},
        {"", {}},
        {"VOS;KORVELT;", {"VOS", "KORVELT"}},
        {"last", {"last"}},
        {names64, first63},
        {name63 + ";x", {name63, "x"}},
        {name64 + ";x", {"x"}},
        // Only 255 characters count; a name cut by that limit is left out.
        {"a;" + std::string(251, 'b') + ";" + std::string(10, 'c'), {"a"}},
        {fill250.substr(0, 60) + ";" + std::string(193, 'z') + ";cd", {fill250.substr(0, 60)}},
        {fill250.substr(0, 60) + ";" + std::string(189, 'z') + ";abcd",
         {fill250.substr(0, 60), "abcd"}},
        {fill250.substr(0, 60) + ";" + std::string(189, 'z') + ";abcd;more",
         {fill250.substr(0, 60), "abcd"}},
    };
    for (const auto& c : cases) {
        char names[kModelFilterSlots][kModelNameCapacity];
        // Filling the table with 'x' first means any slot the parser fails to end stays non-empty,
        // so the checks below would catch it.
        std::memset(names, 'x', sizeof(names));
        ParseModelFilter(c.filter, names);
        EXPECT_EQ(Names(names), c.expected) << c.filter;
        EXPECT_EQ(names[kModelFilterSlots - 1][0], '\0');
    }
}

// Accepted texts are one or two digits, a colon, then one or two digits, with the hour 0 to 23 and
// the minute 0 to 59; spaces, signs and a third field are refused.
TEST(TimeSettingTest, AcceptsOnlyHourColonMinute) {
    struct Case {
        const char* text;
        bool ok;
        int hour, minute;
    } cases[] = {
        {"0:0", true, 0, 0},     {"14:35", true, 14, 35}, {"09:05", true, 9, 5},
        {"23:59", true, 23, 59}, {"", false, 0, 0},       {"1435", false, 0, 0},
        {"123:5", false, 0, 0},  {"12:345", false, 0, 0}, {":5", false, 0, 0},
        {"5:", false, 0, 0},     {"24:00", false, 0, 0},  {"12:60", false, 0, 0},
        {" 1:5", false, 0, 0},   {"1:5:7", false, 0, 0},  {"a:b", false, 0, 0},
        {"-1:5", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting both at -1 shows that a refused text still sets hour and minute to 0.
        int hour = -1, minute = -1;
        EXPECT_EQ(ParseTimeSetting(c.text, hour, minute), c.ok) << c.text;
        EXPECT_EQ(hour, c.hour) << c.text;
        EXPECT_EQ(minute, c.minute) << c.text;
    }
}

// LoadSettings finds QIVOR.ini in the current folder and stores its full path; the folder is
// changed only around that call and restored before any check can fail.
TEST_F(SettingsTest, LoadSettingsFixesThePathInTheCurrentFolder) {
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    WriteFile(path, "[AppParam]\nTimeOut=7\n");
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    LoadSettings(*settings);
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_EQ(std::string(settings->IniPath), path);
    EXPECT_EQ(settings->TimeOut, 7);
    // Later writes go to the same file whatever the current folder is now.
    FakeUserInterface ui;
    // The write uses the stored IniPath, so it reaches the file from the original folder.
    EXPECT_TRUE(WriteSettingsGroup(ui, *settings, {{"AppParam", "TimeOut", "3"}}));
    EXPECT_EQ(ReadProfileInt(path.c_str(), "AppParam", "TimeOut", 0), 3);
}

TEST_F(SettingsTest, UnreadableFileIsAnErrorWithItsNumber) {
    // A folder by the file's name opens but cannot be read, as a file on a failing
    // disk (or one without read permission) cannot.
    std::filesystem::create_directory(path);
    std::memset(settings.get(), 0x5A, sizeof(Settings));
    // The read error number is returned, while the fields still get their defaults over the 0x5A
    // fill.
    EXPECT_EQ(LoadSettingsFrom(*settings, path), EISDIR);
    EXPECT_EQ(settings->TimeOut, 2); // the defaults apply all the same
    EXPECT_EQ(settings->SnmpPort, 161);

    std::filesystem::remove(path);
    EXPECT_EQ(LoadSettingsFrom(*settings, path), 0); // a missing file is no error
}

TEST_F(SettingsTest, CurrentFolderBeyondTheOldPathLimitIsRead) {
    // Builds a folder path of more than 600 characters from 50-character names and loads from
    // inside it; IniPath must hold the whole path.
    std::string deep = dir.path();
    while (deep.size() < 600) {
        deep += "/" + std::string(50, 'd');
        ASSERT_TRUE(std::filesystem::create_directory(deep));
    }
    WriteFile(deep + "/QIVOR.ini", "[ReportParam]\nReport=YES\n[AppParam]\nSnmpPort=1161\n");
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    int error = LoadSettings(*settings);
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::string(settings->IniPath), deep + "/QIVOR.ini");
    EXPECT_STREQ(settings->Report, "YES");
    EXPECT_EQ(settings->SnmpPort, 1161);
}

// A group write puts its keys into one file in order, creating the file and each section as
// needed; on success no message is recorded.
TEST_F(SettingsTest, WriteGroupWritesEveryKeyAndReportsAFailureOnce) {
    LoadSettingsFrom(*settings, path);
    FakeUserInterface ui;
    EXPECT_TRUE(WriteSettingsGroup(ui, *settings,
                                   {{"ReportParam", "Report", "YES"},
                                    {"ReportParam", "Port", "587"},
                                    {"AutoStartParam", "AutoStart", "No"}}));
    EXPECT_EQ(ReadFile(path),
              "[ReportParam]\r\nReport=YES\r\nPort=587\r\n[AutoStartParam]\r\nAutoStart=No\r\n");
    EXPECT_TRUE(ui.messages.empty());

    // Pointing IniPath into a missing folder makes the writes fail, yet only one critical message,
    // with caption QIVOR and the failing errno, is recorded.
    LoadSettingsFrom(*settings, dir.File("missing/QIVOR.ini"));
    EXPECT_FALSE(WriteSettingsGroup(ui, *settings,
                                    {{"AppParam", "Filter", ""}, {"AppParam", "TimeOut", "2"}}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "QIVOR.ini書込みエラー\nError Code = " + std::to_string(ENOENT));
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(ui.messages[0].caption, "QIVOR");
}

// Byte noise, a million ';' separators, a CR-only line end before a million-character key, 100000
// blank lines, and a NUL byte in a section line must all load and leave the last model slot empty.
TEST_F(SettingsTest, HostileFilesEndCleanly) {
    std::string garbage;
    // 131 is odd, so (i * 131) % 256 passes through all 256 byte values in every run of 256 steps.
    for (int i = 0; i < 300000; ++i)
        garbage += static_cast<char>((i * 131) % 256);
    const std::string inputs[] = {
        garbage,
        "[AppParam]\nFilter=" + std::string(1 << 20, ';') + "\n",
        "[AppParam]\r" + std::string(1 << 20, 'k') + "=v",
        std::string(100000, '\n') + "[AppParam]\nTimeOut=4\n",
        std::string("[AppParam]\0\nTimeOut=4\n", 23),
    };
    for (const std::string& input : inputs) {
        Start(input);
        EXPECT_EQ(settings->ModelFilter[kModelFilterSlots - 1][0], '\0');
    }
    // The loop's last input is the one holding the NUL byte, so this TimeOut comes from the line
    // after it.
    EXPECT_EQ(settings->TimeOut, 4); // a NUL byte is just another byte
    // The blank-line input is loaded again on its own, since the loop has moved past it.
    Start(inputs[3]);
    EXPECT_EQ(settings->TimeOut, 4);
}

} // namespace
} // namespace qivor
