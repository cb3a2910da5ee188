#pragma once

#include <string>
#include <string_view>

#include "qivor/app/list_window.h"
#include "qivor/app/program_state.h"
#include "qivor/model/clock.h"
#include "qivor/model/user_interface.h"

namespace qivor {

constexpr std::string_view kUntitled = "無題";
constexpr std::string_view kSaveChangesQuestion =
    "リスト内容が変更されました。\nファイルを保存しますか？";
constexpr std::string_view kStartupListHint =
    "「環境設定」の「起動時の呼び出しCSVファイル」を確認して下さい。";
// Said once after a list saved as UTF-8 (by a Linux editor, say) was read.
constexpr std::string_view kReadAsUtf8Note =
    "このリストファイルは UTF-8 で保存されていたため、UTF-8 として読み込みました。\n"
    "保存するときは Shift-JIS で書き込みます。";
// Shown, followed by the path, when the window is to read a list that is no
// regular file (a FIFO, a device): reading it could hold the window for ever.
constexpr std::string_view kNotAFileText =
    "通常のファイルではないため、ウィンドウでは読み込みません。";
inline const FileFilter kSaveAsFilter{"CSV Files(.scv)", {"*.csv"}};
constexpr std::string_view kListExtension = "csv";

// What the start-up and the file commands work with: the program state, the user,
// the window around the list (its rows and title) and the clock of the
// automatic file name that Save As proposes. All of it is used on the GUI thread.
struct FileCommandContext {
    ProgramState& state;
    UserInterface& ui;
    ListWindow& window;
    LocalClock clock = ReadSystemLocalTime;
};

// The running program file's name without folder and extension.
std::string ProgramName();

// The window title for a list file: its name without folder and extension (or
// "無題" when there is none), " - ", the program name.
std::string ListTitle(const char* path, std::string_view programName);

// The window's own part of the start-up, after the settings are loaded: empties
// the file names and the table, derives the working values and arms the schedule.
void PrepareMainWindow(ProgramState& state);

// The start-up list: when DefalutCSV names one it is read (with a hint about the
// setting when that fails), the title names it and the rows are built. CurrentFile
// stays empty, so that Save asks for a name.
void LoadStartupList(FileCommandContext& ctx);

// The save question: when the list has changed, asks whether to save it and on Yes
// runs Save As. The list counts as unchanged afterwards, whatever was answered.
void AskSaveChanges(FileCommandContext& ctx);

void NewList(FileCommandContext& ctx);
void OpenList(FileCommandContext& ctx);
void SaveList(FileCommandContext& ctx);
void SaveListAs(FileCommandContext& ctx);

} // namespace qivor
