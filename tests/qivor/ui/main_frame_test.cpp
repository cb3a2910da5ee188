// The real main window under Qt's offscreen platform. Messages and file dialogs
// are answered by the scripted user, the printer settings dialog by a script;
// the real dialogs are tested on their own below.

#include "qivor/ui/main_frame.h"

#include <cstdio>
#include <memory>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include "qivor/app/program_state.h"
#include "qivor/history/history_recorder.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/text_encoding.h"
#include "qivor/ui/about_dialog.h"
#include "qivor/ui/address_edit.h"
#include "qivor/ui/printer_list_model.h"
#include "qivor/ui/printer_settings_dialog.h"
#include "qivor/ui/qt_text.h"
#include "qivor/ui/window_layout.h"
#include "tests/qivor/support/fake_snmp_client.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/full_list.h"
#include "tests/qivor/support/scripted_entry_dialog.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor::ui {
namespace {

using testing::FakeUserInterface;
using testing::ReadFile;
using testing::ScriptedEntryDialog;
using testing::TempDir;
using testing::WriteFile;

// Converts UTF-8 with an explicit length, so views that are not nul-terminated, or that hold a
// nul, convert whole.
QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Fixture around a real, shown MainFrame over the program state, the scripted user and the fake
// SNMP client. The entry dialog is replaced by the scripted one, so Insert and the change command
// take queued answers. The members are destroyed in reverse order, so the frame, declared last,
// goes first, before everything it refers to.
class MainFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        frame = std::make_unique<MainFrame>(*state, ui, client);
        frame->SetEntryDialog(&entries);
        frame->show();
        // The wait for exposure lets focus, keys and mouse clicks reach the view under the
        // offscreen platform.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override {
        // The flag has to be cleared before frame.reset destroys the window, because leaving the
        // window is what would raise the save question.
        state->list.ListModified = false; // nothing left to ask when the window goes
        frame.reset();
    }
    // Header text as shown, including any sort mark.
    QString Header(int column) const {
        return frame->Model()->headerData(column, Qt::Horizontal).toString();
    }
    // Display text of a cell, taken through the model as the view shows it.
    QString Cell(int row, int column) const {
        return frame->Model()->index(row, column).data().toString();
    }
    // Selects whole rows by model row, that is, in the shown order after any sort or search. Any
    // earlier selection is cleared first.
    void SelectRows(std::initializer_list<int> rows) {
        frame->ListView()->clearSelection();
        for (int row : rows)
            frame->ListView()->selectionModel()->select(frame->Model()->index(row, 0),
                                                        QItemSelectionModel::Select |
                                                            QItemSelectionModel::Rows);
    }
    // The list view gets the focus first, so the key reaches the window's shortcuts just as a
    // user's key in the list would.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        frame->ListView()->setFocus();
        QTest::keyClick(frame->ListView(), static_cast<Qt::Key>(key), modifiers);
    }

    TempDir dir;
    std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
    FakeUserInterface ui;
    FakeSnmpClient client;
    ScriptedEntryDialog entries;
    std::unique_ptr<MainFrame> frame;

    // A list of printers 1 to count, commented "office N", shown, with the
    // search field given the focus by Ctrl+F.
    QLineEdit* OfficesWithTheSearchFocused(int count) {
        ResetList(state->list);
        for (int id = 1; id <= count; ++id) {
            PrinterRecord record{};
            record.ID = id;
            CopyText(record.IPAddress,
                     "10.0." + std::to_string(id / 250) + "." + std::to_string(id % 250 + 1));
            CopyText(record.Comment, "office " + std::to_string(id));
            AppendRecord(state->list, record);
        }
        // FillList rebuilds the model from state->list.
        frame->FillList();
        Key(Qt::Key_F, Qt::ControlModifier);
        QLineEdit* field = frame->FilterField();
        EXPECT_TRUE(field->hasFocus());
        return field;
    }
};

TEST_F(MainFrameTest, CommandsWithTheirTextsKeysAndPrompts) {
    struct Case {
        int id;
        const char* text;
        const char* keys;
        const char* prompt;
        bool enabled;
    };
    // Each case gives the command's text, its shortcuts in PortableText form joined by "; ", its
    // status prompt and whether it is enabled. Acquire starts disabled because no hook is set yet.
    const Case cases[] = {
        {kCmdNew, "新規作成(&N)", "Ctrl+N", "新規にファイルを作成", true},
        {kCmdOpen, "開く(&O)...", "Ctrl+O", "既存のファイルを開く", true},
        {kCmdSave, "上書き保存(&S)", "Ctrl+S", "", true},
        {kCmdExit, "アプリケーションの終了(&X)", "",
         "アプリケーションを終了し、ファイルの保存を指示\\終了", true},
        {kCmdAcquire, "プリンタ情報取得", "F5", "プリンタ情報の取得を開始します", false},
        {kCmdDelete, "プリンタ削除...", "Del", "登録されているプリンタ情報を削除します", true},
        {kCmdAdd, "プリンタ追加...", "Ins", "新規にプリンタ設定を追加します", true},
        {kCmdCopy, "コピー(&C)", "Ctrl+C; Ctrl+Ins", "選択しているプリンタをテキストでコピーします",
         true},
        {kCmdFind, "プリンタの検索", "Ctrl+F", "入力した文字を含むプリンタだけを一覧に表示します",
         true},
        {kCmdPrint, "印刷", "", "", false},
    };
    for (const Case& c : cases) {
        QAction* action = frame->Action(c.id);
        ASSERT_NE(action, nullptr) << c.id;
        // Each action's object name is "action" followed by its command id.
        EXPECT_EQ(action->objectName(), QStringLiteral("action%1").arg(c.id));
        EXPECT_EQ(action->text(), Utf8(c.text));
        EXPECT_EQ(QKeySequence::listToString(action->shortcuts(), QKeySequence::PortableText),
                  Utf8(c.keys));
        EXPECT_EQ(action->statusTip(), Utf8(c.prompt));
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.id;
    }
    EXPECT_EQ(frame->Action(kCmdAcquire)->toolTip(), QStringLiteral("プリンタ情報取得"));
    // The toolbar has 20 items. The next test counts 15 pictured commands among them, so five are
    // separators.
    EXPECT_EQ(frame->findChild<QToolBar*>(QStringLiteral("toolBar"))->actions().size(), 20);
    // With no file loaded, the title is ListTitle with an empty path.
    EXPECT_EQ(frame->windowTitle(), Utf8(ListTitle("", ProgramName())));
    // A hook enables its command; F5 reaches it.
    int acquired = 0;
    WindowCommands commands;
    commands.AcquireAll = [&] { ++acquired; };
    // Setting the commands again re-evaluates which actions are enabled.
    frame->SetCommands(commands);
    EXPECT_TRUE(frame->Action(kCmdAcquire)->isEnabled());
    Key(Qt::Key_F5);
    EXPECT_EQ(acquired, 1);

    // While a command works off the GUI thread, the window's own commands wait.
    bool busy = true;
    // While Busy returns true, both the window's own Insert and the hooked F5 are ignored.
    commands.Busy = [&] { return busy; };
    frame->SetCommands(commands);
    Key(Qt::Key_Insert);
    Key(Qt::Key_F5);
    EXPECT_TRUE(entries.ShownIds().empty());
    EXPECT_EQ(acquired, 1);
    busy = false;
    Key(Qt::Key_Insert);
    // Once Busy is false, Insert opens the entry dialog.
    EXPECT_EQ(entries.ShownIds().size(), 1u);
}

