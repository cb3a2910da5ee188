/*
 * Tests the SMTP client against ScriptedSmtpServer on loopback: the exact wire format of a sent
 * message, address parsing, greeting rules, limits against servers that stall or misbehave, and
 * guards on authentication. Each test starts a server whose script runs in its own thread, drives
 * the client through SmtpOpenPlain or SmtpConnect, SendMailMessage and SmtpQuit, then compares
 * Received, which joins the thread, with the expected lines. Timing checks compare wall time with
 * kFarBelowTheServersHold, a third of how long stalling servers hold the connection.
 */
#include "qivor/mail/base64.h"
#include "qivor/mail/mail_transaction.h"
#include "qivor/mail/report_message.h"
#include "qivor/mail/smtp_client.h"
#include "tests/qivor/mail/scripted_smtp_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qivor {
namespace {

using namespace std::chrono_literals;
using test::ScriptedSmtpServer;
using test::ServerPeer;
using Lines = std::vector<std::string>;

// Connect and reply limit for cases that expect a quick answer or a quick failure.
constexpr auto kShortLimit = 300ms;
// Hostile servers below hold the connection far longer than any limit the client is
// given, so a bound between the two tells "gave up in time" from "waited for the
// server" with a wide margin, even on a loaded machine under sanitizers.
constexpr auto kServersHold = 30s;
constexpr auto kFarBelowTheServersHold = 10s;

// Default options with only the reply limit changed.
SmtpOptions ShortLimit(std::chrono::milliseconds limit = kShortLimit) {
    SmtpOptions options;
    options.replyLimit = limit;
    return options;
}

// A fixed Date and Message-ID make the message bytes the same on every run.
const MailStamp kStamp{"Tue, 26 Mar 2024 09:05:00 +0900",
                       "<20240326090500.00000000000000ff@example.com>"};

bool Contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A file in the temporary folder whose name includes the process id, so parallel test runs do not
// share it; the destructor removes it.
class TempFile {
  public:
    TempFile(const std::string& name, const std::string& bytes)
        : m_path(std::filesystem::temp_directory_path() /
                 ("qivor-mail-" + std::to_string(::getpid()) + "-" + name)) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before any test reads it.
        std::ofstream(m_path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::filesystem::remove(m_path); }
    std::string Path() const { return m_path.string(); }

