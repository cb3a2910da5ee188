// The wide collection beside the batches of ten over the same simulated
// printers: the list file, the history's reports and the report mail come out
// the same bytes, whatever the printers answer (a supplies table, objects they
// lack, a refused model, a page count only in its column, a wrong community,
// silence), and over v1, v2c and v3 alike.
#include "qivor/app/collect.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qivor/acquisition/wide_queries.h"
#include "qivor/app/history_reports.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/text_encoding.h"
#include "qivor/settings/settings.h"
#include "qivor/snmp/netsnmp_client.h"
#include "tests/qivor/mail/scripted_smtp_server.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/snmpd_agent.h"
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
        if (!profiles.empty()) {
            WriteFile(dir.File("QIVOR-snmpv3.ini"), profiles);
            chmod(dir.File("QIVOR-snmpv3.ini").c_str(), 0600);
        }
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
        // Every file the collection left beside the profiles (list, history,
        // automatic files) is free of their passphrases.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (profiles.empty() || name == "QIVOR-snmpv3.ini" || !entry.is_regular_file())
                continue;
            const std::string bytes = ReadFile(entry.path().string());
            for (const char* secret : {"authpass1", "privpass1", "wrongpass1", "wrongpriv1"})
                EXPECT_EQ(bytes.find(secret), std::string::npos) << name << ": " << secret;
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
    // The v3 profiles beside QIVOR.ini, when not empty.
    std::string profiles;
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

    // Every kind three times over at a paced rate: the walks that wait for their
    // turn take in the columns and rows other printers' tables showed (a full
    // supplies table, one column, a short table), and still give the same.
    const std::string thrice = std::string(kList) + kList + kList;
    ExpectSame(Collect("", {}, thrice), Collect("Parallel=30\nRequestRate=200\n", {}, thrice));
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

// The profiles of the v3 printers: alice as the agents know her, and the ways
// a profile can be wrong for them.
const char* const kProfiles = "[office]\r\nUser=alice\r\nLevel=authPriv\r\nAuthProtocol=SHA\r\n"
                              "AuthPassphrase=authpass1\r\nPrivProtocol=AES\r\n"
                              "PrivPassphrase=privpass1\r\nContext=MFP\r\n"
                              "[wrong]\r\nUser=alice\r\nAuthPassphrase=wrongpass1\r\n"
                              "PrivPassphrase=privpass1\r\nContext=MFP\r\n"
                              "[wrongpriv]\r\nUser=alice\r\nAuthPassphrase=authpass1\r\n"
                              "PrivPassphrase=wrongpriv1\r\nContext=MFP\r\n"
                              "[stranger]\r\nUser=mallory\r\nAuthPassphrase=authpass1\r\n"
                              "PrivPassphrase=privpass1\r\nContext=MFP\r\n"
                              "[elsewhere]\r\nUser=alice\r\nAuthPassphrase=authpass1\r\n"
                              "PrivPassphrase=privpass1\r\nContext=nowhere\r\n";

// The fields of a list line after its name, address and community.
std::string Values(const std::string& list, const std::string& name) {
    const std::size_t at = list.find("\"" + name + "\",");
    if (at == std::string::npos)
        return "(no line " + name + ")";
    const std::string line = list.substr(at, list.find('\n', at) - at);
    std::size_t field = 0;
    for (int commas = 0; commas < 3 && field != std::string::npos; ++commas)
        field = line.find(',', field + 1);
    return field == std::string::npos ? line : line.substr(field);
}

// The same over simulated printers that speak v1, v2c and v3 (users with keys
// and a context): the wide collection carries every version itself.
class WideSecureCollectTest : public WideCollectTest {
  protected:
    static void SetUpTestSuite() {
        agents = new SnmpSimAgents;
        // With users each agent's community is also its v3 context.
        const bool started = agents->Start(
            {{"127.0.0.71", "MFP",
              PrinterSnmprec("KORVELT KP-71", "1.3.6.1.2.1.1.6.0|4|2F\n" + Supplies(5))},
             // No contact: over v2c a noSuchObject in the common GET.
             {"127.0.0.72", "c72",
              Without(PrinterSnmprec("KORVELT KP-72", Supplies(2)), {"1.3.6.1.2.1.1.4.0"})}},
            {{"alice", "SHA", "authpass1", "AES", "privpass1"}});
        ASSERT_TRUE(started) << agents->Error() << agents->Log();
    }
    void SetUp() override { profiles = kProfiles; }
};

