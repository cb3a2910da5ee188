/*
 * Tests SendTestMail against a ScriptedSmtpServer on a local port: a send that succeeds, a refusal
 * at each SMTP step, a server that never answers, and settings refused for incomplete values. Mail
 * and Now build the inputs every test shares. Each test starts a server, passes its port to Mail,
 * then checks the result's sent flag and message, and sometimes the commands the server recorded.
 */
#include "qivor/mail/test_mail.h"

#include <gtest/gtest.h>

#include "tests/qivor/mail/scripted_smtp_server.h"

namespace qivor {
namespace {

using test::ScriptedSmtpServer;

// Two recipients are joined by a semicolon; the first test expects each to get its own RCPT TO,
// and expects MAIL FROM to carry the bare address without the display name.
ReportMail Mail(int port) {
    ReportMail mail;
    mail.ReportEnabled = true;
    mail.MailServer = "127.0.0.1";
    mail.Port = port;
    mail.FromAdd = "QIVOR <qivor@example.com>";
    mail.ToAdd = "kanri@example.com;soumu@example.com";
    return mail;
}

LocalTime Now() {
    LocalTime now;
    now.year = 2026;
    now.month = 12;
    now.day = 16;
    now.hour = 9;
    return now;
}

TEST(TestMail, GoesOutWithoutAttachmentAndGivesTheServersAnswer) {
    // The reply scripted for "." is the one the result message must quote after サーバの応答.
    ScriptedSmtpServer server(
        ScriptedSmtpServer::Answering({{".", "250 2.0.0 Ok: queued as 4AB12\r\n"}}));
    const TestMailResult result = SendTestMail(Mail(server.Port()), Now());
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.message, "テストメールを送信しました。宛先に届いたか確かめてください。\n"
                              "サーバの応答: 250 2.0.0 Ok: queued as 4AB12");
    const std::vector<std::string> received = server.Received();
    // Six is the least the server can have recorded: HELO, MAIL FROM, two RCPT TO and DATA, with
    // QUIT checked last. The loop scans every line, so a Content-Disposition header anywhere
    // counts as an attachment.
    ASSERT_GE(received.size(), 6u);
    EXPECT_EQ(received[0], "HELO 127.0.0.1");
    EXPECT_EQ(received[1], "MAIL FROM: qivor@example.com");
    EXPECT_EQ(received[2], "RCPT TO: kanri@example.com");
    EXPECT_EQ(received[3], "RCPT TO: soumu@example.com");
    EXPECT_EQ(received[4], "DATA");
    bool attachment = false;
    for (const std::string& line : received)
        attachment = attachment || line.find("Content-Disposition") != std::string::npos;
    EXPECT_FALSE(attachment);
    EXPECT_EQ(received.back(), "QUIT");
}

TEST(TestMail, EachRefusalIsSaidWithTheServersReply) {
    struct Case {
        const char* step;
        std::vector<std::pair<std::string, std::string>> overrides;
        std::string greeting;
        std::string message;
    };
    const Case cases[] = {
        {"greeting",
         {},
         "554 5.3.2 busy\r\n",
         "が接続を受け付けませんでした。\nサーバの応答: 554 5.3.2 busy"},
        {"HELO",
         {{"HELO", "501 5.5.4 bad name\r\n"}},
         "220 ready\r\n",
         "サーバが HELO を受け付けませんでした。\nサーバの応答: 501 5.5.4 bad name"},
        {"sender",
         {{"MAIL", "553 5.7.1 sender not allowed\r\n"}},
         "220 ready\r\n",
         "サーバが差出人 qivor@example.com を受け付けませんでした。\n"
         "サーバの応答: 553 5.7.1 sender not allowed"},
        {"second recipient",
         {{"RCPT TO: soumu", "550 5.1.1 <soumu@example.com>: unknown\r\n"}},
         "220 ready\r\n",
         "サーバが宛先 soumu@example.com を受け付けませんでした。\n"
         "サーバの応答: 550 5.1.1 <soumu@example.com>: unknown"},
        {"DATA",
         {{"DATA", "554 5.7.0 no data today\r\n"}},
         "220 ready\r\n",
         "サーバがメールの送信を受け付けませんでした。\nサーバの応答: 554 5.7.0 no data today"},
        {"content",
         {{".", "552 5.3.4 too big\x01\xff\r\n"}},
         "220 ready\r\n",
         "サーバがメールを受け付けませんでした。\nサーバの応答: 552 5.3.4 too big??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ScriptedSmtpServer server(ScriptedSmtpServer::Answering(c.overrides, c.greeting));
        const TestMailResult result = SendTestMail(Mail(server.Port()), Now());
        EXPECT_FALSE(result.sent);
        // A substring is matched because the greeting case's expected text starts mid-sentence.
        EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
        server.Received();
    }
}

TEST(TestMail, SilentServerAndIncompleteValues) {
    // The server never sends a greeting and holds the connection for up to five seconds; the 300
    // ms replyLimit makes the client give up first.
    ScriptedSmtpServer silent([](test::ServerPeer& peer, std::vector<std::string>&) {
        peer.WaitForClose(std::chrono::seconds(5));
    });
    SmtpOptions quick;
    quick.replyLimit = std::chrono::milliseconds(300);
    const TestMailResult result = SendTestMail(Mail(silent.Port()), Now(), quick);
    EXPECT_FALSE(result.sent);
    EXPECT_NE(result.message.find("サーバから応答がありませんでした。"), std::string::npos)
        << result.message;
    silent.Received();

    struct Case {
        void (*change)(ReportMail&);
        const char* message;
    };
    // Each case breaks one field of otherwise valid settings; a sender of only CR LF and a
    // recipient list of only ";" both count as empty.
    const Case cases[] = {
        {[](ReportMail& m) { m.MailServer.clear(); }, "サーバ名を入力してください。"},
        {[](ReportMail& m) { m.Port = 0; }, "ポート番号は 1 から 65535 の数で入力してください。"},
        {[](ReportMail& m) { m.FromAdd = "\r\n"; }, "差出人を入力してください。"},
        {[](ReportMail& m) { m.ToAdd = ";"; }, "宛先を入力してください。"},
    };
    for (const Case& c : cases) {
        ReportMail mail = Mail(25);
        c.change(mail);
        const TestMailResult refused = SendTestMail(mail, Now());
        EXPECT_FALSE(refused.sent);
        EXPECT_EQ(refused.message, c.message);
    }
}

} // namespace
} // namespace qivor
