#include "qivor/app/collect.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "qivor/history/history_database.h"
#include "qivor/history/history_recorder.h"
#include "qivor/mail/base64.h"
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

const char* const kHeader =
    "Comment,IP Address,Community Name,Printer Model,Count,System Name,System Location,"
    "System Contact,System Descr\r\n";

// Simulated printers shared by the tests of this file: two that answer (one with a
// Shift-JIS location), one whose model the filter refuses, one with its own
// community, one without the model object; 127.0.0.63 and 127.0.0.72 stay silent.
class CollectTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        agents = new SnmpSimAgents;
        std::string location = Utf8ToCp932("本社 2階");
        std::string hex;
        for (unsigned char c : location) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        bool started = agents->Start({
            {"127.0.0.61", "public",
             PrinterSnmprec("KORVELT KP-61", "1.3.6.1.2.1.1.6.0|4x|" + hex + "\n")},
            {"127.0.0.62", "public", PrinterSnmprec("Orvane LX-220")},
            {"127.0.0.71", "public", PrinterSnmprec("VOS LX-71")},
            {"127.0.0.73", "public", PrinterSnmprec("Orvane LX-73")},
            {"127.0.0.74", "private", PrinterSnmprec("KORVELT KP-74")},
            // Knows nothing of printers: the model object is missing.
            {"127.0.0.76", "public", "1.3.6.1.2.1.1.5.0|4|router\n"},
        });
        ASSERT_TRUE(started) << agents->Error() << agents->Log();
    }
    static void TearDownTestSuite() {
        delete agents;
        agents = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(agents, nullptr);
        Settings("");
    }

    // Writes QIVOR.ini with the agents' port, a one-second time limit and extra lines.
    void Settings(const std::string& extra) {
        WriteFile(dir.File("QIVOR.ini"), "[AppParam]\nTimeOut=1\nRetry=0\nSnmpPort=" +
                                             std::to_string(agents->Port()) + "\n" + extra);
    }

    int Collect(const std::vector<std::string>& args) {
        std::vector<std::string> all = args;
        CommandLine line = ParseCommandLine(all);
        EXPECT_EQ(line.mode, CommandMode::Collect) << line.error;
        std::string ini = dir.File("QIVOR.ini");
        CollectEnvironment env{ui, client};
        env.settingsPath = ini.c_str();
        env.standardOutput = out;
        env.standardOutputIsTerminal = outputIsTerminal;
        env.notes = notes;
        if (clock)
            env.clock = clock;
        return RunCollect(line.collect, env);
    }

    static std::string ReadAll(std::FILE* file) {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        return text;
    }
    std::string Out() { return ReadAll(out); }
    std::string Notes() { return ReadAll(notes); }

    void TearDown() override {
        std::fclose(out);
        std::fclose(notes);
    }

    static SnmpSimAgents* agents;
    TempDir dir;
    FakeUserInterface ui;
    NetSnmpClient client;
    std::FILE* out = std::tmpfile();
    std::FILE* notes = std::tmpfile();
    bool outputIsTerminal = false;
    LocalClock clock;
};

SnmpSimAgents* CollectTest::agents = nullptr;

TEST_F(CollectTest, CollectsTheListAndWritesItOut) {
    WriteFile(dir.File("list.csv"), std::string(kHeader) + "\"a\",127.0.0.61,public\r\n"
                                                           "\"b\",127.0.0.62,public\r\n"
                                                           "\"c\",127.0.0.63,public\r\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv"), "--output", dir.File("out.csv")}),
              kExitDone);
    EXPECT_TRUE(ui.messages.empty());
    std::string location = Utf8ToCp932("本社 2階");
    EXPECT_EQ(ReadFile(dir.File("out.csv")),
              std::string(kHeader) +
                  "\"a\",127.0.0.61,public,\"KORVELT KP-61\",123456,\"prn-2F\",\"" + location +
                  "\",\"admin@example.jp\",\"KORVELT KP-61 network printer\"\r\n"
                  "\"b\",127.0.0.62,public,\"Not Support\",,\"\",\"\",\"\",\"\"\r\n"
                  "\"c\",127.0.0.63,public,\"No Response\",,\"\",\"\",\"\",\"\"\r\n");
}

