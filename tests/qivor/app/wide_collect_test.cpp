// The wide collection beside the batches of ten over the same simulated
// printers: the list file, the history's reports and the report mail come out
// the same bytes, whatever the printers answer (a supplies table, objects they
// lack, a refused model, a page count only in its column, a wrong community,
// silence).
#include "qivor/app/collect.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qivor/app/history_reports.h"
#include "qivor/model/text_encoding.h"
#include "qivor/snmp/netsnmp_client.h"
#include "tests/qivor/mail/scripted_smtp_server.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/snmpsim_agents.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using testing::FakeUserInterface;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::string Supplies(int rows) {
    std::string text;
    for (int i = 1; i <= rows; ++i) {
        const std::string row = ".1." + std::to_string(i) + "|";
        text += "1.3.6.1.2.1.43.11.1.1.6" + row + "4|Toner " + std::to_string(i) + "\n";
        text += "1.3.6.1.2.1.43.11.1.1.8" + row + "2|1000\n";
        text += "1.3.6.1.2.1.43.11.1.1.9" + row + "2|" + std::to_string(i * 70) + "\n";
    }
    return text;
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

// Without the lines of `drop` (object identifiers followed by "|").
std::string Without(std::string text, const std::vector<std::string>& drop) {
    for (const std::string& oid : drop) {
        const std::size_t at = text.find(oid + "|");
        if (at != std::string::npos)
            text.erase(at, text.find('\n', at) - at + 1);
    }
    return text;
}

class WideCollectTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        agents = new SnmpSimAgents;
        bool started = agents->Start({
            {"127.0.0.61", "public",
             PrinterSnmprec("KORVELT KP-61", "1.3.6.1.2.1.1.6.0|4x|" +
                                                 Hex(Utf8ToCp932("本社 2階")) + "\n" +
                                                 Supplies(4))},
            {"127.0.0.62", "public", PrinterSnmprec("Orvane LX-220", Supplies(2))},
            {"127.0.0.64", "public", PrinterSnmprec("VOS LX-64", Supplies(9))},
            {"127.0.0.65", "private", PrinterSnmprec("KORVELT KP-65")},
            // No model object: the common GET is refused for it.
            {"127.0.0.66", "public", "1.3.6.1.2.1.1.5.0|4|router\n"},
            // No contact and no alert: asked again without them.
            {"127.0.0.67", "public",
             Without(PrinterSnmprec("KORVELT KP-67", Supplies(1)),
                     {"1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.43.18.1.1.8.1"})},
            // The first page count is 0: the count column is asked as well.
            {"127.0.0.68", "public",
             PrinterSnmprec("KORVELT KP-68", "1.3.6.1.2.1.43.10.2.1.4.1|65|98765\n"
                                             "1.3.6.1.2.1.43.10.2.1.4.1.1|65|0\n")},
            // A supplies table that stops answering in its second row.
            {"127.0.0.69", "public",
             Without(PrinterSnmprec("KORVELT KP-69", Supplies(3)),
                     {"1.3.6.1.2.1.43.11.1.1.9.1.2"})},
        });
        ASSERT_TRUE(started) << agents->Error() << agents->Log();
    }
    static void TearDownTestSuite() {
        delete agents;
        agents = nullptr;
    }

    struct Outcome {
        int status = -1;
        std::string list;
        std::string statusReport;
        std::string usageReport;
        std::vector<std::string> mail;
        std::vector<std::string> messages;
    };

    // One collection in its own folder; extra goes into [AppParam], args after
    // the list.
    Outcome Collect(const std::string& extra, const std::vector<std::string>& more,
                    const std::string& list, bool mails = true) {
        TempDir dir;
        // A range scan mails nothing.
        const bool range = std::find(more.begin(), more.end(), "--range") != more.end();
        std::optional<test::ScriptedSmtpServer> server;
        std::string report;
        if (mails && !range) {
            server.emplace(test::ScriptedSmtpServer::Answering());
            report = "[ReportParam]\nReport=YES\nMailServer=127.0.0.1\nPort=" +
                     std::to_string(server->Port()) +
                     "\nFromAdd=qivor@example.com\nToAdd=a@example.com\n";
        }
        WriteFile(dir.File("QIVOR.ini"), "[AppParam]\nTimeOut=1\nRetry=1\nSupplies=YES\nSnmpPort=" +
                                             std::to_string(agents->Port()) + "\n" + extra +
                                             report);
        WriteFile(dir.File("list.csv"), list);
        std::vector<std::string> args = {"--collect", dir.File("list.csv"), "--output",
                                         dir.File("out.csv")};
        args.insert(args.end(), more.begin(), more.end());
        CommandLine line = ParseCommandLine(args);
        EXPECT_EQ(line.mode, CommandMode::Collect) << line.error;
        const std::string ini = dir.File("QIVOR.ini");
        FakeUserInterface ui;
        NetSnmpClient client;
        std::FILE* notes = std::tmpfile();
        CollectEnvironment env{ui, client};
        env.settingsPath = ini.c_str();
        env.notes = notes;
        env.clock = [] { return LocalTime{2026, 12, 1, 9, 30, 0}; };
        Outcome outcome;
        outcome.status = RunCollect(line.collect, env);
        std::fclose(notes);
        for (const auto& message : ui.messages)
            outcome.messages.push_back(message.text);
        // A width that cannot be used stops everything before the queries.
        if (outcome.status == kExitUsage)
            return outcome;
        outcome.list = ReadFile(dir.File("out.csv"));
        if (server) {
            // Every message gets an ID of its own; the rest is compared.
            for (std::string& line : server->Received())
                if (line.rfind("Message-ID:", 0) != 0)
                    outcome.mail.push_back(std::move(line));
        }

        for (bool usage : {false, true}) {
            std::FILE* report = std::tmpfile();
            HistoryReportEnvironment reportEnv{ui};
            reportEnv.standardOutput = report;
            reportEnv.settingsPath = ini.c_str();
            reportEnv.clock = env.clock;
            HistoryReportOptions options;
            options.from = "2026-12-01";
            EXPECT_EQ(usage ? RunUsage(options, reportEnv) : RunStatus(options, reportEnv), 0);
            std::fflush(report);
            std::rewind(report);
            std::string text;
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, report)) > 0;)
                text.append(buffer, n);
            std::fclose(report);
            (usage ? outcome.usageReport : outcome.statusReport) = text;
        }
        return outcome;
    }

    static void ExpectSame(const Outcome& batches, const Outcome& wide) {
        EXPECT_EQ(batches.status, wide.status);
        EXPECT_EQ(batches.list, wide.list);
        EXPECT_EQ(batches.statusReport, wide.statusReport);
        EXPECT_EQ(batches.usageReport, wide.usageReport);
        EXPECT_EQ(batches.mail, wide.mail);
        EXPECT_EQ(batches.messages, wide.messages);
    }

    static SnmpSimAgents* agents;
};

