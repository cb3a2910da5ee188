#pragma once

#include "qivor/model/user_interface.h"

namespace qivor::testing {

// A user who answers every message with OK and never chooses a file: for fuzz
// targets and benchmarks, which look only at what the core does, not at what it
// says. It counts the messages, so that a clean run can be told from one that
// complained.
class SilentUserInterface : public UserInterface {
  public:
    MessageResult ShowMessage(std::string_view, std::string_view, MessageIcon,
                              MessageButtons) override {
        ++messages;
        return MessageResult::OK;
    }
    std::optional<std::string> ChooseFile(const FileDialogRequest&) override {
        return std::nullopt;
    }
    void SetWaitCursor(bool) override {}

    int messages = 0;
};

} // namespace qivor::testing
