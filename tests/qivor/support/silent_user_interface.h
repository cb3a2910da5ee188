#pragma once

#include "qivor/model/user_interface.h"

namespace qivor::testing {

// A user who answers every message with OK and never chooses a file: for fuzz
// targets and benchmarks, which look only at what the core does, not at what it says.
class SilentUserInterface : public UserInterface {
  public:
    MessageResult ShowMessage(std::string_view, std::string_view, MessageIcon,
                              MessageButtons) override {
        return MessageResult::OK;
    }
    std::optional<std::string> ChooseFile(const FileDialogRequest&) override {
        return std::nullopt;
    }
    void SetWaitCursor(bool) override {}
};

} // namespace qivor::testing
