/*
 * Sends the report mail, with its list files attached, over SMTP, and builds a ReportMail from the
 * program's settings. SendReport checks that every attachment is readable and then opens a
 * connection through OpenConnection. The submission port gets an authenticated login using
 * credentials from the environment, and any other port gets a plain HELO. It then builds a stamp
 * from the date, the sender and a random number and hands the message to SendMailMessage. Once a
 * socket is open, SmtpQuit runs before any send failure is shown. The Settings overload only maps
 * fields and delegates.
 */
#include "qivor/mail/send_report.h"

#include "qivor/mail/mail_transaction.h"
#include "qivor/mail/report_message.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/user_interface.h"
#include "qivor/settings/settings.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <random>

namespace qivor {

namespace {

// Gives nothing when the variable is unset, so an unset variable and one set to an empty string
// stay distinguishable.
std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::uint64_t UniqueNumber() {
    std::random_device source;
    // The first unsigned draw is shifted into the upper 32 bits and the second is XORed in, giving
    // one 64-bit number for the mail stamp.
    return (static_cast<std::uint64_t>(source()) << 32) ^ source();
}

SmtpSocketPtr OpenConnection(const ReportMail& mail, SmtpOptions options) {
    // Only the submission port goes through authentication. Port 25, for example, gets a plain
    // HELO connection and no credentials are read.
    if (mail.Port != options.submissionPort)
        return SmtpOpenPlain(mail.MailServer, mail.Port, options);
    const std::optional<std::string> user = Environment(kSmtpUserVariable);
    const std::optional<std::string> password = Environment(kSmtpPasswordVariable);
    // A missing variable or an empty user name gives no socket, which the caller reports as a
    // connection error; an empty password is passed on.
    if (!user || !password || user->empty())
        return nullptr;
    // The per-mail setting replaces whatever allowPlainAuth the caller's options carried, which is
    // why options is taken by value.
    options.allowPlainAuth = mail.AllowPlainAuth;
    return SmtpOpenAuth(mail.MailServer, mail.Port, *user, *password, options);
}

} // namespace

bool SendReport(const ReportMail& mail, const std::vector<std::string>& attachmentPaths,
                const LocalTime& date, UserInterface& ui, const SmtpOptions& options) {
    if (!mail.ReportEnabled)
        return true;
    // A report without its list is no report: nothing goes out.
    for (const std::string& path : attachmentPaths) {
        if (!AttachmentReadable(path)) {
            ShowAppMessage(ui, kMailSendError, MessageButtons::OK, MessageIcon::Warning);
            return false;
        }
    }
    // A null socket covers an unreachable server, a failed greeting, a refused HELO or AUTH, and
    // missing credentials alike, all shown with the same connect message.
    SmtpSocketPtr socket = OpenConnection(mail, options);
    if (!socket) {
        ShowAppMessage(ui, kMailConnectError, MessageButtons::OK, MessageIcon::Warning);
        return false;
    }
    const MailStamp stamp =
        MakeMailStamp(date, SenderAddress(RemoveControlCharacters(mail.FromAdd)), UniqueNumber());
    const bool sent = SendMailMessage(*socket, mail.FromAdd, mail.ToAdd, mail.Subject,
                                      mail.ReportBody, attachmentPaths, stamp);
    // The server is let go before the user is asked to read anything.
    SmtpQuit(std::move(socket));
    if (!sent)
        ShowAppMessage(ui, kMailSendError, MessageButtons::OK, MessageIcon::Warning);
    return sent;
}

ReportMail ReportMailFromSettings(const Settings& settings) {
    ReportMail mail;
    mail.ReportEnabled = settings.ReportEnabled;
    mail.MailServer = settings.MailServerName;
    mail.Port = settings.MailPort;
    mail.FromAdd = settings.MailFrom;
    mail.ToAdd = settings.MailTo;
    mail.Subject = settings.MailSubject;
    mail.ReportBody = settings.ReportBody;
    mail.AllowPlainAuth = settings.PlainAuthAllowed;
    return mail;
}

bool SendReport(const Settings& settings, const std::vector<std::string>& attachmentPaths,
                const LocalTime& date, UserInterface& ui, const SmtpOptions& options) {
    // Checked here as well, so a disabled report skips copying the settings into a ReportMail.
    if (!settings.ReportEnabled)
        return true;
    return SendReport(ReportMailFromSettings(settings), attachmentPaths, date, ui, options);
}

} // namespace qivor
