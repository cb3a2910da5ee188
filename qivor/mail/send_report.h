#pragma once

#include "qivor/mail/smtp_client.h"
#include "qivor/model/clock.h"

#include <string>
#include <string_view>
#include <vector>

namespace qivor {

class UserInterface;
struct Settings;

inline constexpr std::string_view kMailConnectError = "送信サーバに接続できません。";
inline constexpr std::string_view kMailSendError = "送信に失敗しました。";
// Where the AUTH LOGIN credentials come from; they are never stored or shown.
inline constexpr char kSmtpUserVariable[] = "QIVOR_SMTP_USER";
inline constexpr char kSmtpPasswordVariable[] = "QIVOR_SMTP_PASSWORD";

// What a report mail is made of (Shift-JIS texts).
struct ReportMail {
    bool ReportEnabled = false;
    std::string MailServer;
    int Port = 25;
    std::string FromAdd;
    std::string ToAdd;
    std::string Subject;
    std::string ReportBody;
    bool AllowPlainAuth = false;
};

// Mails the list file(s) as the report, each path whole as it stands (a comma
// in a folder name is part of the name); does nothing when the report is off.
// An attachment that cannot be read fails the mail before any connection is
// made. The mail's Date is date. Failures are shown through ui. True when the
// mail went out or none was due.
bool SendReport(const ReportMail& mail, const std::vector<std::string>& attachmentPaths,
                const LocalTime& date, UserInterface& ui, const SmtpOptions& options = {});

// The same with the mail working values of the program's settings;
// ReportParam/AllowPlainAuth "YES" (any case) allows AUTH LOGIN without TLS.
bool SendReport(const Settings& settings, const std::vector<std::string>& attachmentPaths,
                const LocalTime& date, UserInterface& ui, const SmtpOptions& options = {});

// The mail working values of the program's settings.
ReportMail ReportMailFromSettings(const Settings& settings);

} // namespace qivor
