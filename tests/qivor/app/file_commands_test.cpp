/*
 * Exercises the list window's file commands: the title built from a file path, loading the
 * start-up list, Open, New, Save and Save As, the save-changes question, and filling a freshly
 * read list with the history's last readings. Each test works in a temporary folder that is also
 * the settings' default save folder, and a fixed clock is passed in through the context. The fake
 * user interface queues answers for message boxes and file dialogs and records every request.
 * FileCommandContext bundles program state, interface, window and clock. The commands read and
 * write the list and settings through it, and the window's recorded titles and rows show what the
 * user would see.
 */
#include "qivor/app/file_commands.h"

#include <sys/stat.h>

#include <memory>

#include <gtest/gtest.h>

#include "qivor/history/history_recorder.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "tests/qivor/app/recording_window.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using testing::FakeUserInterface;
using testing::FillTable;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Every list file written here begins with the list header line ended by CRLF, the same ending the
// record lines use.
const std::string kHeader = std::string(kListFileHeader) + "\r\n";
// The open error with code 2 is the one the start-up test expects for a file that does not exist.
const std::string kOpenError2 = "ファイルオープンエラー\nError Code = 2";

class FileCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Starts each test from an empty list, with the save folder pointing at the temporary
        // folder, so Save As proposes its name there.
        ResetList(state->list);
        std::snprintf(state->settings.DefalutSavePath, 260, "%s", dir.path().c_str());
    }
    // Writes a list file made of the header and the given record lines, and returns the file's
    // full path.
    std::string ListFile(const std::string& name, const std::string& lines) {
        WriteFile(dir.File(name), kHeader + lines);
        return dir.File(name);
    }
    // The last title the window was given, or empty when none was set.
    std::string Title() const { return window.titles.empty() ? "" : window.titles.back(); }

    TempDir dir;
    std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
    FakeUserInterface ui;
    testing::RecordingWindow window{state->list};
    // The clock the commands read; the fields it leaves unset show as zeros in the save name that
    // Save As proposes.
    FileCommandContext ctx{*state, ui, window, [] {
                               LocalTime t;
                               t.year = 2026;
                               t.month = 12;
                               t.day = 15;
                               return t;
                           }};
};

TEST(ListTitle, FilePartAndProgramPart) {
    // An empty or null path gives the untitled name. Otherwise only the file part is kept, minus
    // its last extension, so the dot in the folder b.dir is ignored and a name starting with a dot
    // is kept whole.
    EXPECT_EQ(ListTitle("", "QIVOR"), "無題 - QIVOR");
    EXPECT_EQ(ListTitle(nullptr, "QIVOR"), "無題 - QIVOR");
    EXPECT_EQ(ListTitle("/a/b.dir/list.csv", "QIVOR"), "list - QIVOR");
    EXPECT_EQ(ListTitle("/a/b.dir/list", "other"), "list - other");
    EXPECT_EQ(ListTitle("/a/.hidden", "QIVOR"), ".hidden - QIVOR");
    // The program part is the running file's name: here the test program's.
    EXPECT_EQ(ProgramName(), "qivor_window_logic_test");
}

// A FIFO with no writer would hold the window before it ever appears: the window
// reads nothing but files, and says so.
TEST_F(FileCommandsTest, ListThatIsNoFileIsRefusedAtOnce) {
    // mkfifo makes a named pipe that a read would block on while there is no writer; the refusal
    // text is followed by the path.
    PrepareMainWindow(*state);
    const std::string fifo = dir.File("list.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string refused = std::string(kNotAFileText) + "\n" + fifo;
    std::snprintf(state->settings.DefalutCSV, 260, "%s", fifo.c_str());
    // At start-up the refusal is followed by the start-up list hint, and no printer is read.
    LoadStartupList(ctx);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{refused, std::string(kStartupListHint)}));
    EXPECT_EQ(state->list.PrinterCount, 0);

    ui.messages.clear();
    // The dialog is answered with the FIFO, which is refused, then shown again and cancelled; only
    // the refusal is said, without the hint.
    ui.fileAnswers.push_back(fifo);
    ui.fileAnswers.push_back(std::nullopt);
    OpenList(ctx);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{refused});
}