TEST_F(MainFrameTest, ToolbarPicturesAreTheProgramsOwnAndAllDifferent) {
    // Drawn by the program, so the same without an icon theme; no two commands
    // look alike (cut and delete once both showed a dustbin).
    std::vector<std::pair<QString, QImage>> pictures;
    for (QAction* action : frame->findChild<QToolBar*>(QStringLiteral("toolBar"))->actions()) {
        if (action->isSeparator())
            continue;
        ASSERT_FALSE(action->icon().isNull()) << action->toolTip().toStdString();
        // Each icon is rendered at 16x16 so that its pixels can be compared.
        QImage image = action->icon().pixmap(16, 16).toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(opaque, 20) << action->toolTip().toStdString();
        // QImage equality compares pixels, so each picture is checked against every earlier one.
        for (const auto& [tip, other] : pictures)
            EXPECT_NE(image, other)
                << tip.toStdString() << " / " << action->toolTip().toStdString();
        pictures.emplace_back(action->toolTip(), image);
    }
    EXPECT_EQ(pictures.size(), 15u);
}

TEST_F(MainFrameTest, ListModelPassesTheModelTesterAndShowsBadBytesMarked) {
    // In Fatal mode, any breach of the model's rules during the fills and resets below stops the
    // test.
    QAbstractItemModelTester tester(frame->Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    testing::FillFullTable(state->list);
    // Invalid Shift-JIS and control characters in a comment.
    CopyText(state->list.PrinterTable[1].Comment, std::string_view("a\x82\x22\x01\tb\xFF", 7));
    frame->FillList();
    EXPECT_EQ(frame->Model()->rowCount(), kMaxPrinters);
    EXPECT_EQ(state->list.PrinterCount, kMaxPrinters);
    EXPECT_EQ(Cell(1, 1), QStringLiteral("a\uFFFD\"\uFFFD b\uFFFD"));
    EXPECT_TRUE(Cell(0, 1).startsWith(QStringLiteral("第0001 号機 総務部３Ｆ")));
    EXPECT_EQ(Cell(0, 8), QStringLiteral("Online"));
    // Column 4 is right-aligned and vertically centred.
    EXPECT_EQ(frame->Model()->data(frame->Model()->index(0, 4), Qt::TextAlignmentRole),
              QVariant::fromValue(Qt::AlignVCenter | Qt::AlignRight));
    // Filling from an emptied list gives zero rows.
    ResetList(state->list);
    frame->FillList();
    EXPECT_EQ(frame->Model()->rowCount(), 0);
}

TEST_F(MainFrameTest, ColumnClickSortsAndMarksUntilTheNextFill) {
    testing::FillFullTable(state->list);
    frame->FillList();
    QHeaderView* header = frame->ListView()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    // The first click on ID puts 1023 first and marks the header with △.
    EXPECT_EQ(Header(0), QStringLiteral("ID△"));
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1023"));
    // Sorting reorders the list itself, so the list counts as modified.
    EXPECT_TRUE(state->list.ListModified);
    // Emitting sectionClicked takes the same path as a real click. The comment column gets ▽, and
    // the ID header loses its mark.
    emit header->sectionClicked(1);
    EXPECT_EQ(Header(1), QStringLiteral("コメント▽"));
    EXPECT_EQ(Header(0), QStringLiteral("ID"));
    // A refill clears every sort mark.
    frame->FillList();
    EXPECT_EQ(Header(1), QStringLiteral("コメント"));
}

TEST_F(MainFrameTest, EndToEndThroughKeysOnAListFromAFile) {
    // A list file read at start-up, edited with Insert and Delete, saved with Ctrl+S.
    std::string path = dir.File("start.csv");
    // The header is followed by three rows written as raw CP932 bytes, with no conversion.
    WriteFile(path, std::string(kListFileHeader) +
                        "\r\n\"\x91\x8D\x96\xB1\",10.0.0.1,public\r\n\"b\",10.0.0.2,public\r\n"
                        "\"c\",10.0.0.3,public\r\n");
    // DefalutCSV names the file that LoadStartupList reads.
    CopyText(state->settings.DefalutCSV, path);
    frame->LoadStartupList();
    EXPECT_EQ(frame->windowTitle(), Utf8(ListTitle(path.c_str(), ProgramName())));
    ASSERT_EQ(frame->Model()->rowCount(), 3);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("総務"));

    // The queued answer is address 0x0A000004, which is 10.0.0.4. Its comment is converted to
    // CP932, the form the list stores.
    entries.answers.push_back(PrinterEntry{0x0A000004u, "public", Utf8ToCp932("新しい")});
    Key(Qt::Key_Insert);
    // The new printer is offered id 4, one past the three already loaded.
    EXPECT_EQ(entries.ShownIds(), (std::vector<int32_t>{4}));
    ASSERT_EQ(frame->Model()->rowCount(), 4);

    SelectRows({1});
    // No answer is queued, yet the deletion goes ahead, as the row count shows.
    Key(Qt::Key_Delete);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "以下のプリンタを削除しますか？\n\nID：2\nIPアドレス：10.0.0.2\nコメント：b");
    ASSERT_EQ(frame->Model()->rowCount(), 3);
    // After id 2 is deleted the ids close up, so the new printer goes from 4 to 3.
    EXPECT_EQ(Cell(2, 0), QStringLiteral("3")); // the new printer, renumbered

    // Untitled after the start-up list: Ctrl+S asks for a name.
    std::string saved = dir.File("saved.csv");
    ui.fileAnswers.push_back(saved);
    // The start-up list counts as untitled, so Ctrl+S opens a Save dialog.
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_EQ(ui.fileRequests[0].mode, FileDialogMode::Save);
    // Each saved row has nine fields, with the result columns empty, in list order after the
    // renumbering.
    EXPECT_EQ(ReadFile(saved),
              std::string(kListFileHeader) +
                  "\r\n\"\x91\x8D\x96\xB1\",10.0.0.1,public,\"\",,\"\",\"\",\"\",\"\"\r\n"
                  "\"c\",10.0.0.3,public,\"\",,\"\",\"\",\"\",\"\"\r\n"
                  "\"\x90\x56\x82\xB5\x82\xA2\",10.0.0.4,public,\"\",,\"\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(frame->windowTitle(), Utf8(ListTitle(saved.c_str(), ProgramName())));
    // A successful save clears the modified flag.
    EXPECT_FALSE(state->list.ListModified);

    // Moves keep the selection on the printer.
    SelectRows({2});
    // Moving row 2 up puts it at row 1, and the selection follows id 3 there.
    frame->Action(kCmdMoveUp)->trigger();
    EXPECT_EQ(Cell(1, 1), QStringLiteral("新しい"));
    EXPECT_EQ(frame->Selection().ids, (std::vector<int32_t>{3}));
    EXPECT_EQ(frame->Selection().firstRow, 1);
}

