#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qivor {

// The person at the screen, as the toolkit-free core asks for them. The window
// (qivor/ui) implements it with Qt, the command line on the terminal and the
// tests with scripted fakes.

enum class MessageIcon {
    Default, // chosen from the buttons: question for Yes/No, warning otherwise
    None,
    Warning,
    Critical,
    Question,
    Information,
};

enum class MessageButtons {
    OK,
    OKCancel,
    YesNo,
    YesNoCancel,
    RetryCancel,
};

enum class MessageResult {
    OK,
    Cancel,
    Yes,
    No,
    Retry,
};

enum class FileDialogMode {
    Open,   // the chosen file must exist
    Save,   // asks before an existing file is replaced
    Folder, // an existing folder; defaultExtension and filter are not used
};

// One entry of a file dialog's list of file types: the text the user reads and
// the name patterns it stands for.
struct FileFilter {
    std::string description;           // e.g. "CSVファイル(*.csv)"
    std::vector<std::string> patterns; // e.g. {"*.csv"}
    bool operator==(const FileFilter&) const = default;
};

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    std::string initialPath;         // folder, or a file name to propose
    std::string defaultExtension;    // e.g. "csv", added when the name has none
    std::vector<FileFilter> filters; // the list of file types, the first one chosen
};

constexpr std::string_view kApplicationTitle = "QIVOR";

// Message boxes, file dialogs and the wait cursor. Called from any thread: the
// commands call it on the GUI thread, an acquisition run from its own thread
// (its address-check questions, the write error of its automatic save). Every
// call returns only once the user has answered.
// Message texts are UTF-8; file paths are the file system's own bytes.
class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // Shows a modal message and gives the button pressed. icon is never Default here.
    virtual MessageResult ShowMessage(std::string_view text, std::string_view caption,
                                      MessageIcon icon, MessageButtons buttons) = 0;

    // Gives the chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> ChooseFile(const FileDialogRequest& request) = 0;

    // Wait cursor on or off; calls are balanced by the caller.
    virtual void SetWaitCursor(bool on) = 0;

    // Called right after the message of a failed file operation with the file
    // and the error number. A console names them on a line of their own; a
    // window has said all in its message box.
    virtual void ShowFailedPath(std::string_view path, int error) {
        (void)path;
        (void)error;
    }
};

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