TEST_F(FileCommandsTest, StartUpWithAndWithoutTheStartupList) {
    PrepareMainWindow(*state);
    // No start-up list is set, so nothing is said and no title is set.
    LoadStartupList(ctx);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(window.titles.empty()); // the window keeps its untitled title

    std::snprintf(state->settings.DefalutCSV, 260, "%s", dir.File("missing.csv").c_str());
    // A missing start-up list gives the open error and then the hint as information, yet the title
    // still names the missing file.
    LoadStartupList(ctx);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{kOpenError2, std::string(kStartupListHint)}));
    EXPECT_EQ(ui.messages[1].icon, MessageIcon::Information);
    EXPECT_EQ(Title(), "missing - QIVOR");
    EXPECT_EQ(state->list.PrinterCount, 0);

    std::string path = ListFile("start.csv", "\"a\",10.0.0.1,public\r\n");
    std::snprintf(state->settings.DefalutCSV, 260, "%s", path.c_str());
    ui.messages.clear();
    // A readable start-up list loads without a message and names the title, while CurrentFile
    // stays empty and the list stays unmodified.
    LoadStartupList(ctx);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(Title(), "start - QIVOR");
    EXPECT_EQ(state->list.PrinterCount, 1);
    EXPECT_EQ(state->list.CurrentFile[0], '\0'); // Save asks for a name
    EXPECT_FALSE(state->list.ListModified);
}

// A list read at start or opened shows what the history last read of its
// printers (supplies, conditions, alerts) until the next collection; the list
// itself stays unchanged. With History=NO nothing is read, and a history that
// cannot be read is said while the list still opens.
TEST_F(FileCommandsTest, AListReadGetsWhatTheHistoryLastReadOfItsPrinters) {
    PrepareMainWindow(*state);
    state->settings.HistoryEnabled = true;
    FillTable(state->list, {1, 2});
    PrinterRecord& collected = state->list.PrinterTable[0];
    collected.SupplyCount = 1;
    CopyText(collected.Supplies[0].Description, "Black Toner");
    collected.Supplies[0].MaxCapacity = 100;
    collected.Supplies[0].Level = 5;
    collected.ConditionOctets = 2;
    collected.Conditions = 0x0400; // jammed
    collected.AlertCount = 1;
    collected.Alerts[0] = PrinterAlert{3, 8, 8, "Jam"};
    // Records one collection for row 0 only, so the opened list has a history for its first
    // printer and none for its second.
    HistoryRecorder recorder(state->settings, ui);
    LocalTime time;
    time.year = 2026;
    time.month = 12;
    time.day = 1;
    ASSERT_TRUE(recorder.RecordCollection(state->list, {0}, time));

    const std::string path =
        ListFile("list.csv", "\"a\",10.0.0.1,public\r\n\"b\",10.0.0.2,public\r\n");
    const std::string listBytes = ReadFile(path);
    // Each call resets the list, queues the same path and opens it, then returns a copy of row 0
    // to show what the history filled in.
    auto opened = [&] {
        ResetList(state->list);
        ui.fileAnswers.push_back(path);
        OpenList(ctx);
        return state->list.PrinterTable[0];
    };
    PrinterRecord first = opened();
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(first.SupplyCount, 1);
    EXPECT_EQ(first.Supplies[0].Level, 5);
    EXPECT_STREQ(first.Supplies[0].Description, "Black Toner");
    EXPECT_EQ(first.Conditions, 0x0400);
    EXPECT_GT(first.ConditionOctets, 0);
    ASSERT_EQ(first.AlertCount, 1);
    EXPECT_STREQ(first.Alerts[0].Description, "Jam");
    EXPECT_EQ(state->list.PrinterTable[1].SupplyCount, 0); // never collected
    EXPECT_FALSE(state->list.ListModified);
    EXPECT_STREQ(state->list.PrinterTable[0].Comment, "a");

    // With history off, the same open leaves the supplies empty.
    state->settings.HistoryEnabled = false;
    EXPECT_EQ(opened().SupplyCount, 0);

    state->settings.HistoryEnabled = true;
    // Overwrites the history with bytes that are no database. The open then gives one warning that
    // starts with the read error, still reads both printers, and leaves the list file's bytes as
    // they were.
    WriteFile(dir.File("QIVOR-history.db"), std::string(4096, 'x'));
    const PrinterRecord unread = opened();
    EXPECT_EQ(unread.SupplyCount, 0);
    EXPECT_EQ(state->list.PrinterCount, 2);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(ui.messages[0].text.rfind(std::string(kHistoryReadError), 0), 0u);
    EXPECT_EQ(ReadFile(path), listBytes);
}

