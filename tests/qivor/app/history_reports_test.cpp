/*
 * Tests the command-line history reports. RunUsage and RunStatus turn the collections stored in
 * the history database into CSV or JSON, and RunMetrics turns them into metric lines. Each returns
 * an exit code and reports errors through the user interface. The fixture writes a settings file
 * with a supply warning level of 20 percent, appends collections for one printer on chosen days of
 * the fixed clock's month, and runs a report into a temporary stream or into the file named by
 * outputPath. Out reads back everything written to the stream, so reports run one after another
 * appear joined end to end.
 */
#include "qivor/app/history_reports.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "qivor/app/collect.h"
#include "qivor/history/history_database.h"
#include "qivor/history/history_recorder.h"
#include "qivor/model/fixed_text.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using testing::FakeUserInterface;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class HistoryReportsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // SupplyWarnPercent=20 is what makes a level of 15% a LOW warning in the status report.
        WriteFile(dir.File("QIVOR.ini"), "[AppParam]\nSupplyWarnPercent=20\n");
        ini = dir.File("QIVOR.ini");
    }
    // Some tests replace out with a new stream; TearDown closes whichever stream is current.
    void TearDown() override { std::fclose(out); }

    // One printer whose count grows by pages every collection, one per day.
    void Collect(int day, int64_t count, int32_t level = 15) {
        // Each call builds a one-printer list and appends it as one collection dated on the given
        // day of the fixed clock's month. The history is opened for Append every time, so
        // successive calls add up.
        auto list = std::make_unique<PrinterList>();
        ResetList(*list);
        PrinterRecord record{};
        record.ID = 1;
        CopyText(record.IPAddress, "127.0.0.5");
        CopyText(record.Model, "KORVELT KP-5");
        CopyText(record.Count, std::to_string(count));
        record.DeviceStatus = 2;
        record.PrinterStatus = 3;
        record.SupplyCount = 1;
        CopyText(record.Supplies[0].Description, "Toner");
        record.Supplies[0].MaxCapacity = 100;
        record.Supplies[0].Level = level;
        record.Supplies[0].Class = 3;
        record.Supplies[0].Type = 3;
        CopyText(record.Supplies[0].Colorant, "black");
        // The status report shows these conditions as jammed and inputTrayMissing.
        record.Conditions = 0x0480;
        record.ConditionOctets = 2;
        HistoryDatabase history;
        ASSERT_TRUE(history.Open(dir.File("QIVOR-history.db"), HistoryAccess::Append));
        LocalTime when = today;
        when.day = day;
        ASSERT_TRUE(history.AppendCollection(when, *list, {AppendRecord(*list, record)}));
    }

    int Run(CommandMode mode, HistoryReportOptions options = {}) {
        // Reports go to out unless the options name an output file; the settings path and the
        // fixed clock reach the command through the environment.
        HistoryReportEnvironment env{ui, out, ini.c_str(), [this] { return today; }};
        return mode == CommandMode::Usage ? RunUsage(options, env) : RunStatus(options, env);
    }

    std::string Out() {
        // Flushes and rewinds before reading, so everything written since the stream was opened is
        // returned.
        std::fflush(out);
        std::rewind(out);
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
            text.append(buffer, n);
        return text;
    }

    TempDir dir;
    std::string ini;
    FakeUserInterface ui;
    std::FILE* out = std::tmpfile();
    LocalTime today = [] {
        LocalTime t;
        t.year = 2026;
        t.month = 12;
        t.day = 15;
        return t;
    }();
};

// No history in the folder is most likely the wrong folder: said, with the folder.
TEST_F(HistoryReportsTest, MissingHistoryIsSaidWithItsFolder) {
    // Both modes refuse with kExitNotRun and one message naming the folder, and neither writes
    // anything to out.
    for (CommandMode mode : {CommandMode::Usage, CommandMode::Status}) {
        ui.messages.clear();
        EXPECT_EQ(Run(mode), kExitNotRun);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, std::string(kHistoryMissingError) + "\n" + dir.path());
    }
    EXPECT_EQ(Out(), "");
    // Reading never creates the file.
    EXPECT_FALSE(std::ifstream(dir.File("QIVOR-history.db")).good());
}

