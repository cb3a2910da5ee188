/*
 * Tests that the alert mail reports a printer problem once when it starts and once when it ends,
 * not on every collection. A fixture runs repeated collections of two scripted printers through a
 * fake SNMP client. Each collection gets a clock one hour later than the last. The mails land in
 * an aiosmtpd server, and Collect hands back only the bodies that arrived since its previous call,
 * decoded to UTF-8. Conditions, Silent and Answering change a printer's script between
 * collections.
 */
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qivor/app/collect.h"
#include "qivor/app/collection.h"
#include "qivor/app/command_line.h"
#include "tests/qivor/support/aiosmtpd_server.h"
#include "tests/qivor/support/fake_snmp_client.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor::testing {
namespace {

constexpr char kModelOid[] = ".1.3.6.1.2.1.25.3.2.1.3.1";
constexpr char kErrorStateOid[] = ".1.3.6.1.2.1.25.3.5.1.2.1";

// The body of a delivered message, from ISO-2022-JP to UTF-8.
std::string Body(const std::string& message) {
    // Headers end at the first blank line; a message without one yields an empty body.
    const std::size_t start = message.find("\n\n");
    std::string jis = start == std::string::npos ? "" : message.substr(start + 2);
    iconv_t cd = iconv_open("UTF-8", "ISO-2022-JP");
    // Each ISO-2022-JP byte gives at most three UTF-8 bytes, so 100 input bytes get 316 bytes of
    // room.
    std::string out(jis.size() * 3 + 16, '\0');
    char* in = jis.data();
    std::size_t inLeft = jis.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    // iconv lowers outLeft by every byte it writes, so this keeps exactly the converted text.
    out.resize(out.size() - outLeft);
    return out;
}

// Collections of a list of two scripted printers at one-hour steps, with the
// alert mail on and aiosmtpd as the report's server.
class AlertMailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test sends mail, so the server must accept connections before any collection runs.
        ASSERT_TRUE(server.WaitUntilListening());
        client.AddPrinter("127.0.0.5", "KORVELT KP-5");
        client.AddPrinter("127.0.0.6", "VOS LX-6");
        WriteFile(dir.File("list.csv"), "\"a\",127.0.0.5,public\r\n\"b\",127.0.0.6,public\r\n");
        // Alert mail goes to its own ToAdd under [AlertParam], which the first test checks against
        // the delivered headers.
        Settings(server.Port());
    }

    void Settings(int port) {
        WriteFile(dir.File("QIVOR.ini"),
                  "[AppParam]\nAuto_Save=OFF\n[ReportParam]\nMailServer=127.0.0.1\nPort=" +
                      std::to_string(port) +
                      "\nFromAdd=qivor@example.com\nToAdd=report@example.com\n"
                      "[AlertParam]\nAlert=YES\nToAdd=alert@example.com\n");
    }

    // The error state's first octet of a printer (0x10 noToner, 0x08 doorOpen).
    void Conditions(const std::string& agent, std::uint8_t octet) {
        // 0x04 is the BER tag of an OCTET STRING, so the value is one raw octet.
        client.SetValue(agent, kErrorStateOid, 0x04, {octet});
    }
    void Silent(const std::string& agent) {
        client.SetOutcome(agent, kModelOid, SnmpOutcome::NoResponse);
    }
    void Answering(const std::string& agent, const std::string& model) {
        client.SetText(agent, kModelOid, model);
    }

    // One collection; gives the bodies of the mails it delivered.
    std::vector<std::string> Collect(int* status = nullptr) {
        std::vector<std::string> all{"--collect", dir.File("list.csv")};
        CommandLine line = ParseCommandLine(all);
        const std::string ini = dir.File("QIVOR.ini");
        CollectEnvironment env{ui, client};
        env.settingsPath = ini.c_str();
        // Call n is dated hour n, rolling over to the next day every 24 calls: call 25 (hour 24)
        // gets day 2, hour 0.
        const int hour = m_collections++;
        env.clock = [hour] { return LocalTime{2026, 12, 1 + hour / 24, hour % 24, 0, 0}; };
        // A caller that passes status checks the exit code itself; otherwise anything but
        // kExitDone fails the test and shows the last message.
        const int exit = RunCollect(line.collect, env);
        if (status != nullptr)
            *status = exit;
        else
            EXPECT_EQ(exit, kExitDone) << (ui.messages.empty() ? "" : ui.messages.back().text);
        std::vector<std::string> fresh;
        for (const std::string& message : server.Messages()) {
            // Messages returns every mail so far, so m_seen filters out earlier ones; two
            // byte-identical mails would count once.
            if (std::find(m_seen.begin(), m_seen.end(), message) == m_seen.end()) {
                m_seen.push_back(message);
                fresh.push_back(Body(message));
            }
        }
        return fresh;
    }

    TempDir dir;
    AiosmtpdServer server{dir.File("maildir")};
    FakeSnmpClient client;
    FakeUserInterface ui;

  private:
    int m_collections = 0;
    std::vector<std::string> m_seen;
};