  private:
    std::filesystem::path m_path;
};

TEST(SmtpDialogueTest, PlainDialogueSendsExactlyTheWireFormat) {
    ScriptedSmtpServer server(ScriptedSmtpServer::Answering());
    // 58 bytes give one full Base64 line for 57 bytes, 76 characters, and a last line "QQ==" for
    // the one byte left.
    const TempFile attachment("wire.csv", std::string(58, 'A'));
    {
        // The inner scope ends the client before Received, which waits until the script has seen
        // QUIT.
        SmtpSocketPtr socket = SmtpOpenPlain("127.0.0.1", server.Port(), ShortLimit());
        ASSERT_TRUE(socket);
        // In the expected lines the CR LF between the recipients is gone from the To header, and
        // MAIL FROM carries only the address inside the angle brackets.
        EXPECT_TRUE(SendMailMessage(*socket, "QIVOR <qivor@example.com>",
                                    "<a@example.com>\r\n<b@example.com>", "[QIVOR]Report",
                                    ".hidden\r\nsecond", {attachment.Path()}, kStamp));
        SmtpQuit(std::move(socket));
    }
    const std::string name = AttachmentName(attachment.Path());
    // The server strips CR LF, so an empty string stands for a blank line. "..hidden" shows that a
    // body line starting with '.' gets a second dot so it cannot be taken for the end of the data.
    // Each part starts with "--" and the boundary; the last boundary also ends in "--".
    const Lines expected = {
        "HELO 127.0.0.1",
        "MAIL FROM: qivor@example.com",
        "RCPT TO: a@example.com",
        "RCPT TO: b@example.com",
        "DATA",
        "From: QIVOR <qivor@example.com>",
        "To: <a@example.com><b@example.com>",
        "Subject: [QIVOR]Report",
        "Date: Tue, 26 Mar 2024 09:05:00 +0900",
        "Message-ID: <20240326090500.00000000000000ff@example.com>",
        "MIME-Version: 1.0",
        "Content-Type: multipart/mixed;",
        "\tboundary=\"----- bexil boundary -----\"",
        "",
        "This is a multi-part message in MIME format.",
        "",
        "------- bexil boundary -----",
        "Content-Type: text/plain;",
        "\tcharset=\"iso-2022-jp\"",
        "Content-Transfer-Encoding: 7bit",
        "X-Mailer: bexil library",
        "",
        "..hidden",
        "second",
        "",
        "------- bexil boundary -----",
        "Content-Type: application/octet-stream;",
        "\tname=\"" + name + "\"",
        "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment;",
        "\tfilename=\"" + name + "\"",
        "",
        Base64Encode(std::string(57, 'A')),
        "QQ==",
        "",
        "------- bexil boundary -------",
        ".",
        "QUIT",
    };
    EXPECT_EQ(server.Received(), expected);
}

TEST(SmtpDialogueTest, WithoutAttachmentsTheMailIsPlainTextAndMissingFilesAreLeftOut) {
    ScriptedSmtpServer server(ScriptedSmtpServer::Answering());
    {
        SmtpSocketPtr socket = SmtpOpenPlain("127.0.0.1", server.Port(), ShortLimit());
        ASSERT_TRUE(socket);
        // ";;" makes no empty RCPT, but the To header keeps the text as given; without attachments
        // no MIME-Version or multipart header is sent.
        EXPECT_TRUE(SendMailMessage(*socket, "a@example.com", "x@example.com;;y@example.com", "s",
                                    "Report File.", {}, kStamp));
        SmtpQuit(std::move(socket));
    }
    EXPECT_EQ(server.Received(),
              (Lines{"HELO 127.0.0.1", "MAIL FROM: a@example.com", "RCPT TO: x@example.com",
                     "RCPT TO: y@example.com", "DATA", "From: a@example.com",
                     "To: x@example.com;;y@example.com", "Subject: s", "Date: " + kStamp.Date,
                     "Message-ID: " + kStamp.MessageId, "Content-Type: text/plain;",
                     "\tcharset=\"iso-2022-jp\"", "Content-Transfer-Encoding: 7bit",
                     "X-Mailer: bexil library", "", "Report File.", ".", "QUIT"}));
}

// An attachment path is one file, commas and all; a path that is no readable
// file fails the message: the final "." is never sent, so the server drops it.
TEST(SmtpDialogueTest, EachAttachmentIsOneWholeFileOrTheMessageIsDropped) {
    // A comma and a dot in the folder name check that the path is used whole and not split.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("save,2F." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string list = (folder / "QIVOR_20240325140500.csv").string();
    // 100 bytes give Base64 lines for 57 and 43 bytes, checked below.
    std::ofstream(list, std::ios::binary) << std::string(100, 'L');
    struct Case {
        const char* name;
        Lines paths;
        bool accepted;
    };
    const Case cases[] = {
        {"a folder with a comma", {list}, true},
        {"a missing file", {"/nonexistent/list.csv"}, false},
        {"a folder", {folder.string()}, false},
        {"a good file, then a missing one", {list, list + ".gone"}, false},
    };
    for (const Case& c : cases) {
        ScriptedSmtpServer server(ScriptedSmtpServer::Answering());
        {
            SmtpSocketPtr socket = SmtpOpenPlain("127.0.0.1", server.Port(), ShortLimit());
            ASSERT_TRUE(socket);
            EXPECT_EQ(SendMailMessage(*socket, "a@x", "b@x", "s", "", c.paths, kStamp), c.accepted)
                << c.name;
            SmtpQuit(std::move(socket));
        }
        const Lines received = server.Received();
        // The final "." is on the wire exactly when the message was accepted.
        EXPECT_EQ(Contains(received, "."), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_TRUE(Contains(received, "\tfilename=\"QIVOR_20240325140500.csv\"")) << c.name;
            EXPECT_TRUE(Contains(received, Base64Encode(std::string(57, 'L')))) << c.name;
            EXPECT_TRUE(Contains(received, Base64Encode(std::string(43, 'L')))) << c.name;
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(AddressRulesTest, SenderAndRecipients) {
    // The address is the text inside '<', with or without the closing '>', or the whole text when
    // there is no '<'.
    EXPECT_EQ(SenderAddress("QIVOR Report <qivor@example.com>"), "qivor@example.com");
    EXPECT_EQ(SenderAddress("<open@example.com"), "open@example.com");
    EXPECT_EQ(SenderAddress("plain@example.com"), "plain@example.com");

    struct Case {
        std::string text;
        bool ok;
        Lines addresses;
    };
    // Separators are ';', ',' or adjoining brackets, and empty entries are skipped; an empty
    // bracket pair or nothing but separators fails.
    const Case cases[] = {
        {"<a@x><b@x>", true, {"a@x", "b@x"}},
        {"A <a@x>, B <b@x", true, {"a@x", "b@x"}},
        {"a@x;b@x;", true, {"a@x", "b@x"}},
        {"a@x", true, {"a@x"}},
        {"<a@x><>", false, {}},
        {";;", false, {}},
    };
    for (const auto& c : cases) {
        Lines addresses;
        EXPECT_EQ(RecipientAddresses(c.text, addresses), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(addresses, c.addresses) << c.text;
        }
    }
    // Tab, CR and LF are removed while 0x7F stays.
    EXPECT_EQ(RemoveControlCharacters("a\tb\r\nc\x7F"), "abc\x7F");
}

TEST(AddressRulesTest, RecipientFieldLinesBecomeOneSettingAndComeBack) {
    struct Case {
        std::string lines;   // as the field holds them
        std::string setting; // as the settings file keeps it
        Lines addresses;     // as the client sends them
        std::string shown;   // when the field is filled again
    };
    // Lines are trimmed, empty ones dropped and the rest joined with ';'; a lone LF also
    // separates. Going back, ';' becomes CR LF. A display name in non-ASCII bytes passes through
    // unchanged.
    const Case cases[] = {
        {"admin@example.jp\r\nsoumu@example.jp",
         "admin@example.jp;soumu@example.jp",
         {"admin@example.jp", "soumu@example.jp"},
         "admin@example.jp\r\nsoumu@example.jp"},
        {" a@x \r\n\r\n\tb@x\r\n", "a@x;b@x", {"a@x", "b@x"}, "a@x\r\nb@x"},
        {"\x91\x8D\x96\xB1 <a@x>\nB <b@x>",
         "\x91\x8D\x96\xB1 <a@x>;B <b@x>",
         {"a@x", "b@x"},
         "\x91\x8D\x96\xB1 <a@x>\r\nB <b@x>"},
        {"a@x", "a@x", {"a@x"}, "a@x"},
        {"\r\n \r\n", "", {}, ""},
    };
    for (const Case& c : cases) {
        const std::string setting = RecipientsFromLines(c.lines);
        EXPECT_EQ(setting, c.setting);
        Lines addresses;
        if (!setting.empty()) { // an empty one is refused by the dialog's mail check
            EXPECT_TRUE(RecipientAddresses(setting, addresses)) << setting;
            EXPECT_EQ(addresses, c.addresses) << setting;
        }
        EXPECT_EQ(RecipientLines(setting), c.shown);
    }
    // A setting written by hand with blanks after the semicolons.
    EXPECT_EQ(RecipientLines("a@x; b@x;"), "a@x\r\nb@x");
}

TEST(SmtpFaultTest, GreetingOtherThan220Fails) {
    ScriptedSmtpServer server(ScriptedSmtpServer::Answering({}, "554 no service\r\n"));
    // The 554 greeting fails the open, and the client sends no line at all.
    EXPECT_FALSE(SmtpOpenPlain("127.0.0.1", server.Port(), ShortLimit()));
    EXPECT_EQ(server.Received(), Lines{});
}

// A server whose queue of waiting connections is full drops further connection
// requests unanswered; connecting gives up after the reply limit.
TEST(SmtpFaultTest, ServerThatSwallowsTheConnectionIsGivenUpInTime) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a backlog of 0, the three unaccepted connections below fill the queue.
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Connections nobody accepts fill the queue.
    std::vector<int> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        connect(waiting.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }

    const auto start = std::chrono::steady_clock::now();
    // The fourth connection gets no answer, so only the client's own limit can end the attempt.
    EXPECT_FALSE(SmtpConnect("127.0.0.1", ntohs(address.sin_port), kShortLimit));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kFarBelowTheServersHold);
    for (int fd : waiting)
        close(fd);
    close(listener);
}

// Port 110 takes a "+OK" greeting on its own, and reads a second reply after
// any other first one; every other port wants "220" at once.
TEST(SmtpConnectTest, GreetingRulesDependOnThePort) {
    struct Case {
        int port;
        const char* greeting;
        bool accepted;
    };
    // Only port 110 accepts "+OK", and only 110 reads a second reply after a first that is not
    // 220; port 587 refuses "+OK" even with a 220 behind it.
    const Case cases[] = {
        {25, "220 ready\r\n", true},
        {25, "+OK ready\r\n", false},
        {110, "+OK ready\r\n", true},
        {110, "220 ready\r\n", true},
        {110, "-ERR busy\r\n220 ready\r\n", true},
        {110, "-ERR busy\r\n554 no service\r\n", false},
        {587, "+OK ready\r\n220 ready\r\n", false},
    };
    for (const Case& c : cases) {
        // The server sends the greeting and then holds the connection until the client closes.
        ScriptedSmtpServer server([&c](ServerPeer& peer, Lines&) {
            peer.Send(c.greeting);
            peer.WaitForClose(2s);
        });
        std::unique_ptr<SmtpSocket> socket =
            OpenTcpConnection("127.0.0.1", server.Port(), kShortLimit);
        ASSERT_TRUE(socket);
        // The port passed here chooses the rules, whatever port the socket is really connected to.
        EXPECT_EQ(SmtpReadGreeting(*socket, c.port), c.accepted) << c.port << " " << c.greeting;
        socket.reset();
    }
    // A silent server on port 110 is not waited for twice.
    // With a 4 s limit, waiting twice would take 8 s.
    ScriptedSmtpServer silent([](ServerPeer& peer, Lines&) { peer.WaitForClose(kServersHold); });
    // A 4 s limit against a server that stays silent.
    std::unique_ptr<SmtpSocket> socket = OpenTcpConnection("127.0.0.1", silent.Port(), 4s);
    ASSERT_TRUE(socket);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SmtpReadGreeting(*socket, 110));
    // Under 7 s shows the 4 s limit was applied once, since two waits would take at least 8 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 7s);
}

TEST(SmtpFaultTest, RejectedSecondRecipientFailsAndQuitIsStillSent) {
    ScriptedSmtpServer server(
        ScriptedSmtpServer::Answering({{"RCPT TO: b@", "550 no such user\r\n"}}));
    SmtpSocketPtr socket = SmtpOpenPlain("127.0.0.1", server.Port(), ShortLimit());
    ASSERT_TRUE(socket);
    // The rejection of b stops the envelope: c@x is never sent and neither is DATA, yet QUIT still
    // follows.
    EXPECT_FALSE(SendMailMessage(*socket, "s@x", "a@x;b@x;c@x", "s", "b", {}, kStamp));
    SmtpQuit(std::move(socket));
    const Lines received = server.Received();
    EXPECT_FALSE(Contains(received, "RCPT TO: c@x"));
    EXPECT_FALSE(Contains(received, "DATA"));
    EXPECT_EQ(received.back(), "QUIT");
}

TEST(SmtpFaultTest, SilentServerFailsWithinTheReplyLimit) {
    ScriptedSmtpServer server([](ServerPeer& peer, Lines&) { peer.WaitForClose(kServersHold); });
    const auto start = std::chrono::steady_clock::now();
    // The server never greets, so the open must fail after the 300 ms reply limit.
    EXPECT_FALSE(SmtpOpenPlain("127.0.0.1", server.Port(), ShortLimit()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kFarBelowTheServersHold);
}

TEST(SmtpFaultTest, ReplySplitAcrossSegmentsIsReadWhole) {
    ScriptedSmtpServer server([](ServerPeer& peer, Lines& received) {
        // The greeting and the multi-line EHLO reply arrive in pieces 50 ms apart; the client must
        // join them before judging.
        peer.Send("22");
        std::this_thread::sleep_for(50ms);
        peer.Send("0 ready\r\n");
        received.push_back(peer.ReadLine().value_or("?"));
        peer.Send("250-first line\r\n");
        std::this_thread::sleep_for(50ms);
        peer.Send("250-STARTTLS\r\n250 AUTH LOGIN\r\n");
        received.push_back(peer.ReadLine().value_or("?"));
        peer.Send("221 bye\r\n");
    });
    SmtpSocketPtr socket = SmtpConnect("127.0.0.1", server.Port(), 2s);
    ASSERT_TRUE(socket);
    std::string reply;
    EXPECT_TRUE(SmtpCommand(*socket, "EHLO HOST", "250", reply));
    // The reply's lines are returned joined with LF, CRs removed, up to and including the line
    // with a space after the code.
    EXPECT_EQ(reply, "250-first line\n250-STARTTLS\n250 AUTH LOGIN\n");
    // The extension is found on a continuation line, not only on the last line.
    EXPECT_TRUE(ReplyOffersExtension(reply, "STARTTLS"));
    // The next reply is judged on its own, not on the rest of the EHLO reply.
    EXPECT_TRUE(SmtpCommand(*socket, "QUIT", "221"));
    EXPECT_EQ(server.Received(), (Lines{"EHLO HOST", "QUIT"}));
}

TEST(SmtpFaultTest, ConnectionClosedMidDialogueFails) {
    ScriptedSmtpServer server([](ServerPeer& peer, Lines& received) {
        peer.Send("220 ready\r\n");
        received.push_back(peer.ReadLine().value_or("?"));
        peer.Send("250 hello\r\n");
        received.push_back(peer.ReadLine().value_or("?"));
        peer.Close();
    });
    // The close is noticed at once, not after the reply limit.
    SmtpSocketPtr socket = SmtpOpenPlain("127.0.0.1", server.Port(), ShortLimit(kServersHold));
    ASSERT_TRUE(socket);
    // The reply limit is the 30 s hold, so finishing well under 10 s shows the close was seen as
    // end of stream rather than waited out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendMailMessage(*socket, "s@x", "a@x", "s", "b", {}, kStamp));
    SmtpQuit(std::move(socket));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kFarBelowTheServersHold);
    // After the close nothing more reaches the server, QUIT included.
    EXPECT_EQ(server.Received(), (Lines{"HELO 127.0.0.1", "MAIL FROM: s@x"}));
}

TEST(SmtpFaultTest, ServerThatStopsReadingDoesNotHoldTheClient) {
    // 8 MiB (8 << 20 bytes) to send, to a server that stops reading after the 354 reply.
    const TempFile attachment("stall.csv", std::string(8 << 20, 'x'));
    std::atomic<bool> released{false};
    ScriptedSmtpServer server([&released](ServerPeer& peer, Lines&) {
        peer.Send("220 ready\r\n");
        for (const char* reply :
             {"250 hello\r\n", "250 sender\r\n", "250 rcpt\r\n", "354 go\r\n"}) {
            if (!peer.ReadLine())
                return;
            peer.Send(reply);
        }
        // Takes no more bytes until the test is over.
        const auto end = std::chrono::steady_clock::now() + kServersHold;
        // released lets the server thread end as soon as the test is done, so joining it does not
        // wait for the whole hold.
        while (!released && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
    });
    SmtpSocketPtr socket = SmtpOpenPlain("127.0.0.1", server.Port(), ShortLimit());
    ASSERT_TRUE(socket);
    const auto start = std::chrono::steady_clock::now();
    // The send must fail within the reply limit rather than wait for the server to read again.
    EXPECT_FALSE(SendMailMessage(*socket, "s@x", "a@x", "s", "b", {attachment.Path()}, kStamp));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kFarBelowTheServersHold);
    released = true;
    socket.reset();
}

// Hostile greetings: none may crash the client or hold it past the reply limit.
TEST(SmtpFaultTest, BadServerOutputIsRejectedInTime) {
    struct Case {
        const char* name;
        std::function<void(ServerPeer&)> talk;
        bool accepted;
    };
    // Garbage and a closed connection are refused; an endless line and an endless run of
    // continuation lines must be given up in time, not read forever.
    const Case cases[] = {
        {"garbage", [](ServerPeer& p) { p.Send(std::string("\xFF\x01garbage\n", 10)); }, false},
        {"NUL bytes are dropped",
         [](ServerPeer& p) {
             // Length 9 keeps the NUL; once it is dropped the greeting reads "220 ok" and is
             // accepted.
             p.Send(std::string("2\0"
                                "20 ok\r\n",
                                9));
         },
         true},
        {"endless line",
         [](ServerPeer& p) {
             const auto end = std::chrono::steady_clock::now() + kServersHold;
             // Each loop ends when Send fails because the client closed, or when the hold runs
             // out.
             while (std::chrono::steady_clock::now() < end && p.Send(std::string(4096, 'x'))) {
             }
         },
         false},
        {"endless continuation",
         [](ServerPeer& p) {
             const auto end = std::chrono::steady_clock::now() + kServersHold;
             while (std::chrono::steady_clock::now() < end && p.Send("220-more\r\n")) {
             }
         },
         false},
        {"closed at once", [](ServerPeer& p) { p.Close(); }, false},
    };
    for (const auto& c : cases) {
        ScriptedSmtpServer server([&c](ServerPeer& peer, Lines&) {
            c.talk(peer);
            // After talking the server holds the connection, so only the client's limit ends a
            // refused attempt.
            peer.WaitForClose(kServersHold);
        });
        const auto start = std::chrono::steady_clock::now();
        SmtpSocketPtr socket = SmtpConnect("127.0.0.1", server.Port(), kShortLimit);
        // Acceptance and the time taken are both checked for each case.
        EXPECT_EQ(socket != nullptr, c.accepted) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, kFarBelowTheServersHold) << c.name;
        socket.reset();
    }
}

