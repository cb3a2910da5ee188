#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "qivor/acquisition/progress.h"
#include "qivor/model/user_interface.h"

namespace qivor {

// The user on a terminal. Messages go to the error stream in the character set of
// the user's locale, with their own line breaks. A question is asked on the input
// stream when it is a terminal; otherwise it is answered OK (or Yes) and the
// answer is printed after it, so that a log shows what was decided.
class TerminalUserInterface : public UserInterface {
  public:
    TerminalUserInterface(std::FILE* input, std::FILE* error, bool interactive)
        : m_input(input), m_error(error), m_interactive(interactive) {}

    MessageResult ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon,
                              MessageButtons buttons) override;
    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;
    void SetWaitCursor(bool) override {}
    // "  path: the system's text for the error", under the message.
    void ShowFailedPath(std::string_view path, int error) override;

  private:
    std::FILE* m_input;
    std::FILE* m_error;
    bool m_interactive;
};

// The progress of a run on a terminal: one line with the status and the counter,
// redrawn in place, when the error stream is a terminal; nothing otherwise. It has
// no Cancel button.
class TerminalProgress : public ProgressDialog {
  public:
    TerminalProgress(std::FILE* error, bool showLine) : m_error(error), m_showLine(showLine) {}

    ProgressClose ShowModal(const AcquisitionRunState& run, std::string_view status,
                            bool cancelButton) override;
    void CloseByRun() override;
    bool AskCancel(const AcquisitionRunState&, std::string_view) override { return false; }

  private:
    std::FILE* m_error;
    bool m_showLine;
    std::mutex m_mutex;
    std::condition_variable m_closed;
    bool m_closeRequested = false;
};

} // namespace qivor