TEST_F(MainFrameTest, SearchFieldKeepsTheRowsThatHoldTheTypedText) {
    std::string path = dir.File("offices.csv");
    // The whole file text is converted to CP932 before it is written.
    WriteFile(path,
              Utf8ToCp932(std::string(kListFileHeader) + "\r\n\"総務部 RICOH\",10.0.0.1,public\r\n"
                                                         "\"経理部\",10.0.0.2,public\r\n"
                                                         "\"総務部 2F\",10.0.0.3,public\r\n"
                                                         "\"営業部 ricoh\",10.0.0.4,public\r\n"));
    CopyText(state->settings.DefalutCSV, path);
    frame->LoadStartupList();
    ASSERT_EQ(frame->Model()->rowCount(), 4);

    // Ctrl+F from the list, then the text key by key: the rows narrow as it grows.
    Key(Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = frame->FilterField();
    ASSERT_TRUE(field->hasFocus());
    // "Ric" matches the comments in both upper and lower case, so the search ignores case.
    QTest::keyClicks(field, QStringLiteral("Ric"));
    EXPECT_EQ(frame->Model()->rowCount(), 2);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("4"));
    // The label reads as shown printers over all printers.
    EXPECT_EQ(frame->findChild<QLabel*>(QStringLiteral("filterCount"))->text(),
              QStringLiteral("2 / 4 台"));
    // The added "X" leaves no match, and a Backspace brings both rows back.
    QTest::keyClicks(field, QStringLiteral("ohX"));
    EXPECT_EQ(frame->Model()->rowCount(), 0);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(frame->Model()->rowCount(), 2);

    // A column click sorts the table; the search still holds.
    emit frame->ListView()->horizontalHeader()->sectionClicked(0); // ID, descending
    ASSERT_EQ(frame->Model()->rowCount(), 2);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("4"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("1"));

    // Enter goes to the list; Ctrl+A and Delete act on the rows shown only.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(frame->ListView()->hasFocus());
    // Ctrl+A selects only the rows shown, in their shown order.
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(frame->Selection().ids, (std::vector<int32_t>{4, 1}));
    // One confirmation comes per printer. OK deletes id 4 and Cancel keeps id 1, which leaves one
    // row shown.
    ui.answers = {MessageResult::OK, MessageResult::Cancel};
    Key(Qt::Key_Delete);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[0].text.find("営業部 ricoh"), std::string::npos);
    EXPECT_NE(ui.messages[1].text.find("総務部 RICOH"), std::string::npos);
    EXPECT_EQ(frame->Model()->rowCount(), 1);

    // Esc clears the field: every printer is back, in the sorted order.
    field->setFocus();
    // Esc empties the field. The descending ID order still holds, so the printer first read as 3
    // is the first row.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_EQ(frame->Model()->rowCount(), 3);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("総務部 2F"));
    // With no search active, the count label is empty.
    EXPECT_TRUE(frame->findChild<QLabel*>(QStringLiteral("filterCount"))->text().isEmpty());
}