TEST(SmtpAuthTest, NoCredentialsCrossWithoutStartTls) {
    ScriptedSmtpServer server(ScriptedSmtpServer::Answering());
    SmtpOptions options = ShortLimit();
    options.submissionPort = server.Port();
    // The answering script's EHLO reply offers no STARTTLS and plain authentication is not
    // allowed, so the open fails and the test expects nothing after EHLO reaches the server.
    EXPECT_FALSE(SmtpOpenAuth("127.0.0.1", server.Port(), "user", "secret", options));
    const Lines received = server.Received();
    EXPECT_EQ(received, Lines{"EHLO HOST"});
}

TEST(SmtpAuthTest, PlainAuthWhenAllowedFollowsTheExchange) {
    const std::string user = Base64Encode("user");
    const std::string password = Base64Encode("secret");
    // Overrides keyed by the Base64 user name and password answer each step of AUTH LOGIN: a
    // second 334 prompt, then 235.
    ScriptedSmtpServer server(ScriptedSmtpServer::Answering(
        {{user, "334 UGFzc3dvcmQ6\r\n"}, {password, "235 accepted\r\n"}}));
    SmtpOptions options = ShortLimit();
    options.allowPlainAuth = true;
    SmtpSocketPtr socket = SmtpOpenAuth("127.0.0.1", server.Port(), "user", "secret", options);
    EXPECT_TRUE(socket);
    SmtpQuit(std::move(socket));
    // The exchange is EHLO, AUTH LOGIN, the encoded user name, the encoded password and, after
    // SmtpQuit, QUIT.
    EXPECT_EQ(server.Received(), (Lines{"EHLO HOST", "AUTH LOGIN", user, password, "QUIT"}));
}