// The closing line counts each way a printer can answer, and a run whose result
// nothing keeps says so before it starts.
TEST_F(CollectTest, SummaryCountsEachOutcome) {
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.61,public\r\n"
                                    "\"b\",127.0.0.62,public\r\n"
                                    "\"c\",127.0.0.63,public\r\n"
                                    "\"d\",127.0.0.76,public\r\n");
    // The history keeps the result, so there is no note that nothing does.
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv")}), kExitDone);
    EXPECT_EQ(Notes(),
              "QIVOR: 問い合わせ 4 台: 応答あり 1、応答なし 1、機種フィルタで除外 1、"
              "未対応 1。リストファイル: なし。収集履歴: 追記しました。レポートメール: なし。\n");
    EXPECT_TRUE(ui.messages.empty());

    // With the history off nothing keeps it, and that is said.
    Settings("History=NO\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv")}), kExitDone);
    EXPECT_NE(Notes().find("結果はどこにも残りません。"), std::string::npos);
    EXPECT_NE(Notes().find("収集履歴: なし。"), std::string::npos);

    // A history that cannot be written is no full success: the line says so.
    Settings("DefalutSavePath=" + dir.File("missing") + "\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv")}), kExitWriteFailed);
    EXPECT_NE(Notes().find("リストファイル: なし。収集履歴: 書き込めませんでした。"),
              std::string::npos)
        << Notes();
}

// On a terminal the list is shown in the terminal's character set (UTF-8 in the
// C locale of the test), in a pipe or a file it keeps its Shift-JIS bytes.
TEST_F(CollectTest, StandardOutputOnATerminalIsConverted) {
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.61,public\r\n");
    outputIsTerminal = true;
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv"), "--output", "-"}), kExitDone);
    std::string shown = Out();
    EXPECT_NE(shown.find(",\"本社 2階\","), std::string::npos) << shown;
    EXPECT_EQ(shown.find(Utf8ToCp932("本社")), std::string::npos);
}

TEST_F(CollectTest, AutomaticSaveAndStandardOutput) {
    Settings("Auto_Save=on\nDefalutSavePath=" + dir.path() + "\n");
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.61,public\r\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv"), "--output", "-"}), kExitDone);
    std::string written = Out();
    EXPECT_EQ(written.rfind(kHeader, 0), 0u);
    EXPECT_NE(written.find("KORVELT KP-61"), std::string::npos);
    int saved = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::string name = entry.path().filename();
        if (name.rfind("QIVOR_", 0) == 0) {
            ++saved;
            EXPECT_EQ(ReadFile(entry.path()), written);
        }
    }
    EXPECT_EQ(saved, 1);
}

TEST_F(CollectTest, UnreadableListQueriesAndWritesNothing) {
    EXPECT_EQ(Collect({"--collect", dir.File("missing.csv"), "--output", dir.File("o.csv")}),
              kExitNotRun);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "ファイルオープンエラー\nError Code = 2");
    EXPECT_FALSE(std::filesystem::exists(dir.File("o.csv")));

    WriteFile(dir.File("bad.csv"), "\"a\",127.0.0.300,public\r\n");
    EXPECT_EQ(Collect({"--collect", dir.File("bad.csv")}), kExitNotRun);
}

TEST_F(CollectTest, EmptyListStopsAtTheAddressCheckButIsStillWritten) {
    WriteFile(dir.File("list.csv"), kHeader);
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv"), "--output", dir.File("o.csv")}),
              kExitNotRun);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "有効なＩＰアドレスの指定がありません。処理を中止します。");
    EXPECT_EQ(ReadFile(dir.File("o.csv")), kHeader);
}

TEST_F(CollectTest, FailedWritesGiveStatusThree) {
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.61,public\r\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv"), "--output", dir.File("no/o.csv")}),
              kExitWriteFailed);
    Settings("Auto_Save=ON\nDefalutSavePath=" + dir.File("missing") + "\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv")}), kExitWriteFailed);
    // The history belongs in the missing folder too, and says so once.
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[1].text.rfind("ファイル書込みできません\nError Code = ", 0), 0u);
    EXPECT_NE(Notes().find("リストファイル: 書き込めませんでした。"), std::string::npos);
    EXPECT_EQ(ui.messages[2].text.rfind(kHistoryWriteError, 0), 0u);
}