TEST_F(MainFrameTest, SuppliesColumnShowsTheLowestLevelMarkedAndSortsLowestFirst) {
    state->settings.SupplyWarnPercent = 10;
    const std::vector<std::vector<std::pair<int32_t, int32_t>>> supplies = {
        {{100, 60}, {100, 35}}, {}, {{100, 4}, {100, 90}}, {{200, 0}}, {{100, -3}}};
    ResetList(state->list);
    for (std::size_t i = 0; i < supplies.size(); ++i) {
        PrinterRecord record{};
        record.ID = static_cast<int32_t>(i + 1);
        CopyText(record.IPAddress, "10.0.0." + std::to_string(i + 1));
        for (auto [max, level] : supplies[i]) {
            // Each supply is appended into the record's fixed array, and the count is raised as it
            // goes.
            PrinterSupply& supply = record.Supplies[record.SupplyCount++];
            CopyText(supply.Description, "Black Toner");
            supply.MaxCapacity = max;
            supply.Level = level;
        }
        AppendRecord(state->list, record);
    }
    frame->FillList();
    ASSERT_EQ(frame->Model()->columnCount(), 10);
    EXPECT_EQ(Header(9), QStringLiteral("消耗品"));
    EXPECT_EQ(Cell(0, 9), QStringLiteral("35%"));
    EXPECT_EQ(Cell(1, 9), QString());
    EXPECT_EQ(Cell(2, 9), QStringLiteral("4% LOW"));
    EXPECT_EQ(Cell(3, 9), QStringLiteral("0% EMPTY"));
    EXPECT_EQ(Cell(4, 9), QStringLiteral("some remaining"));
    const QModelIndex low = frame->Model()->index(2, 9);
    // The percent and the mark are also exposed as roles, apart from the display text.
    EXPECT_EQ(low.data(PrinterListModel::kSupplyPercentRole), QVariant(4));
    EXPECT_EQ(low.data(PrinterListModel::kSupplyMarkRole),
              QVariant(static_cast<int>(SupplyMark::Low)));
    // A level that is not a percentage has no percent role.
    EXPECT_FALSE(frame->Model()->index(4, 9).data(PrinterListModel::kSupplyPercentRole).isValid());
    // No condition read: no mark, and the status cell's tooltip lists the supplies.
    EXPECT_FALSE(frame->Model()->index(2, 8).data(PrinterListModel::kConditionRole).toBool());
    EXPECT_EQ(frame->Model()->index(2, 8).data(Qt::ToolTipRole).toString(),
              QStringLiteral("消耗品: Black Toner 4% LOW\n        Black Toner 90%"));
    // The condition is set directly and the list refilled. The status cell then carries the
    // condition mark, and its tooltip starts with the condition.
    state->list.PrinterTable[2].ConditionOctets = 2;
    state->list.PrinterTable[2].Conditions = 0x8000u >> 5; // jammed
    frame->FillList();
    EXPECT_TRUE(frame->Model()->index(2, 8).data(PrinterListModel::kConditionRole).toBool());
    EXPECT_TRUE(frame->Model()
                    ->index(2, 8)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("状態: ")));
    // grab paints the view, which runs the bar painting.
    EXPECT_FALSE(frame->ListView()->grab().isNull()); // the bars are painted

    QHeaderView* header = frame->ListView()->horizontalHeader();
    // Sorting the supplies column puts the lowest first: 0%, 4%, 35%, then the text-only level,
    // and last the printer with no supplies.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(9) + 10, header->height() / 2));
    EXPECT_EQ(Header(9), QStringLiteral("消耗品△"));
    std::vector<QString> order;
    for (int row = 0; row < 5; ++row)
        order.push_back(Cell(row, 0));
    EXPECT_EQ(order,
              (std::vector<QString>{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1"),
                                    QStringLiteral("5"), QStringLiteral("2")}));
    // The marks can be searched for.
    frame->FilterField()->setFocus();
    // The search matches the "LOW" mark regardless of case, so only printer 3 is left.
    QTest::keyClicks(frame->FilterField(), QStringLiteral("low"));
    ASSERT_EQ(frame->Model()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("3"));
}