TEST_F(AlertMailTest, ThirtyCollectionsOfOneProblemGiveOneMailAndItsEndOneMore) {
    Conditions("127.0.0.5", 0x10);
    std::vector<std::string> bodies = Collect();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("127.0.0.5 a (KORVELT KP-5)\n  発生: トナー切れ"), std::string::npos)
        << bodies[0];
    EXPECT_EQ(bodies[0].find("127.0.0.6"), std::string::npos) << bodies[0];
    // Collections 2 to 30 find the toner still out, and none of them may send anything.
    for (int i = 1; i < 30; ++i)
        EXPECT_TRUE(Collect().empty()) << i;

    // Clearing the octet ends the problem, which must give exactly one recovery mail.
    Conditions("127.0.0.5", 0x00); // the toner replaced
    bodies = Collect();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("  回復: トナー切れ"), std::string::npos) << bodies[0];
    const std::vector<std::string> messages = server.Messages();
    for (const std::string& message : messages) {
        EXPECT_NE(message.find("charset=\"iso-2022-jp\""), std::string::npos);
        EXPECT_NE(message.find("To: alert@example.com"), std::string::npos);
    }
}

TEST_F(AlertMailTest, OneMissedCollectionIsNothingTwoAreOfflineAndTheAnswerARecovery) {
    EXPECT_TRUE(Collect().empty());
    Silent("127.0.0.6");
    // A single collection without an answer is not yet reported.
    EXPECT_TRUE(Collect().empty());
    std::vector<std::string> bodies = Collect();
    ASSERT_EQ(bodies.size(), 1u);
    // The second silent collection raises the offline alert, with no model shown since none was
    // read.
    EXPECT_NE(bodies[0].find("127.0.0.6 b\n  発生: 応答なし"), std::string::npos) << bodies[0];
    EXPECT_TRUE(Collect().empty());
    Answering("127.0.0.6", "VOS LX-6");
    bodies = Collect();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("127.0.0.6 b (VOS LX-6)\n  回復: 応答なし"), std::string::npos)
        << bodies[0];
}

TEST_F(AlertMailTest, AServerThatIsDownMakesTheNextCollectionSendTheChanges) {
    // A port with no listener makes the first mail fail.
    Settings(1); // nothing listens there on the loopback
    Conditions("127.0.0.5", 0x08);
    int status = 0;
    EXPECT_TRUE(Collect(&status).empty());
    EXPECT_EQ(status, kExitWriteFailed);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, std::string(kAlertMailUnsent));

    Settings(server.Port());
    // The change the failed collection could not send goes out with the next one, and only once.
    std::vector<std::string> bodies = Collect();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("  発生: " + std::string("ドアオープン")), std::string::npos)
        << bodies[0];
    EXPECT_TRUE(Collect().empty());
}

TEST_F(AlertMailTest, TwoPrintersChangingInOneCollectionGiveOneMail) {
    Conditions("127.0.0.5", 0x10);
    // Both printers change in the same collection, so a single mail must name both.
    Conditions("127.0.0.6", 0x04);
    std::vector<std::string> bodies = Collect();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("127.0.0.5 a"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[0].find("127.0.0.6 b"), std::string::npos) << bodies[0];
}

} // namespace
} // namespace qivor::testing
