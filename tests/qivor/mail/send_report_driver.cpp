// Sends one report mail with the texts given on the command line, for the tests
// against a real SMTP server and for the mail benchmark. Every message the mail
// shows is printed as "MESSAGE: <text>" on standard output.

#include "qivor/mail/send_report.h"
#include "qivor/model/user_interface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stands in for the dialogs: each message is printed and counted, the answer is always OK, and
// choosing a file always gives nothing.
class ConsoleUserInterface : public qivor::UserInterface {
  public:
    qivor::MessageResult ShowMessage(std::string_view text, std::string_view, qivor::MessageIcon,
                                     qivor::MessageButtons) override {
        std::printf("MESSAGE: %.*s\n", static_cast<int>(text.size()), text.data());
        ++shown;
        return qivor::MessageResult::OK;
    }
    std::optional<std::string> ChooseFile(const qivor::FileDialogRequest&) override {
        return std::nullopt;
    }
    void SetWaitCursor(bool) override {}

    int shown = 0;
};

// Returns 2 so a bad command line is told apart from a failed send, which gives 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: send_report_driver --server S --port N --from F --to T --subject S\n"
                 "       --body B [--attach PATH]... [--submission-port N] [--reply-limit-ms N]\n"
                 "       [--allow-plain-auth] [--disabled]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    qivor::ReportMail mail;
    mail.ReportEnabled = true;
    std::vector<std::string> attachments;
    qivor::SmtpOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--allow-plain-auth") {
            mail.AllowPlainAuth = true;
            continue;
        }
        if (option == "--disabled") {
            mail.ReportEnabled = false;
            continue;
        }
        // The two flags above take no value; every other option needs the next argument, and a
        // missing one ends with the usage text.
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        // atoi gives 0 for text that is no number; a repeated option keeps its last value, while
        // each --attach adds one path.
        if (option == "--server")
            mail.MailServer = value;
        else if (option == "--port")
            mail.Port = std::atoi(value.c_str());
        else if (option == "--from")
            mail.FromAdd = value;
        else if (option == "--to")
            mail.ToAdd = value;
        else if (option == "--subject")
            mail.Subject = value;
        else if (option == "--body")
            mail.ReportBody = value;
        else if (option == "--attach")
            attachments.push_back(value);
        else if (option == "--submission-port")
            options.submissionPort = std::atoi(value.c_str());
        else if (option == "--reply-limit-ms")
            options.replyLimit = std::chrono::milliseconds(std::atoi(value.c_str()));
        else
            return Usage();
    }
    ConsoleUserInterface ui;
    qivor::SendReport(mail, attachments, qivor::ReadSystemLocalTime(), ui, options);
    // The exit status is 0 only when no message was shown.
    return ui.shown == 0 ? 0 : 1;
}
