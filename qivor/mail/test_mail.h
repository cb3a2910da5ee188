#pragma once

#include <string>

#include "qivor/mail/send_report.h"

namespace qivor {

// What a test mail came to: whether the server took it, and a Japanese text for
// the user (UTF-8) with the server's own answer where there was one.
struct TestMailResult {
    bool sent = false;
    std::string message;
};

// Sends a short mail with the server, port, sender and recipients of mail (the
// values as typed, saved or not) and no attachment, to find out whether the
// report would go out. Every step's failure is said with the server's reply.
// The credentials of the submission port come from the environment as for the
// report and are never part of the result.
TestMailResult SendTestMail(const ReportMail& mail, const LocalTime& date,
                            const SmtpOptions& options = {});

} // namespace qivor