// Both kinds of collection append what they got; a history that cannot be
// written leaves the collection and its list file alone and gives status 3.
TEST_F(CollectTest, CollectionsAndRangeScansGoIntoTheHistory) {
    int clockCalls = 0;
    clock = [&clockCalls] {
        LocalTime t;
        t.year = 2026;
        t.month = 12;
        t.day = 1 + clockCalls++;
        return t;
    };
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.61,public\r\n"
                                    "\"c\",127.0.0.63,public\r\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv")}), kExitDone);
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv"), "--range", "127.0.0.71", "127.0.0.72"}),
              kExitDone);
    EXPECT_TRUE(ui.messages.empty());

    HistoryDatabase history;
    ASSERT_TRUE(history.Open(dir.File("QIVOR-history.db"), HistoryAccess::Read));
    std::vector<std::string> seen;
    ASSERT_TRUE(history.ForEachReading("2026", "2027", [&](const HistoryReading& r) {
        seen.push_back(r.Time.substr(0, 10) + " " + r.Address + " " +
                       (r.Count ? std::to_string(*r.Count) : "-") + " " + r.Model);
    }));
    // The silent printer is kept with no count; a range candidate that did not
    // answer is no printer and is not kept.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "2026-12-01 127.0.0.61 123456 KORVELT KP-61",
                        "2026-12-01 127.0.0.63 - No Response",
                        "2026-12-02 127.0.0.71 123456 VOS LX-71",
                    }));

    WriteFile(dir.File("QIVOR-history.db"), "not a database, not at all");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv"), "--output", dir.File("o.csv")}),
              kExitWriteFailed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind(kHistoryWriteError, 0), 0u);
    EXPECT_NE(ReadFile(dir.File("o.csv")).find("KORVELT KP-61"), std::string::npos);
}

// With the report on, a list file is saved even without the automatic save and
// goes out whole as the attachment of the report mail (a comma in the save
// folder's name included); a mail that cannot be sent is a failure a script can
// tell.
TEST_F(CollectTest, ReportOnSavesTheListAndMailsIt) {
    test::ScriptedSmtpServer server(test::ScriptedSmtpServer::Answering());
    const std::string folder = dir.File("save,2F");
    std::filesystem::create_directory(folder);
    Settings("Auto_Save=OFF\nDefalutSavePath=" + folder +
             "\n[ReportParam]\nReport=YES\nMailServer=127.0.0.1\nPort=" +
             std::to_string(server.Port()) + "\nFromAdd=qivor@example.com\nToAdd=a@example.com\n");
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.61,public\r\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv")}), kExitDone);
    EXPECT_TRUE(ui.messages.empty());

    std::string savedName;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("QIVOR_", 0) == 0) {
            EXPECT_EQ(savedName, "") << "a second automatic file";
            savedName = name;
        }
    }
    ASSERT_NE(savedName, "");
    const std::vector<std::string> received = server.Received();
    auto has = [&](const std::string& line) {
        return std::find(received.begin(), received.end(), line) != received.end();
    };
    EXPECT_TRUE(has("MAIL FROM: qivor@example.com"));
    EXPECT_TRUE(has("RCPT TO: a@example.com"));
    EXPECT_TRUE(has("QUIT"));

    // The data lines after the part's header are the saved file, every byte of it.
    const auto header =
        std::find(received.begin(), received.end(), "\tfilename=\"" + savedName + "\"");
    ASSERT_NE(header, received.end());
    const std::string saved = ReadFile(folder + "/" + savedName);
    std::vector<std::string> expected;
    for (std::size_t at = 0; at < saved.size(); at += 57)
        expected.push_back(Base64Encode(saved.substr(at, 57)));
    ASSERT_GE(received.end() - header, static_cast<long>(expected.size()) + 2);
    EXPECT_EQ(std::vector<std::string>(header + 2, header + 2 + expected.size()), expected);
    EXPECT_EQ(Notes(), "QIVOR: 問い合わせ 1 台: 応答あり 1、応答なし 0、機種フィルタで除外 0、"
                       "未対応 0。リストファイル: " +
                           folder + "/" + savedName +
                           "。収集履歴: 追記しました。レポートメール: 送信しました。\n");
}