// The supplies column of a list read from a file, over a history the recorder
// made: each printer shows what its latest reading held (the latest collection
// for most, an older one for a printer the latest did not ask, nothing for one
// never collected), marked and sorted lowest first, with its condition's mark.
TEST_F(MainFrameTest, AListFromAFileShowsTheSuppliesTheHistoryLastRead) {
    // The history goes under the save path, and HistoryEnabled lets the recorder write it.
    CopyText(state->settings.DefalutSavePath, dir.path());
    state->settings.SupplyWarnPercent = 10;
    state->settings.HistoryEnabled = true;
    struct Printer {
        const char* address;
        std::vector<std::pair<int32_t, int32_t>> first, latest; // capacity, level
    };
    const Printer printers[] = {
        {"127.0.0.1", {{100, 60}}, {{100, 35}, {100, 80}}},
        {"127.0.0.2", {}, {}},                  // never collected
        {"127.0.0.3", {{100, 40}}, {{100, 4}}}, // and jammed in the latest
        {"127.0.0.4", {{200, 0}}, {}},          // not asked by the latest
        {"127.0.0.5", {{100, 90}}, {{-2, -3}}},
    };
    ResetList(state->list);
    for (const Printer& printer : printers) {
        PrinterRecord record{};
        // The ids follow PrinterCount, which gives 1 to 5.
        record.ID = state->list.PrinterCount + 1;
        CopyText(record.IPAddress, printer.address);
        CopyText(record.Community, "public");
        CopyText(record.Comment, std::string("printer ") + printer.address);
        AppendRecord(state->list, record);
        ++state->list.PrinterCount;
    }
    const std::string listPath = dir.File("printers.csv");
    // The list file is written before any collection, so the supplies the window shows later can
    // only come from the history.
    ASSERT_TRUE(WriteListFile(state->list, ui, listPath.c_str()));
    // Replaces the supplies of each queried index with the levels picked from its Printer entry,
    // then records a collection of exactly those indexes for the given day.
    auto collect = [&](int day, auto levels, std::vector<int> queried) {
        for (int index : queried) {
            PrinterRecord& record = state->list.PrinterTable[index];
            record.SupplyCount = 0;
            for (auto [max, level] : levels(printers[index])) {
                PrinterSupply& supply = record.Supplies[record.SupplyCount++];
                CopyText(supply.Description, "Black Toner");
                supply.MaxCapacity = max;
                supply.Level = level;
                supply.Class = 3;
            }
        }
        LocalTime time;
        time.year = 2026;
        time.month = 12;
        time.day = day;
        HistoryRecorder recorder(state->settings, ui);
        ASSERT_TRUE(recorder.RecordCollection(state->list, queried, time));
    };
    // The first collection asks every printer except index 1.
    collect(1, [](const Printer& p) { return p.first; }, {0, 2, 3, 4});
    // The jam is set between the two collections, so only the latest reading holds it.
    state->list.PrinterTable[2].ConditionOctets = 2;
    state->list.PrinterTable[2].Conditions = 0x8000u >> 5; // jammed
    // The latest collection does not ask index 3, so that printer keeps its first reading (0 of
    // 200, EMPTY). Index 4's latest (-2, -3) shows as text.
    collect(2, [](const Printer& p) { return p.latest; }, {0, 2, 4});

    // The window starts with the list: nothing of it was collected in this run.
    ResetList(state->list);
    CopyText(state->settings.DefalutCSV, listPath);
    frame->LoadStartupList();
    // No messages means the history was read without error.
    EXPECT_TRUE(ui.messages.empty());
    auto column = [&](int col) {
        std::vector<QString> cells;
        for (int row = 0; row < frame->Model()->rowCount(); ++row)
            cells.push_back(Cell(row, col));
        return cells;
    };
    EXPECT_EQ(column(9),
              (std::vector<QString>{QStringLiteral("35%"), QString(), QStringLiteral("4% LOW"),
                                    QStringLiteral("0% EMPTY"), QStringLiteral("some remaining")}));
    EXPECT_EQ(frame->Model()->index(3, 9).data(PrinterListModel::kSupplyMarkRole),
              QVariant(static_cast<int>(SupplyMark::Empty)));
    EXPECT_TRUE(frame->Model()->index(2, 8).data(PrinterListModel::kConditionRole).toBool());
    EXPECT_FALSE(frame->Model()->index(0, 8).data(PrinterListModel::kConditionRole).toBool());
    // The supplies cell's tooltip also starts with the condition.
    EXPECT_TRUE(frame->Model()
                    ->index(2, 9)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("状態: ")));

    QHeaderView* header = frame->ListView()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(9) + 10, header->height() / 2));
    EXPECT_EQ(column(0),
              (std::vector<QString>{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1"),
                                    QStringLiteral("5"), QStringLiteral("2")}));

    // Opening the list again (Ctrl+O, the sorted list not saved) reads the
    // history again.
    ui.answers = {MessageResult::No};
    ui.fileAnswers.push_back(listPath);
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(column(9)[2], QStringLiteral("4% LOW"));
}

TEST_F(MainFrameTest, CtrlIOpensTheSelectedPrintersPage) {
    // The list is empty, so nothing is selected and the command shows its message.
    Key(Qt::Key_I, Qt::ControlModifier); // nothing selected
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"プリンタを選択してください"});
    ResetList(state->list);
    PrinterRecord record{};
    record.ID = 4;
    CopyText(record.IPAddress, "10.0.0.4");
    AppendRecord(state->list, record);
    frame->FillList();
    SelectRows({0});
    QString title;
    // The page is modal, so this zero-delay call runs inside its loop, records the title and
    // closes the page. With no modal widget, the title stays empty and the check below fails.
    QTimer::singleShot(0, [&] {
        QWidget* page = QApplication::activeModalWidget();
        if (page == nullptr)
            return;
        title = page->windowTitle();
        page->close();
    });
    Key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(title, QStringLiteral("プリンタの詳細 - ID 4 10.0.0.4"));
}

// While the search field has the focus, the texts it compares are made when the
// window is idle after each refill: a key typed then finds the list as it is
// now, and so does one typed before the window was idle.
TEST_F(MainFrameTest, SearchTextsMadeWhileIdleFollowEachRefill) {
    QLineEdit* field = OfficesWithTheSearchFocused(3);
    // Processing events lets the idle work build the search texts.
    QApplication::processEvents(); // idle: the texts are made
    // Types the text into an emptied field, collects the ids shown, then empties the field again,
    // so each search starts from every row.
    auto found = [&](const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
        std::vector<QString> ids;
        for (int row = 0; row < frame->Model()->rowCount(); ++row)
            ids.push_back(Cell(row, 0));
        field->clear();
        return ids;
    };
    EXPECT_EQ(found(QStringLiteral("office 2")), std::vector<QString>{QStringLiteral("2")});

    // The comment of id 2 is changed and the list refilled, then the idle work rebuilds the texts.
    CopyText(state->list.PrinterTable[1].Comment, "Kyocera");
    frame->FillList();
    QApplication::processEvents();
    EXPECT_EQ(found(QStringLiteral("kyo")), std::vector<QString>{QStringLiteral("2")});
    // The old text no longer matches, so no stale text is used.
    EXPECT_TRUE(found(QStringLiteral("office 2")).empty());

    CopyText(state->list.PrinterTable[2].Comment, "Kyocera too");
    frame->FillList(); // a key at once, before the window is idle
    EXPECT_EQ(found(QStringLiteral("kyo")),
              (std::vector<QString>{QStringLiteral("2"), QStringLiteral("3")}));
}