TEST_F(WideSecureCollectTest, BothModesGiveTheSameBytesOverEveryVersion) {
    const std::string list = "\"v1\",127.0.0.71,MFP\r\n"
                             "\"v2c\",127.0.0.71,v2c:MFP\r\n"
                             "\"v3\",127.0.0.71,v3:office\r\n"
                             "\"v2c, no contact\",127.0.0.72,v2c:c72\r\n"
                             "\"wrong community\",127.0.0.72,v2c:c73\r\n"
                             "\"wrong passphrase\",127.0.0.71,v3:wrong\r\n"
                             "\"wrong privacy\",127.0.0.71,v3:wrongpriv\r\n"
                             "\"unknown user\",127.0.0.71,v3:stranger\r\n"
                             "\"wrong context\",127.0.0.71,v3:elsewhere\r\n"
                             "\"no profile\",127.0.0.71,v3:home\r\n"
                             "\"silent\",127.0.0.79,v3:office\r\n";
    const Outcome batches = Collect("", {}, list);
    ASSERT_EQ(batches.status, kExitDone);
    // One printer over each version: the same values.
    EXPECT_NE(Values(batches.list, "v1").find("KORVELT KP-71"), std::string::npos);
    EXPECT_EQ(Values(batches.list, "v2c"), Values(batches.list, "v1"));
    EXPECT_EQ(Values(batches.list, "v3"), Values(batches.list, "v1"));
    EXPECT_NE(Values(batches.list, "v2c, no contact").find("KORVELT KP-72"), std::string::npos);
    EXPECT_NE(Values(batches.list, "v2c, no contact").find("Not Support"), std::string::npos);
    EXPECT_NE(Values(batches.list, "wrong passphrase").find("SNMPv3 Wrong Digest"),
              std::string::npos);
    EXPECT_NE(Values(batches.list, "no profile").find("not found"), std::string::npos);
    EXPECT_NE(batches.statusReport.find("Toner 5"), std::string::npos);
    for (const char* secret : {"authpass1", "privpass1", "wrongpass1", "wrongpriv1"}) {
        EXPECT_EQ(batches.list.find(secret), std::string::npos) << secret;
        EXPECT_EQ(batches.statusReport.find(secret), std::string::npos) << secret;
        for (const std::string& line : batches.mail)
            EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }

    ExpectSame(batches, Collect("", {"--parallel", "64"}, list));
}

TEST_F(WideSecureCollectTest, RangeScansOverV3KeepTheSamePrinters) {
    const std::string list = "\"v1\",127.0.0.71,MFP\r\n";
    for (const char* community : {"v3:office", "v2c:c72"}) {
        SCOPED_TRACE(community);
        const std::vector<std::string> range = {"--range", "127.0.0.70", "127.0.0.73",
                                                "--community", community};
        const Outcome batches = Collect("", range, list);
        ASSERT_EQ(batches.status, kExitDone);
        // The candidate that answers over that version is kept with it.
        EXPECT_NE(batches.list.find(std::string(",") + community + ","), std::string::npos)
            << batches.list;
        ExpectSame(batches, Collect("Parallel=64\n", range, list));
    }
}

// net-snmp's own agent reports an unknown user and a wrong digest; the wide
// collection shows them as the batches do, each within the time limit. The same
// agent serves a community over v2c only.
TEST(WideSnmpdCollect, TheAgentsReportsAreTheRowsReasons) {
    SnmpdAgent agent;
    // A community that only v2c may use, as an office that has turned v1 off.
    ASSERT_TRUE(agent.Start("127.0.0.74", "createUser alice SHA authpass1 AES privpass1\n"
                                          "rouser alice priv\n"
                                          "com2sec v2only default c2only\n"
                                          "group v2group v2c v2only\n"
                                          "view everything included .1\n"
                                          "access v2group \"\" v2c noauth exact everything "
                                          "none none\n"
                                          "sysName snmpd-v3\n"))
        << agent.Error();
    TempDir dir;
    WriteFile(dir.File("QIVOR-snmpv3.ini"),
              "[office]\r\nUser=alice\r\nAuthPassphrase=authpass1\r\n"
              "PrivPassphrase=privpass1\r\n"
              "[wrong]\r\nUser=alice\r\nAuthPassphrase=wrongpass1\r\n"
              "PrivPassphrase=privpass1\r\n"
              "[stranger]\r\nUser=mallory\r\nAuthPassphrase=authpass1\r\n"
              "PrivPassphrase=privpass1\r\n");
    chmod(dir.File("QIVOR-snmpv3.ini").c_str(), 0600);
    WriteFile(dir.File("QIVOR.ini"),
              "[AppParam]\nTimeOut=2\nRetry=0\nSnmpPort=" + std::to_string(agent.Port()) + "\n");
    auto settings = std::make_unique<Settings>();
    LoadSettingsFrom(*settings, dir.File("QIVOR.ini"));
    DeriveWorkingValues(*settings);
    settings->FilterEnabled = false;
    NetSnmpClient client;
    AcquisitionRunState run;
    const PrinterQueryContext context = MakePrinterQueryContext(*settings, client, run);
    // snmpd takes a moment to start listening.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        auto probe = std::make_unique<PrinterRecord>();
        probe->ID = 1;
        CopyText(probe->IPAddress, "127.0.0.74");
        CopyText(probe->Community, "v3:office");
        FillPrinterRecord(*probe, context);
        if (std::string(probe->Model) != "No Response" ||
            std::chrono::steady_clock::now() > deadline)
            break;
    }

    const char* const communities[] = {"v3:office", "v3:wrong", "v3:stranger", "v2c:c2only",
                                       "c2only"};
    auto fill = [&](PrinterList& list) {
        ResetList(list);
        for (const char* community : communities) {
            PrinterRecord& record = list.PrinterTable[list.PrinterCount];
            record.ID = list.PrinterCount + 1;
            CopyText(record.IPAddress, "127.0.0.74");
            CopyText(record.Community, community);
            record.QueryFlag = 1;
            ++list.PrinterCount;
        }
        list.PrinterTable[list.PrinterCount].ID = kEndMarkId;
    };
    auto batches = std::make_unique<PrinterList>();
    fill(*batches);
    for (int i = 0; i < batches->PrinterCount; ++i)
        FillPrinterRecord(batches->PrinterTable[i], context);
    EXPECT_STREQ(batches->PrinterTable[0].SysName, "snmpd-v3") << agent.Log();
    EXPECT_STREQ(batches->PrinterTable[1].Model, "SNMPv3 Wrong Digest (passphrase or protocol)");
    EXPECT_STREQ(batches->PrinterTable[2].Model, "SNMPv3 Unknown User");
    EXPECT_STREQ(batches->PrinterTable[3].SysName, "snmpd-v3");
    EXPECT_STREQ(batches->PrinterTable[4].Model, "No Response");

    auto wide = std::make_unique<PrinterList>();
    fill(*wide);
    std::unique_ptr<WideClient> exchanges = client.OpenWideClient();
    ASSERT_NE(exchanges, nullptr);
    const auto started = std::chrono::steady_clock::now();
    RunWideQueries(*wide, {0, 1, 2, 3}, context, run, *exchanges, WideLimits{16, 1000});
    // Reports, not time limits, ended them.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    RunWideQueries(*wide, {4}, context, run, *exchanges, WideLimits{16, 1000});
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(wide->PrinterTable[i].Model, batches->PrinterTable[i].Model) << i;
        EXPECT_STREQ(wide->PrinterTable[i].SysName, batches->PrinterTable[i].SysName) << i;
    }
    EXPECT_EQ(run.DoneCount, 5);
}

