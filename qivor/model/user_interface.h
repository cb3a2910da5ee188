#pragma once

#include <string_view>

#include "qivor/model/window_seams.h"

namespace qivor {

// The icon a message box gets when the caller names none.
MessageIcon ResolveIcon(MessageIcon icon, MessageButtons buttons);

// Shows text with the caption "QIVOR"; Default picks the icon from the buttons.
MessageResult ShowAppMessage(UserInterface& ui, std::string_view text,
                             MessageButtons buttons = MessageButtons::OK,
                             MessageIcon icon = MessageIcon::Default);

// Shows text followed by the error number in decimal, with the error icon: the
// form of every message about a failed system call. With a path, the user
// interface is then told which file failed (ShowFailedPath).
void ShowSystemError(UserInterface& ui, std::string_view text, int error,
                     std::string_view path = {});

// Holds the wait cursor for the lifetime of the guard.
class WaitCursor {
  public:
    explicit WaitCursor(UserInterface& ui) : m_ui(ui) { m_ui.SetWaitCursor(true); }
    ~WaitCursor() { m_ui.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    UserInterface& m_ui;
};

} // namespace qivor