// Over a list longer than one step the texts are made a step at a time; a
// refill between two steps and a key typed between two steps still find the
// list as it is.
TEST_F(MainFrameTest, SearchTextsMadeInStepsFollowARefillBetweenThem) {
    // Two full steps plus 10 rows, so building every text takes at least three steps.
    const int rows = PrinterListModel::kRowsPerPrepareStep * 2 + 10;
    QLineEdit* field = OfficesWithTheSearchFocused(rows);
    QApplication::processEvents(); // a step or more, not necessarily all
    // The last row is changed, a row that a partial pass may not have reached yet or may have
    // reached before this refill.
    CopyText(state->list.PrinterTable[rows - 1].Comment, "Kyocera");
    frame->FillList();
    QApplication::processEvents();
    QTest::keyClicks(field, QStringLiteral("kyo"));
    ASSERT_EQ(frame->Model()->rowCount(), 1);
    // The last printer's id equals the row count.
    EXPECT_EQ(Cell(0, 0), QString::number(rows));
    field->clear();
    // Once the window has been idle long enough every row has its text.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(frame->Model()->PrepareFilter());
    QTest::keyClicks(field, QStringLiteral("office 1"));
    // "office 1" also matches every id whose decimal form starts with 1. The loop stops before the
    // last id because that printer's comment was replaced.
    int starting = 0; // 1, 10-19, 100-199
    for (int id = 1; id < rows; ++id)
        starting += std::to_string(id).front() == '1' ? 1 : 0;
    EXPECT_EQ(frame->Model()->rowCount(), starting);
}

TEST_F(MainFrameTest, MovesUnderASearchFollowThePrinter) {
    std::string path = dir.File("moves.csv");
    WriteFile(path, std::string(kListFileHeader) +
                        "\r\n\"a1\",10.0.0.1,public\r\n\"b\",10.0.0.2,public\r\n"
                        "\"a3\",10.0.0.3,public\r\n");
    CopyText(state->settings.DefalutCSV, path);
    frame->LoadStartupList();
    frame->FilterField()->setFocus();
    // "a" shows only "a1" and "a3".
    QTest::keyClicks(frame->FilterField(), QStringLiteral("a"));
    ASSERT_EQ(frame->Model()->rowCount(), 2);
    SelectRows({0});
    // In the full list, "a1" swaps with the hidden "b". The shown order stays "a1", "a3", and the
    // selection stays on id 1 at row 0.
    frame->Action(kCmdMoveDown)->trigger(); // swaps with "b", which is hidden
    EXPECT_EQ(frame->Selection().ids, (std::vector<int32_t>{1}));
    EXPECT_EQ(frame->Selection().firstRow, 0);
    EXPECT_EQ(Cell(1, 1), QStringLiteral("a3"));
}

TEST_F(MainFrameTest, CopyPutsTheSelectedPrintersOnTheClipboardAsListFileLines) {
    std::string path = dir.File("copy.csv");
    // The first comment holds quotes doubled in CSV style, and the file is converted to CP932.
    WriteFile(path, Utf8ToCp932(std::string(kListFileHeader) +
                                "\r\n\"総務部 \"\"3F\"\"\",10.0.0.1,public\r\n"
                                "\"b\",10.0.0.2,private\r\n\"c\",10.0.0.3,public\r\n"));
    CopyText(state->settings.DefalutCSV, path);
    frame->LoadStartupList();
    // What a collection would have read.
    PrinterRecord& first = state->list.PrinterTable[0];
    CopyText(first.Model, "RICOH");
    CopyText(first.Count, "1200");
    CopyText(first.SysName, "s1");
    CopyText(first.SysLocation, "l1");
    CopyText(first.SysContact, "c1");
    CopyText(first.SysDescr, "d1");
    QApplication::clipboard()->setText(QStringLiteral("before"));
    Key(Qt::Key_C, Qt::ControlModifier); // nothing selected: nothing copied
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    // Rows 2 and 0 are selected. They are copied in list order, each as a list-file line ending in
    // "\n".
    SelectRows({2, 0});
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("\"総務部 \"\"3F\"\"\",10.0.0.1,public,\"RICOH\",1200,\"s1\",\"l1\","
                             "\"c1\",\"d1\"\n"
                             "\"c\",10.0.0.3,public,\"\",,\"\",\"\",\"\",\"\"\n"));

    // In the search field Ctrl+C copies the field's own text.
    frame->FilterField()->setFocus();
    QTest::keyClicks(frame->FilterField(), QStringLiteral("c"));
    frame->FilterField()->selectAll();
    // Ctrl+C in the search field copies the field's own selected text, not the printers.
    QTest::keyClick(frame->FilterField(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("c"));
}

