/*
 * Runs SendReport end to end against a ScriptedSmtpServer on loopback while a fake user interface
 * collects the messages it shows. Recording wraps the standard answering script so its first
 * recorded line marks an accepted connection; an empty Received therefore means no connection came
 * within the accept limit. The cases cover delivery, refusal at each stage of the dialogue,
 * switches and bad input that stop the mail before connecting, and how ReportMail is filled from
 * the settings file.
 */
#include "qivor/mail/send_report.h"

#include "qivor/settings/settings.h"
#include "tests/qivor/mail/scripted_smtp_server.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qivor {
namespace {

using namespace std::chrono_literals;
using test::ScriptedSmtpServer;
using test::ServerPeer;
using Lines = std::vector<std::string>;

// Answers like a mail server and notes the connection itself as "(connected)".
ScriptedSmtpServer::Script
Recording(std::vector<std::pair<std::string, std::string>> overrides = {},
          std::string greeting = "220 ready\r\n") {
    auto answering = ScriptedSmtpServer::Answering(std::move(overrides), std::move(greeting));
    return [answering](ServerPeer& peer, Lines& received) {
        // Recorded before any dialogue, so even a connection the client drops at once leaves a
        // trace.
        received.push_back("(connected)");
        answering(peer, received);
    };
}

// Two recipients joined by ';' let a case refuse only the second.
ReportMail Mail(int port) {
    ReportMail mail;
    mail.ReportEnabled = true;
    mail.MailServer = "127.0.0.1";
    mail.Port = port;
    mail.FromAdd = "qivor@example.com";
    mail.ToAdd = "a@example.com;b@example.com";
    mail.Subject = "[QIVOR]Report";
    mail.ReportBody = "Report File.";
    return mail;
}

// A short reply limit keeps the failing cases quick.
SmtpOptions Short() {
    SmtpOptions options;
    options.replyLimit = 500ms;
    return options;
}

TEST(SendReportTest, OutcomesReachTheUser) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> overrides;
        std::string greeting;
        Lines messages;
    };
    // Refusals before the envelope, of the greeting or of HELO, give the connect error; refusing a
    // recipient or the message after its final '.' gives the send error.
    const Case cases[] = {
        {"delivered", {}, "220 ready\r\n", {}},
        {"greeting refused", {}, "554 go away\r\n", {std::string(kMailConnectError)}},
        {"HELO refused",
         {{"HELO", "501 bad\r\n"}},
         "220 ready\r\n",
         {std::string(kMailConnectError)}},
        {"recipient refused",
         {{"RCPT TO: b@", "550 unknown\r\n"}},
         "220 ready\r\n",
         {std::string(kMailSendError)}},
        {"message refused",
         {{".", "554 spam\r\n"}},
         "220 ready\r\n",
         {std::string(kMailSendError)}},
    };
    for (const auto& c : cases) {
        ScriptedSmtpServer server(Recording(c.overrides, c.greeting));
        testing::FakeUserInterface ui;
        SendReport(Mail(server.Port()), {}, ReadSystemLocalTime(), ui, Short());
        EXPECT_EQ(ui.Texts(), c.messages) << c.name;
        // Every message, whichever the outcome, uses the same caption, the warning icon and an OK
        // button.
        for (const auto& message : ui.messages) {
            EXPECT_EQ(message.caption, "QIVOR");
            EXPECT_EQ(message.icon, MessageIcon::Warning);
            EXPECT_EQ(message.buttons, MessageButtons::OK);
        }
        const Lines received = server.Received();
        // After the envelope has begun, the goodbye is always said.
        if (c.messages.empty() || c.messages[0] == kMailSendError) {
            ASSERT_FALSE(received.empty()) << c.name;
            EXPECT_EQ(received.back(), "QUIT") << c.name;
        }
    }
}

TEST(SendReportTest, ReportOffMakesNoConnection) {
    // A 300 ms accept limit lets Received return soon when, as expected, nobody connects.
    ScriptedSmtpServer server(Recording(), 300ms);
    testing::FakeUserInterface ui;
    ReportMail mail = Mail(server.Port());
    mail.ReportEnabled = false;
    SendReport(mail, {}, ReadSystemLocalTime(), ui, Short());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(server.Received(), Lines{});
}

