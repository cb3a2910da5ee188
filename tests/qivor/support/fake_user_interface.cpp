/*
 * Records each call in public vectors and answers from the public queues.
 */
#include "tests/qivor/support/fake_user_interface.h"

namespace qivor::testing {

MessageResult FakeUserInterface::ShowMessage(std::string_view text, std::string_view caption,
                                             MessageIcon icon, MessageButtons buttons) {
    messages.push_back({std::string(text), std::string(caption), icon, buttons});
    // A queued answer is used whatever the buttons. With none queued, YesNo and YesNoCancel get
    // Yes, RetryCancel gets Retry, and everything else gets OK.
    if (!answers.empty()) {
        MessageResult answer = answers.front();
        answers.pop_front();
        return answer;
    }
    switch (buttons) {
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
        return MessageResult::Yes;
    case MessageButtons::RetryCancel:
        return MessageResult::Retry;
    default:
        return MessageResult::OK;
    }
}

std::optional<std::string> FakeUserInterface::ChooseFile(const FileDialogRequest& request) {
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return std::nullopt;
    // A queued nullopt scripts a cancel between chosen files.
    std::optional<std::string> answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

void FakeUserInterface::SetWaitCursor(bool on) {
    cursorChanges.push_back(on);
    // The depth goes up on true and down on false, so balanced calls end at 0 and an extra off
    // makes it negative.
    waitCursorDepth += on ? 1 : -1;
}

std::vector<std::string> FakeUserInterface::Texts() const {
    std::vector<std::string> texts;
    for (const Message& m : messages)
        texts.push_back(m.text);
    return texts;
}

} // namespace qivor::testing