// A usage file that cannot be made is a failure of its own: the report goes out
// with the list alone, and the summary still names the list file it wrote.
TEST_F(CollectTest, UsageFileThatCannotBeMadeLeavesTheListFileInTheSummary) {
    test::ScriptedSmtpServer server(test::ScriptedSmtpServer::Answering());
    clock = [] {
        LocalTime t;
        t.year = 2026;
        t.month = 12;
        t.day = 1;
        t.hour = 9;
        return t;
    };
    Settings("Auto_Save=OFF\nDefalutSavePath=" + dir.path() +
             "\n[ReportParam]\nReport=YES\nAttachUsage=YES\nMailServer=127.0.0.1\nPort=" +
             std::to_string(server.Port()) + "\nFromAdd=qivor@example.com\nToAdd=a@example.com\n");
    // Folders where the usage file and every suffixed name of it would go.
    std::filesystem::create_directory(dir.File("QIVOR_usage_20261201090000.csv"));
    for (int n = 2; n <= 99; ++n)
        std::filesystem::create_directory(
            dir.File("QIVOR_usage_20261201090000-" + std::to_string(n) + ".csv"));
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.61,public\r\n");

    EXPECT_EQ(Collect({"--collect", dir.File("list.csv")}), kExitWriteFailed);

    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("ファイル書込みできません", 0), 0u) << ui.messages[0].text;
    const std::string listFile = dir.File("QIVOR_20261201090000.csv");
    EXPECT_NE(ReadFile(listFile).find("KORVELT KP-61"), std::string::npos);
    EXPECT_EQ(Notes(), "QIVOR: 問い合わせ 1 台: 応答あり 1、応答なし 0、機種フィルタで除外 0、"
                       "未対応 0。リストファイル: " +
                           listFile + "。収集履歴: 追記しました。レポートメール: 送信しました。\n");
    const std::vector<std::string> received = server.Received();
    EXPECT_NE(
        std::find(received.begin(), received.end(), "\tfilename=\"QIVOR_20261201090000.csv\""),
        received.end());
    // The mail is dated by the collection's clock like its files.
    const auto date = std::find_if(received.begin(), received.end(), [](const std::string& line) {
        return line.rfind("Date: ", 0) == 0;
    });
    ASSERT_NE(date, received.end());
    EXPECT_NE(date->find(" 1 Dec 2026 09:00:00 "), std::string::npos) << *date;

    // The report went without the usage it was to carry: it starts no period, so
    // the next report's usage still covers these pages.
    HistoryDatabase history;
    ASSERT_TRUE(history.Open(dir.File("QIVOR-history.db"), HistoryAccess::Read));
    std::optional<std::string> lastReport;
    ASSERT_TRUE(history.LastReportStart(lastReport));
    EXPECT_EQ(lastReport, std::nullopt);
}

// With the history off (or failed) the usage would come from an old history or
// be empty: the mail goes without it, and one message says why.
TEST_F(CollectTest, NoUsageAttachmentWithoutAHistoryOfThisCollection) {
    test::ScriptedSmtpServer server(test::ScriptedSmtpServer::Answering());
    // An old history, from before the history was turned off.
    Settings("DefalutSavePath=" + dir.path() + "\n");
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.61,public\r\n");
    ASSERT_EQ(Collect({"--collect", dir.File("list.csv")}), kExitDone);
    Settings("History=NO\nDefalutSavePath=" + dir.path() +
             "\n[ReportParam]\nReport=YES\nAttachUsage=YES\nMailServer=127.0.0.1\nPort=" +
             std::to_string(server.Port()) + "\nFromAdd=qivor@example.com\nToAdd=a@example.com\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv")}), kExitDone);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kUsageWithoutHistoryOff);
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("QIVOR_usage_", 0), std::string::npos)
            << entry.path();
    const std::vector<std::string> received = server.Received();
    EXPECT_EQ(std::count_if(received.begin(), received.end(),
                            [](const std::string& line) {
                                return line.find("filename=\"QIVOR_usage_") != std::string::npos;
                            }),
              0);
    EXPECT_NE(std::find(received.begin(), received.end(), "QUIT"), received.end());
}

