/*
 * Handles the list window's file work: the window title, the start-up list and the New, Open, Save
 * and Save As commands. Lists are read through ReadListForWindow, which refuses paths that exist
 * but are neither regular files nor folders. It then reads the file, notes a UTF-8 read and fills
 * in the latest readings from the history. CurrentFile names the file Save writes to; when it is
 * empty, Save goes through Save As, and chosen paths too long for it are refused. New and Open
 * first run AskSaveChanges.
 */
#include "qivor/app/file_commands.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "qivor/app/printer_history.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/text_encoding.h"
#include "qivor/model/user_interface.h"

namespace qivor {

namespace {

// Drops everything up to the last '/', then the extension from the last '.', unless that dot leads
// the name. For example, "/x/list.v2.csv" gives "list.v2", while ".profile" stays ".profile".
std::string_view BaseNameWithoutExtension(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    std::size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0)
        path = path.substr(0, dot);
    return path;
}

// A chosen path that CurrentFile cannot hold whole is refused with the error
// number of a name too long: a shortened name would be another file.
bool FitsCurrentFile(std::string_view path) {
    // The comparison is strict so that one byte remains for the terminating zero.
    return path.size() < sizeof(PrinterList::CurrentFile);
}

} // namespace

std::string ProgramName() {
    char path[PATH_MAX];
    // readlink does not add a terminating zero, so the view is bounded by n. When the link cannot
    // be read, the application title is used instead.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string(kApplicationTitle);
    return std::string(BaseNameWithoutExtension(std::string_view(path, static_cast<size_t>(n))));
}

std::string ListTitle(const char* path, std::string_view programName) {
    std::string title;
    // For example, "/data/shop.csv" with program "QIVOR" gives "shop - QIVOR"; a null or empty
    // path gives the untitled text instead of a name.
    if (path == nullptr || path[0] == '\0')
        title = kUntitled;
    else
        title = BaseNameWithoutExtension(path);
    title += " - ";
    title += programName;
    return title;
}

// Reads a list for the window; a list that was read as UTF-8 is said once, since
// saving it writes Shift-JIS.
bool ReadListForWindow(FileCommandContext& ctx, const char* path) {
    // Opening a FIFO waits for its writer, and the window waits with it.
    struct stat info {};
    // Only a path that stat sees and that is neither a regular file nor a folder is refused here.
    // The table is cleared so that no earlier rows remain.
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        ClearTable(ctx.state.list);
        ShowAppMessage(ctx.ui, std::string(kNotAFileText) + "\n" + Cp932ToUtf8(path),
                       MessageButtons::OK, MessageIcon::Warning);
        return false;
    }
    ListFileEncoding encoding = ListFileEncoding::Cp932;
    // encoding starts as Cp932 and is set by the reader.
    const bool read = ReadListFile(ctx.state.list, ctx.ui, path, &encoding);
    if (read && encoding == ListFileEncoding::Utf8)
        ShowAppMessage(ctx.ui, kReadAsUtf8Note, MessageButtons::OK, MessageIcon::Information);
    // The supplies and conditions the history last read, until a collection
    // reads them anew; a history that cannot be read leaves them empty.
    std::string error;
    // The readings are filled in only after a successful read.
    if (read && !FillFromLatestReadings(ctx.state.settings, ctx.state.list, error))
        ShowAppMessage(ctx.ui, error, MessageButtons::OK, MessageIcon::Warning);
    return read;
}

void PrepareMainWindow(ProgramState& state) {
    state.list.AutoSaveFile[0] = '\0';
    state.list.CurrentFile[0] = '\0';
    ClearTable(state.list);
    DeriveWorkingValues(state.settings);
    DeriveSchedule(state.schedule, state.settings);
}

void LoadStartupList(FileCommandContext& ctx) {
    // An empty setting means there is no start-up list.
    const char* path = ctx.state.settings.DefalutCSV;
    if (path[0] == '\0')
        return;
    // The title still names the path, and the rows are still rebuilt, when reading failed.
    if (!ReadListForWindow(ctx, path))
        ShowAppMessage(ctx.ui, kStartupListHint, MessageButtons::OK, MessageIcon::Information);
    ctx.window.SetListTitle(path);
    ctx.window.FillList();
}

void AskSaveChanges(FileCommandContext& ctx) {
    // Only a changed list asks. The flag is cleared even if Save As is then cancelled.
    if (ctx.state.list.ListModified &&
        ShowAppMessage(ctx.ui, kSaveChangesQuestion, MessageButtons::YesNo,
                       MessageIcon::Question) == MessageResult::Yes) {
        SaveListAs(ctx);
    }
    ctx.state.list.ListModified = false;
}

void NewList(FileCommandContext& ctx) {
    AskSaveChanges(ctx);
    ClearTable(ctx.state.list);
    ctx.state.list.CurrentFile[0] = '\0';
    ctx.window.SetListTitle("");
    // Rebuilding from the cleared table deletes every row and counts 0 printers.
    ctx.window.FillList();
    ctx.state.list.PrinterCount = 0;
}

void OpenList(FileCommandContext& ctx) {
    PrinterList& list = ctx.state.list;
    AskSaveChanges(ctx);
    // The dialog reopens after a path that is too long or a failed read. The rows are rebuilt
    // before each dialog, so the window shows the cleared table after a failure.
    for (;;) {
        ctx.window.FillList();
        FileDialogRequest request{
            FileDialogMode::Open, "", std::string(kListExtension), {kCsvFileFilter}};
        std::optional<std::string> chosen = ctx.ui.ChooseFile(request);
        if (!chosen)
            break;
        if (!FitsCurrentFile(*chosen)) {
            ShowSystemError(ctx.ui, kListOpenErrorText, ENAMETOOLONG);
            continue;
        }
        // The old name and table are emptied before reading, and the reader is given the copy held
        // in CurrentFile.
        list.CurrentFile[0] = '\0';
        ClearTable(list);
        CopyText(list.CurrentFile, *chosen);
        if (ReadListForWindow(ctx, list.CurrentFile))
            break;
    }
    ctx.window.SetListTitle(list.CurrentFile);
    ctx.window.FillList();
}

void SaveList(FileCommandContext& ctx) {
    if (ctx.state.list.CurrentFile[0] != '\0')
        WriteListFile(ctx.state.list, ctx.ui, ctx.state.list.CurrentFile);
    else
        SaveListAs(ctx);
}

void SaveListAs(FileCommandContext& ctx) {
    PrinterList& list = ctx.state.list;
    // The proposed name is built into AutoSaveFile from the save folder and the clock. When none
    // is made, the default save path is offered instead.
    MakeAutoSaveFileName(list, ctx.ui, SaveFolder(ctx.state.settings).c_str(), ctx.clock());
    FileDialogRequest request{
        FileDialogMode::Save, list.AutoSaveFile, std::string(kListExtension), {kSaveAsFilter}};
    if (list.AutoSaveFile[0] == '\0')
        request.initialPath = ctx.state.settings.DefalutSavePath;
    std::optional<std::string> chosen = ctx.ui.ChooseFile(request);
    if (!chosen)
        return;
    if (!FitsCurrentFile(*chosen)) {
        ShowSystemError(ctx.ui, kListWriteErrorText, ENAMETOOLONG);
        return;
    }
    WriteListFile(list, ctx.ui, chosen->c_str());
    // CurrentFile and the title take the chosen path only after the write.
    CopyText(list.CurrentFile, *chosen);
    ctx.window.SetListTitle(list.CurrentFile);
}

} // namespace qivor