TEST_F(FileCommandsTest, OpenNewAddThenSaveAsksForANameAndLeavesTheFirstFile) {
    // a.csv is opened, then New clears the list and the title, so the next Save, with no current
    // file, must go through the Save As dialog.
    std::string a = ListFile("a.csv", "\"a\",10.0.0.1,public\r\n");
    std::string before = ReadFile(a);
    ui.fileAnswers.push_back(a);
    OpenList(ctx);
    EXPECT_EQ(Title(), "a - QIVOR");
    EXPECT_STREQ(state->list.CurrentFile, a.c_str());
    EXPECT_EQ(window.rows.size(), 1u);
    EXPECT_EQ(ui.fileRequests.back().filters,
              (std::vector<FileFilter>{{"CSVファイル(*.csv)", {"*.csv"}}}));
    EXPECT_EQ(ui.fileRequests.back().mode, FileDialogMode::Open);

    NewList(ctx);
    EXPECT_EQ(Title(), "無題 - QIVOR");
    EXPECT_EQ(state->list.PrinterCount, 0);
    EXPECT_TRUE(window.rows.empty());
    FillTable(state->list, {1});
    state->list.ListModified = true;

    std::string b = dir.File("b.csv");
    ui.fileAnswers.push_back(b);
    SaveList(ctx);
    const FileDialogRequest& saveAs = ui.fileRequests.back();
    // Save As proposes a name in the save folder built from the clock's fields. Saving to b leaves
    // a.csv unchanged and moves both the title and CurrentFile to b.
    EXPECT_EQ(saveAs.mode, FileDialogMode::Save);
    EXPECT_EQ(saveAs.filters, (std::vector<FileFilter>{{"CSV Files(.scv)", {"*.csv"}}}));
    EXPECT_EQ(saveAs.initialPath, dir.File("QIVOR_20261215000000.csv"));
    EXPECT_EQ(ReadFile(a), before);
    EXPECT_NE(ReadFile(b).find("10.0.0.1"), std::string::npos);
    EXPECT_EQ(Title(), "b - QIVOR");
    EXPECT_FALSE(state->list.ListModified);

    // Changed again, Save writes b without a dialog and keeps the title.
    size_t dialogs = ui.fileRequests.size();
    // With b now current, a second Save writes straight to it with no new file request and no new
    // title, and clears the modified mark again.
    FillTable(state->list, {1, 2});
    state->list.ListModified = true;
    size_t titles = window.titles.size();
    SaveList(ctx);
    EXPECT_EQ(ui.fileRequests.size(), dialogs);
    EXPECT_NE(ReadFile(b).find("10.0.0.2"), std::string::npos);
    EXPECT_EQ(window.titles.size(), titles);
    EXPECT_FALSE(state->list.ListModified);
}

TEST_F(FileCommandsTest, SaveQuestionOnNew) {
    // Yes: the Save As dialog (cancelled here), then the list is cleared anyway.
    FillTable(state->list, {1, 2});
    // Yes opens Save As, which is cancelled because no file answer is queued. The list is still
    // cleared, leaving the end mark in slot 0, and the modified mark is reset.
    state->list.ListModified = true;
    ui.answers.push_back(MessageResult::Yes);
    NewList(ctx);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{std::string(kSaveChangesQuestion)}));
    EXPECT_EQ(ui.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_EQ(state->list.PrinterTable[0].ID, kEndMarkId);
    EXPECT_FALSE(state->list.ListModified);

    // No: cleared at once, and the change mark is gone: the next question is not asked.
    FillTable(state->list, {1});
    state->list.ListModified = true;
    // The file-request count stays at 1, the one from the Yes case above, and the window's rows
    // are emptied.
    ui.answers.push_back(MessageResult::No);
    NewList(ctx);
    EXPECT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_EQ(window.rows.size(), 0u);
    size_t asked = ui.messages.size();
    AskSaveChanges(ctx);
    EXPECT_EQ(ui.messages.size(), asked);
}