TEST_F(HistoryReportsTest, EmptyHistoryGivesTheHeaderOnly) {
    for (bool zeroBytes : {true, false}) {
        SCOPED_TRACE(zeroBytes ? "a file of no bytes" : "a history of no collection");
        // A zero-byte file and a database opened for Append without any collection must both count
        // as an empty history.
        if (zeroBytes) {
            WriteFile(dir.File("QIVOR-history.db"), "");
        } else {
            HistoryDatabase history;
            ASSERT_TRUE(history.Open(dir.File("QIVOR-history.db"), HistoryAccess::Append));
        }
        // A fresh stream per case, so Out holds just this case's two headers, the usage header
        // followed by the status header.
        std::fclose(out);
        out = std::tmpfile();
        EXPECT_EQ(Run(CommandMode::Usage), kExitDone);
        EXPECT_EQ(Run(CommandMode::Status), kExitDone);
        EXPECT_EQ(Out(),
                  "IP Address,Comment,Printer Model,System Name,First Count,Last Count,Pages,"
                  "Mono Pages,Color Pages,Two-Sided Pages,Collections\r\n"
                  "IP Address,Comment,Printer Model,Status,Conditions,Collected,Supply,Class,"
                  "Type,Colorant,Level,Warning,Days Left\r\n");
        EXPECT_TRUE(ui.messages.empty());
    }
}

// A FIFO in the history's place would keep the reader waiting for ever.
TEST_F(HistoryReportsTest, HistoryThatIsNoFileIsRefused) {
    // Each mode refuses at once with the read error, the history path and one further line.
    ASSERT_EQ(mkfifo(dir.File("QIVOR-history.db").c_str(), 0600), 0);
    for (CommandMode mode : {CommandMode::Usage, CommandMode::Status}) {
        ui.messages.clear();
        EXPECT_EQ(Run(mode), kExitNotRun);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text.rfind(std::string(kHistoryReadError) + "\n" +
                                                dir.File("QIVOR-history.db") + "\n",
                                            0),
                  0u)
            << ui.messages[0].text;
    }
}

TEST_F(HistoryReportsTest, CurrentMonthByDefaultAndAnyPeriodOnRequest) {
    // Three collections on days 1, 10 and 14 with counts 1000, 1400 and 1500. By default the
    // current month covers all three: first 1000, last 1500, 500 pages and 3 collections, with
    // mono, color and two-sided pages left empty.
    Collect(1, 1000, 60);
    Collect(10, 1400, 24);
    Collect(14, 1500, 15);
    EXPECT_EQ(Run(CommandMode::Usage), kExitDone);
    EXPECT_NE(Out().find("127.0.0.5,\"\",\"KORVELT KP-5\",\"\",1000,1500,500,,,,3\r\n"),
              std::string::npos);

    HistoryReportOptions options;
    // From day 10 only the last two collections count: 1500 - 1400 = 100 pages over 2 collections.
    options.from = "2026-12-10";
    options.outputPath = dir.File("usage.csv");
    EXPECT_EQ(Run(CommandMode::Usage, options), kExitDone);
    EXPECT_NE(ReadFile(dir.File("usage.csv")).find(",1400,1500,100,,,,2\r\n"), std::string::npos);

    options.outputPath = dir.File("status.csv");
    // Status reports the latest collection, day 14. Its level of 15% is under the 20 percent
    // warning level, so it shows LOW, and the days left come out as 3 from the levels 60, 24 and
    // 15.
    EXPECT_EQ(Run(CommandMode::Status, options), kExitDone);
    EXPECT_EQ(ReadFile(dir.File("status.csv")),
              "IP Address,Comment,Printer Model,Status,Conditions,Collected,Supply,Class,Type,"
              "Colorant,Level,Warning,Days Left\r\n"
              "127.0.0.5,\"\",\"KORVELT KP-5\",Online,jammed inputTrayMissing,"
              "2026-12-14 00:00:00,\"Toner\",consumed,toner,\"black\",15%,LOW,3\r\n");
    EXPECT_TRUE(ui.messages.empty());
}

