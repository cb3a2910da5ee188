/*
 * Helpers over the UserInterface seam: picking an icon when the caller leaves it Default, showing
 * a box with the application caption, and reporting a failed system call.
 */
#include "qivor/model/user_interface.h"

#include <string>

namespace qivor {

MessageIcon ResolveIcon(MessageIcon icon, MessageButtons buttons) {
    if (icon != MessageIcon::Default)
        return icon;
    switch (buttons) {
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
        return MessageIcon::Question;
    default:
        return MessageIcon::Warning;
    }
}

MessageResult ShowAppMessage(UserInterface& ui, std::string_view text, MessageButtons buttons,
                             MessageIcon icon) {
    return ui.ShowMessage(text, kApplicationTitle, ResolveIcon(icon, buttons), buttons);
}

void ShowSystemError(UserInterface& ui, std::string_view text, int error, std::string_view path) {
    std::string message(text);
    // The number is appended with no separator, so text carries its own ending. For example,
    // "Write failed: " and error 13 give "Write failed: 13".
    message += std::to_string(error);
    ShowAppMessage(ui, message, MessageButtons::OK, MessageIcon::Critical);
    // The path is named only after the message box has been answered.
    if (!path.empty())
        ui.ShowFailedPath(path, error);
}

} // namespace qivor