TEST_F(MainFrameTest, BadBytesAreKeptAndSavedBackIdentical) {
    // 1023 records whose comments hold invalid Shift-JIS and control characters,
    // with the community at its capacity. The result columns are not read back
    // from a file, so they stay empty here.
    testing::FillFullTable(state->list);
    for (int i = 0; i < kMaxPrinters; ++i) {
        PrinterRecord& r = state->list.PrinterTable[i];
        r.Model[0] = r.Count[0] = r.SysName[0] = r.SysLocation[0] = r.SysContact[0] = '\0';
        r.SysDescr[0] = '\0';
        // Each comment mixes bytes that are not valid Shift-JIS with control bytes. Odd rows get a
        // quote, which tests the CSV quote doubling, and the row number keeps every comment
        // distinct.
        std::snprintf(r.Comment, sizeof r.Comment, "bad\x82%c\x7F\x01\xFD%d", i % 2 ? '"' : 'x', i);
    }
    std::string original = dir.File("original.csv");
    // WriteListFile writes the reference bytes directly.
    ASSERT_TRUE(WriteListFile(state->list, ui, original.c_str()));
    ResetList(state->list);
    CopyText(state->settings.DefalutCSV, original);
    frame->LoadStartupList();
    ASSERT_EQ(frame->Model()->rowCount(), kMaxPrinters);
    EXPECT_TRUE(Cell(0, 1).contains(QChar::ReplacementCharacter));
    // Scrolling to the end and processing events makes the view show later rows before the save,
    // and the bytes must still come out the same.
    frame->ListView()->scrollToBottom();
    QApplication::processEvents();

    std::string copy = dir.File("copy.csv");
    ui.fileAnswers.push_back(copy);
    frame->Action(kCmdSaveAs)->trigger();
    std::string written = ReadFile(copy);
    std::string expected = ReadFile(original);
    // The sizes are compared first for a readable failure. The full strings are then compared with
    // == so that a mismatch does not print them.
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

TEST_F(MainFrameTest, ExitAsksOnlyWhenTheListChanged) {
    // The list is unmodified, so Exit closes the window without asking.
    frame->Action(kCmdExit)->trigger();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(frame->isVisible());

    frame->show();
    state->list.ListModified = true;
    ui.answers.push_back(MessageResult::Yes);
    // The scripted user has no file answer, so the Save As is cancelled, and the window still
    // closes.
    frame->Action(kCmdExit)->trigger(); // Yes: the Save As dialog, cancelled here
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "リスト内容が変更されました。\nファイルを保存しますか？");
    EXPECT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_FALSE(frame->isVisible());

    // Closing the window asks the same question.
    frame->show();
    state->list.ListModified = true;
    ui.answers.push_back(MessageResult::No);
    // No closes the window without any file dialog.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.fileRequests.size(), 1u);

    // While a run works the window stays.
    frame->show();
    // While a run works, close is refused. The flag is reset so that TearDown can destroy the
    // window.
    state->run.RunWorking = true;
    EXPECT_FALSE(frame->close());
    state->run.RunWorking = false;
}

TEST_F(MainFrameTest, ContextMenuGraysOutWhatNeedsASelection) {
    testing::FillFullTable(state->list);
    frame->FillList();
    WindowCommands commands;
    // An AcquireSelected hook is set so that the menu's acquire item is present.
    commands.AcquireSelected = [](const std::vector<int32_t>&) {};
    frame->SetCommands(commands);
    // A zero-delay call inside the popup's loop reads each item's enabled state and closes the
    // menu. The collected vector is returned after the emit comes back.
    auto openMenu = [&] {
        std::vector<bool> enabled;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr)
                return;
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    enabled.push_back(action->isEnabled());
            menu->close();
        });
        emit frame->ListView()->customContextMenuRequested(QPoint(5, 5));
        return enabled;
    };
    frame->ListView()->clearSelection();
    // With nothing selected, only the third item is enabled. With a row selected, all four are.
    EXPECT_EQ(openMenu(), (std::vector<bool>{false, false, true, false}));
    SelectRows({3});
    EXPECT_EQ(openMenu(), (std::vector<bool>{true, true, true, true}));
}

TEST_F(MainFrameTest, DoubleClickIsTheChangeCommand) {
    ResetList(state->list);
    // The table is set up by hand, with one printer followed by the end mark in row 1.
    std::snprintf(state->list.PrinterTable[0].IPAddress, 20, "10.0.0.1");
    state->list.PrinterTable[0].ID = 1;
    state->list.PrinterTable[1].ID = kEndMarkId;
    frame->FillList();
    QWidget* viewport = frame->ListView()->viewport();
    QPoint onRow = frame->ListView()->visualRect(frame->Model()->index(0, 1)).center();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, onRow);
    // QTRY_COMPARE processes events until the double-click has shown the entry dialog, with id 1.
    QTRY_COMPARE(entries.ShownIds().size(), size_t(1));
    EXPECT_EQ(entries.ShownIds()[0], 1);

    // Below the last row: nothing selected, and the command says so.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 5));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 5));
    QTRY_COMPARE(ui.messages.size(), size_t(1));
    EXPECT_EQ(ui.messages[0].text, "プリンタを選択してください");
    EXPECT_EQ(entries.ShownIds().size(), 1u);
}

TEST_F(MainFrameTest, HomeAndEndSelectTheFirstAndTheLastPrinter) {
    testing::FillFullTable(state->list);
    frame->FillList();
    // Two rows are selected first. Each key below must collapse the selection to one row and move
    // the current index with it.
    SelectRows({5, 6});
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int row;
    } cases[] = {{Qt::Key_End, Qt::NoModifier, kMaxPrinters - 1},
                 {Qt::Key_Home, Qt::NoModifier, 0},
                 {Qt::Key_End, Qt::ControlModifier, kMaxPrinters - 1},
                 {Qt::Key_Home, Qt::ControlModifier, 0}};
    for (const auto& c : cases) {
        Key(c.key, c.modifiers);
        EXPECT_EQ(frame->Selection().firstRow, c.row);
        EXPECT_EQ(frame->Selection().ids.size(), 1u);
        EXPECT_EQ(frame->ListView()->currentIndex().row(), c.row);
    }
    // Delete acts on the printer the user sees framed.
    Key(Qt::Key_End);
    ui.answers.push_back(MessageResult::Cancel);
    Key(Qt::Key_Delete);
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind at position 0 checks that the message starts with the prompt for ID 1023, the printer
    // selected by End. Cancel keeps it.
    EXPECT_EQ(ui.messages[0].text.rfind("以下のプリンタを削除しますか？\n\nID：1023\n", 0), 0u);
}