TEST_F(FileCommandsTest, OpenOfAFaultyFileShowsTheDialogAgain) {
    // The second record's address field is not an address. The file is refused with one message
    // and the dialog shows again, and the cancel that follows keeps both records that were read.
    std::string bad = ListFile("bad.csv", "\"a\",10.0.0.1,public\r\n\"b\",not an address,x\r\n");
    ui.fileAnswers.push_back(bad);
    ui.fileAnswers.push_back(std::nullopt);
    OpenList(ctx);
    EXPECT_EQ(ui.fileRequests.size(), 2u);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"プリンタ情報CSVファイルではありません"}));
    // Cancelled after the failed read: the list holds what it read, the title names it.
    EXPECT_STREQ(state->list.CurrentFile, bad.c_str());
    EXPECT_EQ(Title(), "bad - QIVOR");
    EXPECT_EQ(window.rows.size(), 2u);
}

TEST_F(FileCommandsTest, AListSavedAsUtf8IsSaidOnceAndSavedAsCp932) {
    // "総務部" in UTF-8, then in CP932.
    const std::string utf8 =
        ListFile("utf8.csv", "\"\xE7\xB7\x8F\xE5\x8B\x99\xE9\x83\xA8\",10.0.0.1,public\r\n");
    const std::string cp932 =
        ListFile("sjis.csv", "\"\x91\x8D\x96\xB1\x95\x94\",10.0.0.1,public\r\n");
    // Opening the UTF-8 file says the read-as-UTF-8 note once and stores the comment converted to
    // its CP932 bytes. Save then writes those bytes back over the same file right after the
    // header, followed by further fields.
    ui.fileAnswers.push_back(utf8);
    OpenList(ctx);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{std::string(kReadAsUtf8Note)});
    EXPECT_STREQ(state->list.PrinterTable[0].Comment, "\x91\x8D\x96\xB1\x95\x94");
    SaveList(ctx);
    EXPECT_EQ(ReadFile(utf8).rfind(kHeader + "\"\x91\x8D\x96\xB1\x95\x94\",10.0.0.1,public,", 0),
              0u)
        << ReadFile(utf8);

    // A Shift-JIS list, at start-up, says nothing.
    ui.messages.clear();
    // A CP932 list read at start-up gives no note, so the message list stays empty.
    std::snprintf(state->settings.DefalutCSV, 260, "%s", cp932.c_str());
    LoadStartupList(ctx);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(FileCommandsTest, OpenCancelledRetitlesFromTheCurrentFile) {
    // Started with a start-up list: the title names it, CurrentFile is empty.
    std::string path = ListFile("start.csv", "\"a\",10.0.0.1,public\r\n");
    std::snprintf(state->settings.DefalutCSV, 260, "%s", path.c_str());
    // After a start-up load the title names start.csv while CurrentFile is empty. A cancelled Open
    // rebuilds the title from CurrentFile, which gives the untitled name, and the list keeps its
    // record.
    LoadStartupList(ctx);
    EXPECT_EQ(Title(), "start - QIVOR");
    OpenList(ctx);
    EXPECT_EQ(Title(), "無題 - QIVOR");
    EXPECT_EQ(state->list.PrinterCount, 1);
}

TEST_F(FileCommandsTest, SaveAsWithAFailedWriteStillNamesTheFile) {
    FillTable(state->list, {1});
    // The folder does not exist, so the write fails with an error code; the file name is taken
    // anyway, for CurrentFile and for the title.
    std::string unwritable = dir.File("no-such-folder/x.csv");
    ui.fileAnswers.push_back(unwritable);
    SaveListAs(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("ファイル書込みできません\nError Code = ", 0), 0u);
    EXPECT_STREQ(state->list.CurrentFile, unwritable.c_str());
    EXPECT_EQ(Title(), "x - QIVOR");

    // A path longer than the list's file name can hold is refused whole, not cut.
    std::string longPath = dir.path() + "/" + std::string(300, 'n') + ".csv";
    // Three hundred characters exceed the list's file-name field, so the path is refused with
    // error code 36, and CurrentFile keeps the previous name.
    ui.fileAnswers.push_back(longPath);
    SaveListAs(ctx);
    EXPECT_EQ(ui.messages.back().text, "ファイル書込みできません\nError Code = 36");
    EXPECT_STREQ(state->list.CurrentFile, unwritable.c_str());
}

} // namespace
} // namespace qivor