TEST(SmtpAuthTest, OverlongCredentialsAreRefusedBeforeConnecting) {
    ScriptedSmtpServer server(ScriptedSmtpServer::Answering(), 300ms);
    SmtpOptions options = ShortLimit();
    options.allowPlainAuth = true;
    // A 73-character user name or password fails the open, and no line reaches the server.
    EXPECT_FALSE(SmtpOpenAuth("127.0.0.1", server.Port(), std::string(73, 'u'), "p", options));
    EXPECT_FALSE(SmtpOpenAuth("127.0.0.1", server.Port(), "u", std::string(73, 'p'), options));
    EXPECT_EQ(server.Received(), Lines{});
}

TEST(SmtpConnectTest, HostNameResolvesAndClosedPortFails) {
    {
        ScriptedSmtpServer server(ScriptedSmtpServer::Answering());
        // A host name is resolved, not only a numeric address.
        SmtpSocketPtr socket = SmtpConnect("localhost", server.Port(), kShortLimit);
        EXPECT_TRUE(socket);
        SmtpQuit(std::move(socket));
    }
    // An empty host name fails.
    EXPECT_FALSE(SmtpConnect("", 25, kShortLimit));
    // A port that was just free on loopback.
    int port;
    {
        // The probe server accepts for only 1 ms and closes its listening socket when destroyed,
        // leaving a port that was just in use.
        ScriptedSmtpServer probe([](ServerPeer&, Lines&) {}, 1ms);
        port = probe.Port();
    }
    // Connecting to that port now fails.
    EXPECT_FALSE(SmtpConnect("127.0.0.1", port, kShortLimit));
}

} // namespace
} // namespace qivor