TEST_F(MainFrameTest, LayoutIsKeptAndAPlaceOffEveryScreenIgnored) {
    const QString path = QString::fromStdString(dir.File("window.ini"));
    frame->setGeometry(QRect(20, 30, 600, 400));
    frame->ListView()->setColumnWidth(1, 333);
    {
        QSettings settings(path, QSettings::IniFormat);
        SaveWindowLayout(*frame, *frame->ListView(), settings);
    }
    auto restoredIn = [this](const QString& file) {
        // Builds a fresh window, not shown, and restores it from the given ini file.
        auto next = std::make_unique<MainFrame>(*state, ui, client);
        QSettings settings(file, QSettings::IniFormat);
        RestoreWindowLayout(*next, *next->ListView(), settings);
        return next;
    };
    std::unique_ptr<MainFrame> next = restoredIn(path);
    EXPECT_EQ(next->geometry(), QRect(20, 30, 600, 400));
    EXPECT_EQ(next->ListView()->columnWidth(1), 333);
    EXPECT_EQ(next->ListView()->columnWidth(0), frame->ListView()->columnWidth(0));

    // Saved on a screen that is no longer there: the default size, the widths kept.
    const QSize defaultSize = MainFrame(*state, ui, client).size();
    {
        QSettings settings(path, QSettings::IniFormat);
        // The geometry key is overwritten with a rectangle that lies off every screen.
        settings.setValue(QStringLiteral("window/geometry"), QRect(3000, 2000, 600, 400));
    }
    next = restoredIn(path);
    // The position and the size fall back to the defaults, while the column widths are still
    // restored.
    EXPECT_NE(next->geometry().topLeft(), QPoint(3000, 2000));
    EXPECT_EQ(next->size(), defaultSize);
    EXPECT_EQ(next->ListView()->columnWidth(1), 333);
}

TEST_F(MainFrameTest, AboutBoxAndTimer) {
    // The About box shows the version QIVOR --version prints.
    QString printed;
    // Runs the built program with --version and keeps its first line, trimmed.
    if (FILE* program = popen(QIVOR_PROGRAM " --version", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, program) != nullptr)
            printed = QString::fromUtf8(line).trimmed();
        pclose(program);
    }
    ASSERT_TRUE(printed.startsWith(QStringLiteral("QIVOR "))) << printed.toStdString();
    // printed is captured by value, and the check runs inside the About box's modal loop. mid(6)
    // drops the leading "QIVOR ".
    QTimer::singleShot(0, [printed] {
        auto* about = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), QStringLiteral("バージョン情報 QIVOR"));
        auto* version = about->findChild<QLabel*>(QStringLiteral("versionLabel"));
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->text(), QStringLiteral("QIVOR Version ") + printed.mid(6));
        about->accept();
    });
    frame->Action(kCmdAbout)->trigger();
    // The schedule timer runs and fires once a second.
    auto* timer = frame->findChild<QTimer*>(QStringLiteral("scheduleTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
}

TEST(PrinterSettingsDialog, RefusesTextsThatCannotBeStoredWhole) {
    FakeUserInterface ui;
    PrinterSettingsDialog dialog(ui);
    // The comment ends in a lone lead byte that cannot be decoded.
    PrinterEntry entry{0, "public", std::string("keep\x82", 5)};
    // Address 0 shows as four "0" octets, and the id field is read-only.
    dialog.SetValues(7, entry);
    EXPECT_EQ(dialog.IdEdit()->text(), QStringLiteral("7"));
    EXPECT_TRUE(dialog.IdEdit()->isReadOnly());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog.AddressInput()->Octet(i)->text(), QStringLiteral("0"));

    // Blank octets count as 0; the unchanged comment keeps its undecodable bytes.
    dialog.AddressInput()->Octet(0)->setText(QStringLiteral("192"));
    // A blank octet counts as 0, so 192, blank, 0, 7 becomes 0xC0000007.
    dialog.AddressInput()->Octet(1)->clear();
    dialog.AddressInput()->Octet(3)->setText(QStringLiteral("7"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Entry().address, 0xC0000007u);
    EXPECT_EQ(dialog.Entry().comment, std::string("keep\x82", 5));

    struct Case {
        QString community;
        QString comment;
        const char* start; // of the message
    };
    // An emoji has no Shift-JIS form, 256 bytes exceeds the 255-byte community limit, and 512
    // kanji at two bytes each give 1024 bytes, over the 1023-byte comment limit.
    const Case cases[] = {
        {QStringLiteral("public"), QStringLiteral("プリンタ😀"), "コメントに Shift-JIS"},
        {QString(256, QLatin1Char('c')), QString(), "コミュニティ名が長すぎます（256 バイト"},
        {QStringLiteral("public"), QString(512, QChar(0x6F22)),
         "コメントが長すぎます（1024 バイト"},
    };
    for (const Case& c : cases) {
        // The result is reset to Rejected, so that a refused accept leaves it there and shows up
        // in the check.
        dialog.setResult(QDialog::Rejected);
        ui.messages.clear();
        dialog.CommunityEdit()->setText(c.community);
        dialog.CommentEdit()->setPlainText(c.comment);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.start;
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text.rfind(c.start, 0), 0u) << ui.messages[0].text;
    }
    // Exactly at the limits: 255 bytes, and 1023 bytes of which the last kanji ends the field.
    dialog.CommunityEdit()->setText(QString(255, QLatin1Char('c')));
    // "a" plus 511 two-byte kanji comes to 1 + 1022 = 1023 bytes, exactly at the limit.
    dialog.CommentEdit()->setPlainText(QStringLiteral("a") + QString(511, QChar(0x6F22)));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Entry().comment.size(), 1023u);
}

} // namespace
} // namespace qivor::ui

// InitGoogleTest removes its own flags first. The platform variable must be set before the
// QApplication is built, because that is when the platform is chosen, and the application must
// exist before any widget.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also when the tests are listed at build time, with no display around.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