TEST_F(CollectTest, ReportThatCannotBeSentGivesStatusThree) {
    test::ScriptedSmtpServer server(test::ScriptedSmtpServer::Answering({}, "554 go away\r\n"));
    Settings("Auto_Save=ON\nDefalutSavePath=" + dir.path() +
             "\n[ReportParam]\nReport=YES\nMailServer=127.0.0.1\nPort=" +
             std::to_string(server.Port()) + "\nFromAdd=qivor@example.com\nToAdd=a@example.com\n");
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.61,public\r\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv")}), kExitWriteFailed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "送信サーバに接続できません。");
    EXPECT_NE(Notes().find("レポートメール: 送信できませんでした。\n"), std::string::npos);
    server.Received();
}

TEST_F(CollectTest, RangeScanKeepsWhatAnswersAndRecordsKeepTheirCommunity) {
    WriteFile(dir.File("list.csv"), "\"mine\",127.0.0.74,private\r\n"
                                    "\"old\",127.0.0.72,public\r\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv"), "--range", "127.0.0.71", "127.0.0.75",
                       "--output", dir.File("o.csv")}),
              kExitDone);
    std::string written = ReadFile(dir.File("o.csv"));
    EXPECT_EQ(written, std::string(kHeader) +
                           "\"mine\",127.0.0.74,private,\"KORVELT KP-74\",123456,\"prn-2F\",\"2F "
                           "east\",\"admin@example.jp\",\"KORVELT KP-74 network printer\"\r\n"
                           "\"old\",127.0.0.72,public,\"No Response\",,\"\",\"\",\"\",\"\"\r\n"
                           "\"\",127.0.0.71,public,\"VOS LX-71\",123456,\"prn-2F\",\"2F "
                           "east\",\"admin@example.jp\",\"VOS LX-71 network printer\"\r\n");
}

TEST_F(CollectTest, RefusedRangeIsACommandLineError) {
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.61,public\r\n");
    EXPECT_EQ(Collect({"--collect", dir.File("list.csv"), "--range", "127.0.0.9", "127.0.0.1",
                       "--output", dir.File("o.csv")}),
              kExitUsage);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "開始IPアドレスより終了IPアドレスを大きくしてください");
    EXPECT_FALSE(std::filesystem::exists(dir.File("o.csv")));
}

// Ten hostile printers on 127.0.0.81 to 127.0.0.90, all on one port, served by
// one thread. Every request gets garbage, a cut-off reply, a reply of another
// community and a forged reply from a stranger's address before the real one,
// whose value is "KORVELT hostile-N".
class HostileAgents {
  public:
    HostileAgents() {
        for (int i = 0; i < kCount; ++i) {
            const std::string address = "127.0.0." + std::to_string(81 + i);
            m_sockets[i] = Bind(address.c_str(), m_port);
            if (i == 0)
                m_port = LocalPort(m_sockets[0]);
        }
        m_stranger = Bind("127.0.0.91", 0);
        m_thread = std::thread([this] { Serve(); });
    }
    ~HostileAgents() {
        m_stop = true;
        m_thread.join();
        for (int fd : m_sockets)
            close(fd);
        close(m_stranger);
    }
    int Port() const { return m_port; }
    bool Ready() const {
        return std::all_of(m_sockets, m_sockets + kCount, [](int fd) { return fd >= 0; });
    }
    static constexpr int kCount = 10;