SnmpSimAgents* WideCollectTest::agents = nullptr;

const char* const kList = "\"a\",127.0.0.61,public\r\n"
                          "\"refused\",127.0.0.62,public\r\n"
                          "\"silent\",127.0.0.63,public\r\n"
                          "\"supplies\",127.0.0.64,public\r\n"
                          "\"wrong community\",127.0.0.65,public\r\n"
                          "\"own community\",127.0.0.65,private\r\n"
                          "\"router\",127.0.0.66,public\r\n"
                          "\"lacking\",127.0.0.67,public\r\n"
                          "\"column\",127.0.0.68,public\r\n"
                          "\"short table\",127.0.0.69,public\r\n";

TEST_F(WideCollectTest, BothModesGiveTheSameBytes) {
    const Outcome batches = Collect("", {}, kList);
    ASSERT_EQ(batches.status, kExitDone);
    // What the comparison stands on: answers of every kind are there.
    EXPECT_NE(batches.list.find("KORVELT KP-61"), std::string::npos);
    EXPECT_NE(batches.list.find("98765"), std::string::npos);
    EXPECT_NE(batches.list.find("No Response"), std::string::npos);
    EXPECT_NE(batches.statusReport.find("Toner 4"), std::string::npos);
    EXPECT_FALSE(batches.mail.empty());

    ExpectSame(batches, Collect("", {"--parallel", "64"}, kList));
    ExpectSame(batches, Collect("Parallel=11\nRequestRate=50\n", {}, kList));
}

TEST_F(WideCollectTest, RangeScansKeepTheSamePrinters) {
    const std::string list = "\"own community\",127.0.0.65,private\r\n";
    std::vector<std::string> range = {"--range", "127.0.0.60", "127.0.0.70"};
    const Outcome batches = Collect("", range, list);
    ASSERT_EQ(batches.status, kExitDone);
    EXPECT_NE(batches.list.find("127.0.0.64"), std::string::npos);
    ExpectSame(batches, Collect("Parallel=1024\n", range, list));
}

TEST_F(WideCollectTest, AWidthItCannotUseIsSaid) {
    const Outcome bad = Collect("Parallel=2000\n", {}, kList, false);
    EXPECT_EQ(bad.status, kExitUsage);
    ASSERT_EQ(bad.messages.size(), 1u);
    EXPECT_NE(bad.messages[0].find("Parallel=2000"), std::string::npos);
    EXPECT_EQ(bad.list, "");

    const Outcome rate = Collect("RequestRate=fast\n", {"--parallel", "100"}, kList, false);
    EXPECT_EQ(rate.status, kExitUsage);
    ASSERT_EQ(rate.messages.size(), 1u);
    EXPECT_NE(rate.messages[0].find("RequestRate=fast"), std::string::npos);

    // The command line's own value stands in for a faulty setting.
    EXPECT_EQ(
        Collect("Parallel=5\n", {"--parallel", "10"}, "\"a\",127.0.0.61,public\r\n", false).status,
        kExitDone);
    for (const char* faulty : {"0", "9", "1025", "x", "-3", ""}) {
        std::vector<std::string> args = {"--collect", "l.csv", "--parallel"};
        if (*faulty != '\0')
            args.push_back(faulty);
        const CommandLine line = ParseCommandLine(args);
        EXPECT_EQ(line.mode, CommandMode::Error) << faulty;
        EXPECT_NE(line.error.find("--parallel"), std::string::npos) << faulty;
    }
    EXPECT_EQ(ParseCommandLine({"--status", "--parallel", "20"}).mode, CommandMode::Error);
    EXPECT_EQ(*ParseCommandLine({"--collect", "l.csv", "--parallel", "1024"}).collect.parallel,
              1024);
}

} // namespace
} // namespace qivor
