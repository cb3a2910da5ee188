/*
 * Covers the environment dialog. OpenEnvironmentSettings turns the loaded settings into list
 * indexes and texts. ApplyEnvironmentSettings checks the supply warning percent and the offline
 * count, writes the AppParam and AlertParam keys and applies them to the working settings at once.
 * Restart checks reload the file and call DeriveWorkingValues to prove that every written key
 * reads back to the same value.
 */
#include "qivor/settings/environment_settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "qivor/settings/profile.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/settings_file.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using testing::FakeUserInterface;
using testing::ReadFile;
using testing::WriteFile;

class EnvironmentSettingsTest : public testing::SettingsFileTest {
  protected:
    FakeUserInterface ui;
};

// The timeout index is seconds minus one (10 gives 9), and the retry index is the count itself.
// Values off the list, such as TimeOut 0 or 11 and Retry 6 or -1, give -1. Auto_Save "on" gives 1
// but "yes" gives 0. The filter drops empty entries and ends each with ";". "2c" is version index
// 1, while "3" falls back to 0.
TEST_F(EnvironmentSettingsTest, OpensWithTheValuesInForce) {
    struct Case {
        const char* file;
        int timeoutIndex;
        int retryIndex;
        int autoSaveIndex;
        const char* filterText;
        int snmpVersionIndex = 0;
    } cases[] = {
        {"", 1, 0, 0, ""},
        {"[AppParam]\nTimeOut=10\nRetry=5\nAuto_Save=on\nFilter=A;;B\nSnmpVersion=2c\n", 9, 5, 1,
         "A;B;", 1},
        {"[AppParam]\nTimeOut=0\nRetry=6\nAuto_Save=yes\nFilter=;\nSnmpVersion=3\n", -1, -1, 0, ""},
        {"[AppParam]\nTimeOut=11\nRetry=-1\n", -1, -1, 0, ""},
    };
    for (const Case& c : cases) {
        Start(c.file);
        EnvironmentDialogValues v = OpenEnvironmentSettings(*settings);
        EXPECT_EQ(v.timeoutIndex, c.timeoutIndex) << c.file;
        EXPECT_EQ(v.retryIndex, c.retryIndex) << c.file;
        EXPECT_EQ(v.autoSaveIndex, c.autoSaveIndex) << c.file;
        EXPECT_EQ(v.filterText, c.filterText) << c.file;
        EXPECT_EQ(v.snmpVersionIndex, c.snmpVersionIndex) << c.file;
    }
}

TEST_F(EnvironmentSettingsTest, OkWritesTheElevenKeysInOrderAndAppliesThemAtOnce) {
    Start(
        "[AppParam]\r\nFilter_Enable=off\r\nFilter=KX-1;;KX-2\r\n[ReportParam]\r\nReport=YES\r\n");
    // Emptying the file after loading keeps the loaded values in memory while the written file
    // shows the order of the writes.
    WriteFile(path, ""); // the keys are then added in the order they are written
    EnvironmentDialogValues v = OpenEnvironmentSettings(*settings);
    v.timeoutIndex = 4;
    v.retryIndex = 3;
    v.autoSaveIndex = 1;
    v.startupFile = "/home/kanri/\x88\xea\x97\x97.csv"; // 一覧 in CP932
    v.saveFolder = "/srv/qivor";
    v.snmpVersionIndex = 1;
    // With none in the file, history starts on and the warning percent reads "10".
    EXPECT_TRUE(v.history);
    EXPECT_EQ(v.supplyWarnPercent, "10");
    v.history = false;
    v.supplies = true;
    v.supplyWarnPercent = "25";

    EXPECT_TRUE(ApplyEnvironmentSettings(*settings, ui, v));
    EXPECT_TRUE(ui.messages.empty());
    // The filter is written first, normalised to "KX-1;KX-2;". TimeOut is the index plus one,
    // Auto_Save is "ON" in capitals, and Filter_Enable keeps the loaded "off". AlertParam follows
    // with Alert=NO, an empty ToAdd and OfflineAfter=2.
    EXPECT_EQ(ReadFile(path), "[AppParam]\r\nFilter=KX-1;KX-2;\r\nTimeOut=5\r\nRetry=3\r\n"
                              "DefalutCSV=/home/kanri/\x88\xea\x97\x97.csv\r\n"
                              "DefalutSavePath=/srv/qivor\r\nFilter_Enable=off\r\nAuto_Save=ON\r\n"
                              "SnmpVersion=2c\r\nHistory=NO\r\nSupplies=YES\r\n"
                              "SupplyWarnPercent=25\r\n[AlertParam]\r\nAlert=NO\r\nToAdd=\r\n"
                              "OfflineAfter=2\r\n");
    EXPECT_STREQ(settings->SnmpVersion, "2c");
    EXPECT_FALSE(settings->HistoryEnabled);
    EXPECT_TRUE(settings->SuppliesEnabled);
    EXPECT_EQ(settings->SupplyWarnPercent, 25);
    EXPECT_EQ(settings->TimeoutSeconds, std::chrono::seconds(5));
    EXPECT_EQ(settings->RetryCount, 3);
    EXPECT_TRUE(settings->AutoSaveEnabled);
    EXPECT_STREQ(settings->DefalutSavePath, "/srv/qivor");

    // The next opening shows what OK took; a restart reads the same back.
    EnvironmentDialogValues again = OpenEnvironmentSettings(*settings);
    EXPECT_EQ(again.timeoutIndex, 4);
    EXPECT_EQ(again.startupFile, v.startupFile);
    auto restarted = std::make_unique<Settings>();
    LoadSettingsFrom(*restarted, path);
    DeriveWorkingValues(*restarted);
    EXPECT_EQ(restarted->TimeoutSeconds, std::chrono::seconds(5));
    EXPECT_EQ(restarted->RetryCount, 3);
    EXPECT_TRUE(restarted->AutoSaveEnabled);
    EXPECT_FALSE(restarted->FilterEnabled);
    // After the reload, the second filter entry sits at index 1.
    EXPECT_STREQ(restarted->ModelFilter[1], "KX-2");
    EXPECT_STREQ(restarted->DefalutCSV, v.startupFile.c_str());
    EXPECT_STREQ(restarted->SnmpVersion, "2c");
    EXPECT_FALSE(restarted->HistoryEnabled);
    EXPECT_TRUE(restarted->SuppliesEnabled);
    EXPECT_EQ(restarted->SupplyWarnPercent, 25);
}

