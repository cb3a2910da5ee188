#pragma once

// Everything the toolkit-free core asks of a window, in one place. The window
// (qivor/ui) implements these with Qt, the command line on the terminal and the
// tests with scripted fakes. Each seam says which thread calls it: Qt widgets live
// on the GUI thread only, so the Qt implementations hand every call made from
// another thread to the GUI thread and wait for its answer there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qivor {

struct AcquisitionRunState;

// ---- The person at the screen ----------------------------------------------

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

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    std::string initialPath;      // folder, or a file name to propose
    std::string defaultExtension; // e.g. "csv", added when the name has none
    std::string filter;           // e.g. "CSVファイル(*.csv)|*.csv|"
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

// ---- The printer list on the screen ----------------------------------------

// What a run and the editing commands need of the window around the list.
// Called on the GUI thread by the commands, and by an acquisition run from its
// own thread once its workers have ended (never while they write records).
class ListWindow {
  public:
    virtual ~ListWindow() = default;
    // Rebuilds the rows from the table; also sets PrinterCount to the rows shown.
    virtual void FillList() = 0;
    // Names the list file in the window title.
    virtual void SetListTitle(const char* path) = 0;
};

// ---- Progress of an acquisition run ----------------------------------------

enum class ProgressClose {
    ByRun,  // the run is over and closed the dialog
    Cancel, // the user pressed Cancel (or Escape)
    Other,  // closed in any other way while the run goes on
};

// The window that shows a run's progress. The logic in qivor/acquisition/progress.h
// decides what it shows and when; an implementation only draws it (a Qt dialog,
// a terminal line, a scripted fake in tests).
// ShowModal and AskCancel are called by the run's progress thread, CloseByRun by
// the run's own thread.
class ProgressDialog {
  public:
    virtual ~ProgressDialog() = default;

    // Shows the dialog modally until it closes and tells how. While shown it
    // refreshes the counter (CounterText of the run's DoneCount and TargetCount)
    // and the bar (0..TargetCount, position DoneCount) at least once a second.
    // It must close with ByRun by itself once run.CancelState is below 0, also
    // when that was already so when it was called: the run may end before the
    // window exists.
    virtual ProgressClose ShowModal(const AcquisitionRunState& run, std::string_view status,
                                    bool cancelButton) = 0;

    // Called by the run from its own thread once CancelState is -1: closes the
    // dialog with OK if it is shown.
    virtual void CloseByRun() = 0;

    // Asks the Yes/No question (exclamation icon); true for Yes. May give up and
    // answer No once run.CancelState is below 0, since the answer no longer counts.
    virtual bool AskCancel(const AcquisitionRunState& run, std::string_view question) = 0;
};

// ---- The address range question ---------------------------------------------

// The range dialog's fields: the two addresses (first octet most significant) and
// the community the new candidates get (CP932; "v2c:NAME" and "v3:PROFILE"
// allowed).
struct RangeEntry {
    uint32_t start = 0;
    uint32_t end = 0;
    std::string community;
};

// The range dialog as the command handler sees it: shown with the values to
// offer, it gives those entered on OK, or nothing when cancelled. Called on the
// GUI thread by the range command.
using AskRange = std::function<std::optional<RangeEntry>(const RangeEntry& offered)>;

} // namespace qivor
