/*
 * Provides the SMTP command layer on top of SmtpSocket: lines are framed with CR LF and queued
 * through Send, and replies are read by ReplyAssembler. ReplyAssembler finds a reply's end by a
 * line that lacks '-' in its fourth column. Bytes that arrive after a reply ends are kept in the
 * socket's Pending buffer and fed first into the next read, so replies stay aligned with commands.
 * SmtpConnect checks the greeting, SmtpOpenPlain adds HELO, and SmtpOpenAuth adds EHLO, optional
 * STARTTLS and AUTH LOGIN. SmtpQuit ends a session and frees the socket.
 */
#include "qivor/mail/smtp_client.h"

#include "qivor/mail/base64.h"

#include <cctype>

#include "qivor/model/fixed_text.h"

namespace qivor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReceiveBlock = 1414;
// The port whose server may greet with a "+OK" line.
constexpr int kPopPort = 110;

bool BeginsWith(std::string_view text, std::string_view prefix) {
    // substr clamps at the text's end, so a text shorter than the prefix compares unequal rather
    // than throwing.
    return text.substr(0, prefix.size()) == prefix;
}

// Follows the lines of one reply as bytes come in.
class ReplyAssembler {
  public:
    // The reply string is borrowed and cleared here, so nothing from an earlier reply remains; the
    // assembler must not outlive it.
    explicit ReplyAssembler(std::string& reply) : m_reply(reply) { m_reply.clear(); }

    // Takes bytes until the reply is complete; gives how many were used.
    std::size_t Take(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            // NUL and CR are skipped before both storing and line counting, so CR LF and bare LF
            // endings are treated the same.
            if (c == '\0' || c == '\r')
                continue;
            // Characters past the capacity are dropped but still counted, so an overlong reply is
            // cut short yet its end is still found.
            if (m_reply.size() < kReplyCapacity)
                m_reply.push_back(c);
            if (c != '\n') {
                // Only the first four characters of a line matter, the code and its separator; for
                // "250-SIZE", m_lineStart[3] is '-'.
                if (m_lineLength < 4)
                    m_lineStart[m_lineLength] = c;
                ++m_lineLength;
                continue;
            }
            // A line "ddd-text" announces another; any other line ends the reply.
            if (m_lineLength < 4 || m_lineStart[3] != '-') {
                m_complete = true;
                // Counts up to and including the newline, so the caller can keep the remaining
                // bytes for the next reply.
                return i + 1;
            }
            // Starts the next line of a multi-line reply; m_lineStart is overwritten as that
            // line's first characters arrive.
            m_lineLength = 0;
        }
        // Every byte was consumed without ending the reply; the line state carries over to the
        // next call.
        return size;
    }

    bool Complete() const { return m_complete; }

  private:
    std::string& m_reply;
    char m_lineStart[4] = {};
    std::size_t m_lineLength = 0;
    bool m_complete = false;
};

} // namespace

std::string FormatLine(std::string_view format, std::string_view argument) {
    std::string line(format);
    // Only the first "%s" is replaced; a format without one is returned unchanged and the argument
    // is dropped.
    const std::size_t at = line.find("%s");
    if (at != std::string::npos)
        line.replace(at, 2, argument);
    return line;
}

namespace {

// Reads one reply whole; false when it did not arrive whole within the reply limit.
bool ReadWholeReply(SmtpSocket& socket, std::string& reply) {
    ReplyAssembler assembler(reply);
    std::string& pending = socket.Pending();
    if (!pending.empty()) {
        // Bytes left over from a previous read may already hold this whole reply, in which case no
        // Receive happens.
        const std::size_t used = assembler.Take(pending.data(), pending.size());
        pending.erase(0, used);
    }
    // The deadline covers the whole reply, not each read, so a slow trickle of bytes cannot
    // stretch it.
    const auto deadline = Clock::now() + socket.ReplyLimit();
    char block[kReceiveBlock];
    while (!assembler.Complete()) {
        // A peer that keeps talking without ending its reply is cut off too.
        if (Clock::now() >= deadline)
            return false;
        const long n = socket.Receive(block, sizeof block, deadline);
        if (n <= 0)
            return false;
        const std::size_t used = assembler.Take(block, static_cast<std::size_t>(n));
        // Bytes after the reply's final newline are saved in the socket's pending buffer for the
        // next call.
        pending.append(block + used, static_cast<std::size_t>(n) - used);
    }
    return true;
}

} // namespace

bool SmtpReadReply(SmtpSocket& socket, std::string& reply, std::string_view expected) {
    // The reply is read in full before its prefix is checked, so a wrong reply still leaves the
    // stream aligned.
    return ReadWholeReply(socket, reply) && BeginsWith(reply, expected);
}

bool SmtpCommand(SmtpSocket& socket, std::string_view line, std::string_view expected,
                 std::string& reply) {
    std::string out(line);
    out += "\r\n";
    if (!socket.Send(out))
        return false;
    return SmtpReadReply(socket, reply, expected);
}

