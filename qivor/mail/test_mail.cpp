/*
 * Runs a test mail session step by step so the user can see where a mail setup fails. First the
 * inputs are checked. Then a connection is opened, authenticated on the submission port and plain
 * with HELO on any other port. MAIL FROM, each RCPT TO, DATA, the content and the final "." are
 * then sent in turn. Each failing step becomes a TestMailResult whose message names the step or
 * address, with the server's last reply shown in printable form.
 */
#include "qivor/mail/test_mail.h"

#include <cstdlib>
#include <random>

#include "qivor/mail/mail_transaction.h"
#include "qivor/mail/report_message.h"
#include "qivor/mail/smtp_client.h"
#include "qivor/model/text_encoding.h"

namespace qivor {

namespace {

// "QIVOR テストメール" and its body, in Shift-JIS as the composer takes them.
constexpr std::string_view kTestSubject = "QIVOR テストメール";
constexpr std::string_view kTestBody =
    "QIVOR の繰り返し取得設定から送ったテストメールです。\n"
    "このメールが届いていれば、この設定でレポートを送信できます。\n";

constexpr std::size_t kShownReplyLength = 300;

// A server's reply as the user may read it: printable ASCII and line breaks,
// other bytes as "?", cut after kShownReplyLength characters.
std::string ShownReply(std::string_view reply) {
    std::string shown;
    for (char c : reply) {
        // Checked before each byte, so at most kShownReplyLength bytes are kept and "..." appears
        // only when more followed. A 301-byte reply shows 300 bytes and "...", while a 300-byte
        // reply shows all of them.
        if (shown.size() >= kShownReplyLength) {
            shown += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        // Control characters and bytes outside ASCII, including multibyte text, all become '?'.
        shown += c == '\n' || (byte >= 0x20 && byte < 0x7F) ? c : '?';
    }
    // Trailing line breaks are removed so the message does not end in blank lines.
    while (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    return shown;
}

TestMailResult Failed(std::string_view what, std::string_view reply) {
    TestMailResult result;
    result.message = std::string(what);
    // An empty reply means nothing was read; the message then says the server did not answer.
    if (!reply.empty())
        result.message += "\nサーバの応答: " + ShownReply(reply);
    else
        result.message += "\nサーバから応答がありませんでした。";
    return result;
}

std::string Where(const ReportMail& mail) {
    // The server name is held in Shift-JIS and converted to UTF-8 for the message.
    return Cp932ToUtf8(mail.MailServer) + " (ポート " + std::to_string(mail.Port) + ")";
}

} // namespace

TestMailResult SendTestMail(const ReportMail& mail, const LocalTime& date,
                            const SmtpOptions& options) {
    TestMailResult result;
    const std::string server = RemoveControlCharacters(mail.MailServer);
    const std::string sender = RemoveControlCharacters(mail.FromAdd);
    const std::string recipients = RemoveControlCharacters(mail.ToAdd);
    std::vector<std::string> to;
    if (server.empty()) {
        result.message = "サーバ名を入力してください。";
        return result;
    }
    // Checked here to give a readable message; OpenTcpConnection would still accept port 0.
    if (mail.Port < 1 || mail.Port > 65535) {
        result.message = "ポート番号は 1 から 65535 の数で入力してください。";
        return result;
    }
    const std::string from = SenderAddress(sender);
    if (from.empty()) {
        result.message = "差出人を入力してください。";
        return result;
    }
    if (!RecipientAddresses(recipients, to)) {
        result.message = "宛先を入力してください。";
        return result;
    }

    std::string reply;
    SmtpSocketPtr socket;
    if (mail.Port == options.submissionPort) {
        const char* user = std::getenv(kSmtpUserVariable);
        const char* password = std::getenv(kSmtpPasswordVariable);
        // The same condition as in send_report: an empty user name is refused, an empty password
        // is not.
        if (user == nullptr || password == nullptr || *user == '\0') {
            result.message = "ポート " + std::to_string(mail.Port) +
                             " では認証が要ります。利用者名とパスワードを環境変数 " +
                             kSmtpUserVariable + " と " + kSmtpPasswordVariable +
                             " で指定してください。";
            return result;
        }
        SmtpOptions auth = options;
        // The per-mail setting replaces the caller's allowPlainAuth, as in SendReport.
        auth.allowPlainAuth = mail.AllowPlainAuth;
        socket = SmtpOpenAuth(server, mail.Port, user, password, auth);
        if (!socket) {
            result.message = Where(mail) + " に接続できないか、認証が受け付けられませんでした。";
            return result;
        }
    } else {
        // The connect, greeting and HELO are done here rather than through SmtpOpenPlain, so the
        // failing step and the server's reply can be shown. The greeting must be 220 even on port
        // 110.
        socket = OpenTcpConnection(server, mail.Port, options.replyLimit);
        if (!socket) {
            result.message = Where(mail) + " に接続できません。\n" +
                             "サーバ名とポート番号、ネットワークを確認してください。";
            return result;
        }
        if (!SmtpReadReply(*socket, reply, "220"))
            return Failed(Where(mail) + " が接続を受け付けませんでした。", reply);
        if (!SmtpCommand(*socket, FormatLine("HELO %s", server), "250", reply)) {
            SmtpQuit(std::move(socket));
            return Failed("サーバが HELO を受け付けませんでした。", reply);
        }
    }

    // A refusal after the greeting ends the session politely.
    auto refused = [&socket](const std::string& what, std::string_view reply) {
        SmtpQuit(std::move(socket));
        return Failed(what, reply);
    };
    if (!SmtpCommand(*socket, FormatLine("MAIL FROM: %s", from), "250", reply))
        return refused("サーバが差出人 " + Cp932ToUtf8(from) + " を受け付けませんでした。", reply);
    for (const std::string& address : to) {
        // Each recipient is sent separately, and the first refusal ends the session naming that
        // address.
        if (!SmtpCommand(*socket, FormatLine("RCPT TO: %s", address), "250", reply))
            return refused("サーバが宛先 " + Cp932ToUtf8(address) + " を受け付けませんでした。",
                           reply);
    }
    if (!SmtpCommand(*socket, "DATA", "354", reply))
        return refused("サーバがメールの送信を受け付けませんでした。", reply);
    std::random_device source;
    const MailStamp stamp =
        MakeMailStamp(date, from, (static_cast<std::uint64_t>(source()) << 32) ^ source());
    // The headers get the cleaned sender and recipient text as entered, while the envelope used
    // the extracted addresses. The subject and body are converted to Shift-JIS, and no attachments
    // are passed.
    if (!SendMessageContent(*socket, sender, recipients, Utf8ToCp932(kTestSubject),
                            Utf8ToCp932(kTestBody), {}, stamp))
        return {false, "メールを送る途中で接続が切れました。"};
    // The lone "." goes through SmtpCommand, not SmtpSendLine, so it is not doubled and ends the
    // data. Its 250 reply is what the success message shows.
    if (!SmtpCommand(*socket, ".", "250", reply))
        return refused("サーバがメールを受け付けませんでした。", reply);
    SmtpQuit(std::move(socket));
    result.sent = true;
    result.message =
        "テストメールを送信しました。宛先に届いたか確かめてください。\nサーバの応答: " +
        ShownReply(reply);
    return result;
}

} // namespace qivor