// The status CSV, its JSON and the metrics tell the same days left, worked
// out once from the supply's course; the metrics carry every condition.
TEST_F(HistoryReportsTest, StatusJsonAndMetricsShareTheDaysLeft) {
    Collect(1, 1000, 60);
    Collect(10, 1400, 24);
    Collect(14, 1500, 15);
    HistoryReportOptions options;
    options.outputPath = dir.File("status.csv");
    EXPECT_EQ(Run(CommandMode::Status, options), kExitDone);
    EXPECT_NE(ReadFile(dir.File("status.csv")).find(",15%,LOW,3\r\n"), std::string::npos);
    options.json = true;
    options.outputPath = dir.File("status.json");
    // The JSON carries the same Warning and Days Left as the CSV row.
    EXPECT_EQ(Run(CommandMode::Status, options), kExitDone);
    EXPECT_NE(ReadFile(dir.File("status.json")).find("\"Warning\": \"LOW\", \"Days Left\": 3}"),
              std::string::npos)
        << ReadFile(dir.File("status.json"));

    options = {};
    options.outputPath = dir.File("qivor.prom");
    // Run dispatches only to usage or status, so the metrics report is called directly with its
    // own environment.
    HistoryReportEnvironment env{ui, out, ini.c_str(), [this] { return today; }};
    EXPECT_EQ(RunMetrics(options, env), kExitDone);
    const std::string metrics = ReadFile(dir.File("qivor.prom"));
    // The level ratio is 15 / 100 = 0.15, and conditions that are not set are written with 0, so
    // every condition appears.
    for (const char* line : {
             "qivor_printer_supply_level_ratio{address=\"127.0.0.5\",supply=\"1\","
             "description=\"Toner\",class=\"consumed\",type=\"toner\",colorant=\"black\"} "
             "0.15\n",
             "qivor_printer_supply_days_left{address=\"127.0.0.5\",supply=\"1\"} 3\n",
             "qivor_printer_condition{address=\"127.0.0.5\",condition=\"lowPaper\"} 0\n",
             "qivor_printer_condition{address=\"127.0.0.5\",condition=\"jammed\"} 1\n",
             "qivor_printer_condition{address=\"127.0.0.5\",condition=\"inputTrayMissing\"} 1\n",
             "qivor_printer_condition{address=\"127.0.0.5\",condition=\"overduePreventMaint\"} "
             "0\n",
         })
        EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(HistoryReportsTest, DamagedHistoryOrUnwritableOutput) {
    Collect(1, 1000);
    HistoryReportOptions options;
    // The output folder does not exist, which gives kExitWriteFailed and one write-error message.
    options.outputPath = dir.File("missing/usage.csv");
    EXPECT_EQ(Run(CommandMode::Usage, options), kExitWriteFailed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("ファイル書込みできません\nError Code = ", 0), 0u);

    // 8192 bytes of 0x7f are no database, so both modes refuse with the read error and the path.
    WriteFile(dir.File("QIVOR-history.db"), std::string(8192, '\x7f'));
    for (CommandMode mode : {CommandMode::Usage, CommandMode::Status}) {
        ui.messages.clear();
        EXPECT_EQ(Run(mode), kExitNotRun);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text.rfind(std::string(kHistoryReadError) + "\n" +
                                                dir.File("QIVOR-history.db") + "\n",
                                            0),
                  0u)
            << ui.messages[0].text;
    }
}

} // namespace
} // namespace qivor