TEST(SendReportTest, SubmissionPortWithoutCredentialsMakesNoConnection) {
    // With the submission port equal to the server's port SendReport takes the authenticated path;
    // a missing user name ends it with the connect error before connecting.
    unsetenv(kSmtpUserVariable);
    setenv(kSmtpPasswordVariable, "secret", 1);
    ScriptedSmtpServer server(Recording(), 300ms);
    testing::FakeUserInterface ui;
    SmtpOptions options = Short();
    options.submissionPort = server.Port();
    SendReport(Mail(server.Port()), {}, ReadSystemLocalTime(), ui, options);
    EXPECT_EQ(ui.Texts(), Lines{std::string(kMailConnectError)});
    EXPECT_EQ(server.Received(), Lines{});

    // A 73-character user name is refused the same way, adding a second message to the same fake
    // interface.
    setenv(kSmtpUserVariable, std::string(73, 'u').c_str(), 1);
    ScriptedSmtpServer second(Recording(), 300ms);
    options.submissionPort = second.Port();
    SendReport(Mail(second.Port()), {}, ReadSystemLocalTime(), ui, options);
    EXPECT_EQ(ui.Texts().size(), 2u);
    EXPECT_EQ(second.Received(), Lines{});
}

// The list that cannot be read fails the report before any connection is made.
TEST(SendReportTest, UnreadableAttachmentSendsNothing) {
    testing::TempDir dir;
    // A missing file, a folder and an empty path each make SendReport return false with the send
    // error, and no connection is made.
    for (const std::string& path : {dir.File("missing.csv"), dir.path(), std::string()}) {
        ScriptedSmtpServer server(Recording(), 300ms);
        testing::FakeUserInterface ui;
        EXPECT_FALSE(SendReport(Mail(server.Port()), {path}, ReadSystemLocalTime(), ui, Short()))
            << path;
        EXPECT_EQ(ui.Texts(), Lines{std::string(kMailSendError)}) << path;
        EXPECT_EQ(server.Received(), Lines{}) << path;
    }
}

TEST(SendReportTest, MailValuesComeFromTheSettings) {
    testing::TempDir dir;
    const std::string ini = dir.File("QIVOR.ini");
    testing::WriteFile(ini, "[ReportParam]\r\nReport=yes\r\nMailServer=mail.example.com\r\n"
                            "Port=587\r\nFromAdd=f@example.com\r\nToAdd=t@example.com\r\n"
                            "Subject=Weekly\r\nAllowPlainAuth=Yes\r\n");
    // ReportBody is not in the file, yet the test expects it to be "Report File.".
    Settings settings{};
    LoadSettingsFrom(settings, ini);
    DeriveWorkingValues(settings);
    ReportMail mail = ReportMailFromSettings(settings);
    EXPECT_TRUE(mail.ReportEnabled);
    EXPECT_EQ(mail.MailServer, "mail.example.com");
    EXPECT_EQ(mail.Port, 587);
    EXPECT_EQ(mail.FromAdd, "f@example.com");
    EXPECT_EQ(mail.ToAdd, "t@example.com");
    EXPECT_EQ(mail.Subject, "Weekly");
    EXPECT_EQ(mail.ReportBody, "Report File.");
    EXPECT_TRUE(mail.AllowPlainAuth);

    // Loading a second file into the same Settings must not keep the earlier values: the test
    // expects the default subject and plain authentication off.
    testing::WriteFile(ini, "[ReportParam]\r\nReport=YES\r\n");
    LoadSettingsFrom(settings, ini);
    DeriveWorkingValues(settings);
    EXPECT_FALSE(ReportMailFromSettings(settings).AllowPlainAuth);
    EXPECT_EQ(ReportMailFromSettings(settings).Subject, "[QIVOR]Report");
}

} // namespace
} // namespace qivor
