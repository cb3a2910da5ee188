#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "qivor/model/user_interface.h"

namespace qivor::testing {

// A scripted user: records every message, file dialog and cursor change, and
// answers from queues filled by the test. With an empty queue a message gets its
// first button (OK or Yes) and a file dialog is cancelled.
class FakeUserInterface : public UserInterface {
  public:
    struct Message {
        std::string text;
        std::string caption;
        MessageIcon icon;
        MessageButtons buttons;
    };

    MessageResult ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon,
                              MessageButtons buttons) override;
    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;
    void SetWaitCursor(bool on) override;

    std::vector<Message> messages;
    std::deque<MessageResult> answers;
    std::vector<FileDialogRequest> fileRequests;
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<bool> cursorChanges; // true = on, false = off, in call order
    int waitCursorDepth = 0;

    // The texts of all messages shown so far, in order.
    std::vector<std::string> Texts() const;
};

} // namespace qivor::testing