// An empty text, values above 100, negative values, a trailing letter, a leading space and "0100"
// are all refused. With each refusal nothing is written and neither the percent nor the chosen
// timeout is applied. The loop afterwards shows "007" read as 7 and both bounds accepted.
TEST_F(EnvironmentSettingsTest, WarningLevelOutsideZeroToHundredIsRefusedAndNothingWritten) {
    Start("[AppParam]\nSupplyWarnPercent=15\n");
    const std::string before = ReadFile(path);
    for (const char* text : {"", "101", "-1", "1a", " 5", "0100"}) {
        EnvironmentDialogValues v = OpenEnvironmentSettings(*settings);
        v.timeoutIndex = 8;
        v.supplyWarnPercent = text;
        ui.messages.clear();
        EXPECT_FALSE(ApplyEnvironmentSettings(*settings, ui, v)) << text;
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{std::string(kSupplyWarnPercentRefusal)});
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(settings->SupplyWarnPercent, 15);
    // Timeout index 8 would be 9 seconds, so this proves the refused OK did not apply it.
    EXPECT_NE(settings->TimeoutSeconds, std::chrono::seconds(9));
    for (auto [text, percent] : {std::pair{"0", 0}, std::pair{"100", 100}, std::pair{"007", 7}})
        EXPECT_EQ(ParseSupplyWarnPercent(text), percent) << text;
}

// An offline count of 0, an empty text, 1000 and non-digits are each refused with one message. An
// accepted alert-off setting with another address and 5 then survives a restart.
TEST_F(EnvironmentSettingsTest, AlertSettingsRoundTripAndAnOfflineCountOfZeroIsRefused) {
    Start("[AlertParam]\nAlert=yes\nToAdd=kanri@example.com\nOfflineAfter=3\n");
    EnvironmentDialogValues v = OpenEnvironmentSettings(*settings);
    EXPECT_TRUE(v.alert);
    EXPECT_EQ(v.alertTo, "kanri@example.com");
    EXPECT_EQ(v.offlineAfter, "3");
    for (const char* text : {"0", "", "1000", "x"}) {
        v.offlineAfter = text;
        ui.messages.clear();
        EXPECT_FALSE(ApplyEnvironmentSettings(*settings, ui, v)) << text;
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{std::string(kOfflineAfterRefusal)});
    }
    v.alert = false;
    v.alertTo = "soumu@example.com";
    v.offlineAfter = "5";
    ASSERT_TRUE(ApplyEnvironmentSettings(*settings, ui, v));
    auto restarted = std::make_unique<Settings>();
    LoadSettingsFrom(*restarted, path);
    DeriveWorkingValues(*restarted);
    EXPECT_FALSE(restarted->AlertEnabled);
    EXPECT_STREQ(restarted->AlertToAdd, "soumu@example.com");
    EXPECT_EQ(restarted->OfflineAfter, 5);
}

// TimeOut=12 is off the list, so the index is -1, and writing it back gives 0 seconds in memory
// and in the file. The -5 default proves the key exists. Empty paths are written as empty keys,
// not left out.
TEST_F(EnvironmentSettingsTest, TimeoutWithoutSelectionIsWrittenAsZero) {
    Start("[AppParam]\nTimeOut=12\n");
    EnvironmentDialogValues v = OpenEnvironmentSettings(*settings);
    v.startupFile.clear();
    v.saveFolder.clear();
    ASSERT_TRUE(ApplyEnvironmentSettings(*settings, ui, v));
    EXPECT_EQ(settings->TimeoutSeconds, std::chrono::seconds(0));
    EXPECT_EQ(ReadProfileInt(path.c_str(), "AppParam", "TimeOut", -5), 0);
    EXPECT_NE(ReadFile(path).find("DefalutCSV=\r\n"), std::string::npos);
}

// With the folder missing, Apply returns false after a single critical ENOENT message. The values
// are already applied all the same: index 0 gives 1 second, and auto save is on.
TEST_F(EnvironmentSettingsTest, UnwritableFileGivesTheWriteErrorOnceAndKeepsTheValues) {
    Start("");
    LoadSettingsFrom(*settings, dir.File("gone/QIVOR.ini"));
    EnvironmentDialogValues v = OpenEnvironmentSettings(*settings);
    v.timeoutIndex = 0;
    v.autoSaveIndex = 1;

    EXPECT_FALSE(ApplyEnvironmentSettings(*settings, ui, v));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "QIVOR.ini書込みエラー\nError Code = " + std::to_string(ENOENT));
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(settings->TimeoutSeconds, std::chrono::seconds(1));
    EXPECT_TRUE(settings->AutoSaveEnabled);
}

} // namespace
} // namespace qivor