// A cancel is answered at once with v3 printers in work that never answer,
// their keys made and their engines being discovered.
TEST(WideSecureCancel, IsAnsweredWithin100Milliseconds) {
    TempDir dir;
    WriteFile(dir.File("QIVOR-snmpv3.ini"), "[office]\r\nUser=alice\r\nAuthProtocol=SHA-512\r\n"
                                            "AuthPassphrase=authpass1\r\nPrivProtocol=AES-256\r\n"
                                            "PrivPassphrase=privpass1\r\n");
    chmod(dir.File("QIVOR-snmpv3.ini").c_str(), 0600);
    // Nothing answers on the discard port, and the time limit is far away.
    WriteFile(dir.File("QIVOR.ini"), "[AppParam]\nTimeOut=10\nRetry=3\nSnmpPort=9\n");
    auto settings = std::make_unique<Settings>();
    LoadSettingsFrom(*settings, dir.File("QIVOR.ini"));
    DeriveWorkingValues(*settings);
    NetSnmpClient client;
    AcquisitionRunState run;
    const PrinterQueryContext context = MakePrinterQueryContext(*settings, client, run);
    auto list = std::make_unique<PrinterList>();
    ResetList(*list);
    std::vector<int> targets;
    for (int i = 0; i < 200; ++i) {
        PrinterRecord& record = list->PrinterTable[i];
        record.ID = i + 1;
        CopyText(record.IPAddress, "127.0.1." + std::to_string(i + 1));
        CopyText(record.Community, i % 2 == 0 ? "v3:office" : "v2c:public");
        record.QueryFlag = 1;
        targets.push_back(i);
    }
    list->PrinterCount = 200;
    list->PrinterTable[200].ID = kEndMarkId;
    std::unique_ptr<WideClient> exchanges = client.OpenWideClient();
    ASSERT_NE(exchanges, nullptr);
    std::thread engine([&] {
        RunWideQueries(*list, targets, context, run, *exchanges, WideLimits{128, 100000});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto asked = std::chrono::steady_clock::now();
    run.CancelState = CancelStep::Asked;
    while (run.CancelState == CancelStep::Asked &&
           std::chrono::steady_clock::now() - asked < std::chrono::seconds(5))
        std::this_thread::yield();
    EXPECT_EQ(run.CancelState.load(), CancelStep::Seen);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(100));
    const auto confirmed = std::chrono::steady_clock::now();
    run.CancelState = CancelStep::Confirmed;
    engine.join();
    EXPECT_LT(std::chrono::steady_clock::now() - confirmed, std::chrono::milliseconds(100));
    EXPECT_EQ(run.DoneCount, 0);
}

} // namespace
} // namespace qivor
