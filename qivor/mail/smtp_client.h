#pragma once

#include "qivor/mail/smtp_socket.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace qivor {

inline constexpr std::chrono::milliseconds kDefaultReplyLimit{5000};
inline constexpr int kSubmissionPort = 587;
// Room for one reply text, its terminating NUL not counted.
inline constexpr std::size_t kReplyCapacity = 1413;
// Longest command or content line without its CR LF (RFC 5321).
inline constexpr std::size_t kMaxLineLength = 998;

using SmtpSocketPtr = std::unique_ptr<SmtpSocket>;

struct SmtpOptions {
    std::chrono::milliseconds replyLimit = kDefaultReplyLimit;
    // The port that gets EHLO and AUTH LOGIN instead of HELO.
    int submissionPort = kSubmissionPort;
    // Send AUTH LOGIN over a connection without TLS when the server offers no STARTTLS.
    bool allowPlainAuth = false;
};

// Reads one whole reply: up to its line end, and for a "250-" style multi-line
// reply up to its last line, all within the socket's reply limit. NUL and CR
// are dropped, at most kReplyCapacity characters are kept. True when the reply
// arrived whole and begins with expected.
bool SmtpReadReply(SmtpSocket& socket, std::string& reply, std::string_view expected);

// Sends line with CR LF and reads the reply; true when it begins with expected.
bool SmtpCommand(SmtpSocket& socket, std::string_view line, std::string_view expected);
bool SmtpCommand(SmtpSocket& socket, std::string_view line, std::string_view expected,
                 std::string& reply);
// The same with the line made from a format holding one "%s".
bool SmtpCommand(SmtpSocket& socket, std::string_view format, std::string_view argument,
                 std::string_view expected);

// One content line with CR LF, a leading "." doubled; no reply is read.
bool SmtpSendLine(SmtpSocket& socket, std::string_view text);
bool SmtpSendLine(SmtpSocket& socket, std::string_view format, std::string_view argument);

// Reads and checks the greeting of a server reached on port: a reply beginning
// with "220". On port 110 a first reply beginning with "+OK" is taken as well,
// and after any other first reply one more is read that must begin with "220".
bool SmtpReadGreeting(SmtpSocket& socket, int port);

// Resolves and connects, then checks the greeting (SmtpReadGreeting).
SmtpSocketPtr SmtpConnect(const std::string& host, int port, std::chrono::milliseconds replyLimit);

// Connect and "HELO" with the server name as configured.
SmtpSocketPtr SmtpOpenPlain(const std::string& server, int port, const SmtpOptions& options);

// Connect, "EHLO HOST", STARTTLS with a second "EHLO HOST" when the server
// offers it, then AUTH LOGIN. Without STARTTLS no credentials are sent unless
// options.allowPlainAuth. User name and password longer than kMaxCredentialLength
// are refused before connecting.
inline constexpr std::size_t kMaxCredentialLength = 72;
SmtpSocketPtr SmtpOpenAuth(const std::string& server, int port, const std::string& user,
                           const std::string& password, const SmtpOptions& options);

// "QUIT", its reply read and ignored, then the connection is closed.
void SmtpQuit(SmtpSocketPtr socket);

// True when a line of an EHLO reply names the extension keyword.
bool ReplyOffersExtension(std::string_view reply, std::string_view keyword);

// The line made from a format holding one "%s".
std::string FormatLine(std::string_view format, std::string_view argument);

} // namespace qivor