bool SmtpCommand(SmtpSocket& socket, std::string_view line, std::string_view expected) {
    std::string reply;
    return SmtpCommand(socket, line, expected, reply);
}

bool SmtpCommand(SmtpSocket& socket, std::string_view format, std::string_view argument,
                 std::string_view expected) {
    return SmtpCommand(socket, FormatLine(format, argument), expected);
}

bool SmtpSendLine(SmtpSocket& socket, std::string_view text) {
    std::string out;
    out.reserve(text.size() + 3);
    // A content line starting with '.' gets an extra '.', so a line of just "." inside the message
    // is not taken as the end of data.
    if (BeginsWith(text, "."))
        out.push_back('.');
    out.append(text);
    out += "\r\n";
    // Send only queues; the bytes go out on a flush, which at the latest happens before the next
    // reply is read.
    return socket.Send(out);
}

bool SmtpSendLine(SmtpSocket& socket, std::string_view format, std::string_view argument) {
    return SmtpSendLine(socket, FormatLine(format, argument));
}

bool SmtpReadGreeting(SmtpSocket& socket, int port) {
    std::string reply;
    // A server that stays silent or never ends its line gets no second wait.
    if (!ReadWholeReply(socket, reply))
        return false;
    if (BeginsWith(reply, "220"))
        return true;
    if (port != kPopPort)
        return false;
    if (BeginsWith(reply, "+OK"))
        return true;
    // The second read starts from the socket's pending bytes, so a 220 that arrived together with
    // the first reply is found without waiting.
    return SmtpReadReply(socket, reply, "220");
}

SmtpSocketPtr SmtpConnect(const std::string& host, int port, std::chrono::milliseconds replyLimit) {
    SmtpSocketPtr socket = OpenTcpConnection(host, port, replyLimit);
    if (!socket || !SmtpReadGreeting(*socket, port))
        return nullptr;
    return socket;
}

SmtpSocketPtr SmtpOpenPlain(const std::string& server, int port, const SmtpOptions& options) {
    SmtpSocketPtr socket = SmtpConnect(server, port, options.replyLimit);
    if (!socket || !SmtpCommand(*socket, "HELO %s", server, "250"))
        return nullptr;
    return socket;
}

bool ReplyOffersExtension(std::string_view reply, std::string_view keyword) {
    while (!reply.empty()) {
        const std::size_t end = reply.find('\n');
        std::string_view line = reply.substr(0, end);
        reply = end == std::string_view::npos ? std::string_view() : reply.substr(end + 1);
        // Lines shorter than four characters carry no keyword; the empty piece after a final
        // newline also lands here.
        if (line.size() < 4)
            continue;
        // Drops the code and separator and cuts at the first space. "250-STARTTLS" becomes
        // "STARTTLS", and "250 AUTH LOGIN PLAIN" becomes "AUTH".
        line.remove_prefix(4);
        line = line.substr(0, line.find(' '));
        if (EqualsIgnoringCase(line, keyword))
            return true;
    }
    return false;
}

SmtpSocketPtr SmtpOpenAuth(const std::string& server, int port, const std::string& user,
                           const std::string& password, const SmtpOptions& options) {
    if (user.size() > kMaxCredentialLength || password.size() > kMaxCredentialLength)
        return nullptr;
    SmtpSocketPtr socket = SmtpConnect(server, port, options.replyLimit);
    if (!socket)
        return nullptr;
    std::string reply;
    if (!SmtpCommand(*socket, "EHLO HOST", "250", reply))
        return nullptr;
    if (ReplyOffersExtension(reply, "STARTTLS")) {
        // After the handshake the extension list from before TLS no longer counts, so EHLO is
        // repeated over the encrypted connection.
        if (!SmtpCommand(*socket, "STARTTLS", "220") || !socket->StartTls(server) ||
            !SmtpCommand(*socket, "EHLO HOST", "250"))
            return nullptr;
    } else if (!options.allowPlainAuth) {
        return nullptr;
    }
    // User name and password each go as one base64 line. Each answer must begin with the fixed 334
    // prefix given here, and the password step must get 235.
    if (!SmtpCommand(*socket, "AUTH LOGIN", "334 VXN") ||
        !SmtpCommand(*socket, Base64Encode(user), "334 UGF") ||
        !SmtpCommand(*socket, Base64Encode(password), "235"))
        return nullptr;
    return socket;
}

void SmtpQuit(SmtpSocketPtr socket) {
    if (!socket)
        return;
    // QUIT goes out through the flush inside the reply read, and the result is ignored. The socket
    // is destroyed when the parameter leaves scope, which shuts TLS down and closes the
    // descriptor.
    SmtpCommand(*socket, "QUIT", "221");
}

} // namespace qivor