  private:
    static int Bind(const char* address, int port) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, address, &local.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    static int LocalPort(int fd) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }
    static std::string Tlv(unsigned char tag, const std::string& contents) {
        std::string out(1, static_cast<char>(tag));
        out += static_cast<char>(contents.size()); // every part here is shorter than 128
        return out + contents;
    }
    // A GetResponse to a request of the form our client sends: the request ID
    // is its first INTEGER inside the PDU, the object identifier sits just
    // before the closing NULL.
    static std::string Response(const std::string& request, const std::string& community,
                                const std::string& value) {
        const std::size_t communityLength = static_cast<unsigned char>(request[6]);
        const std::size_t idAt = 7 + communityLength + 2;
        const std::string requestId = request.substr(idAt, 2 + request[idAt + 1]);
        std::size_t oidAt = request.size() - 4;
        while (oidAt > 0 &&
               !(request[oidAt] == '\x06' &&
                 static_cast<std::size_t>(request[oidAt + 1]) + oidAt + 4 == request.size()))
            --oidAt;
        const std::string oid = request.substr(oidAt, request.size() - 2 - oidAt);
        const std::string binding = Tlv(0x30, Tlv(0x30, oid + Tlv(0x04, value)));
        const std::string zero = Tlv(0x02, std::string(1, '\0'));
        return Tlv(0x30,
                   zero + Tlv(0x04, community) + Tlv(0xA2, requestId + zero + zero + binding));
    }
    void Serve() {
        while (!m_stop) {
            pollfd waits[kCount];
            for (int i = 0; i < kCount; ++i)
                waits[i] = {m_sockets[i], POLLIN, 0};
            if (poll(waits, kCount, 50) <= 0)
                continue;
            for (int i = 0; i < kCount; ++i) {
                if ((waits[i].revents & POLLIN) == 0)
                    continue;
                char buffer[2048];
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t n = recvfrom(m_sockets[i], buffer, sizeof buffer, 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (n < 12)
                    continue;
                const std::string request(buffer, static_cast<std::size_t>(n));
                const std::string real =
                    Response(request, "public", "KORVELT hostile-" + std::to_string(i));
                const auto send = [&](int fd, const std::string& reply) {
                    sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                           fromLength);
                };
                send(m_sockets[i], "\x30\x84garbage");
                send(m_sockets[i], real.substr(0, real.size() / 2));
                send(m_sockets[i], Response(request, "private", "KORVELT other community"));
                send(m_stranger, Response(request, "public", "KORVELT forged"));
                send(m_sockets[i], real);
            }
        }
    }

    int m_sockets[kCount];
    int m_stranger = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A collection over ten hostile printers at once takes only the real answers
// (and a ThreadSanitizer build of it stays silent).
TEST(HostileCollect, TakesOnlyTheRealAnswers) {
    HostileAgents agents;
    ASSERT_TRUE(agents.Ready());
    TempDir dir;
    WriteFile(dir.File("QIVOR.ini"),
              "[AppParam]\nTimeOut=2\nRetry=0\nSnmpPort=" + std::to_string(agents.Port()) + "\n");
    std::string list = kHeader;
    for (int i = 0; i < HostileAgents::kCount; ++i)
        list += "\"p" + std::to_string(i) + "\",127.0.0." + std::to_string(81 + i) + ",public\r\n";
    WriteFile(dir.File("list.csv"), list);

    std::vector<std::string> args{"--collect", dir.File("list.csv"), "--output",
                                  dir.File("out.csv")};
    const CommandLine line = ParseCommandLine(args);
    FakeUserInterface ui;
    NetSnmpClient client;
    const std::string ini = dir.File("QIVOR.ini");
    CollectEnvironment env{ui, client};
    env.settingsPath = ini.c_str();
    EXPECT_EQ(RunCollect(line.collect, env), kExitDone);

    const std::string written = ReadFile(dir.File("out.csv"));
    for (int i = 0; i < HostileAgents::kCount; ++i) {
        const std::string model = "KORVELT hostile-" + std::to_string(i);
        EXPECT_NE(written.find(",public,\"" + model + "\",KORVELT hostile-" + std::to_string(i) +
                               ",\"" + model + "\""),
                  std::string::npos)
            << written;
    }
    EXPECT_EQ(written.find("forged"), std::string::npos);
    EXPECT_EQ(written.find("other community"), std::string::npos);
}

} // namespace
} // namespace qivor
