// The usage window on a history made here, compared with what the built program
// writes for --usage over the same history.
#include "qivor/ui/usage_window.h"

#include <memory>

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "qivor/history/history_database.h"
#include "qivor/history/history_recorder.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/text_encoding.h"
#include "qivor/settings/settings.h"
#include "tests/qivor/support/collection_day.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/settings_file.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor::ui {
namespace {

using testing::Day;
using testing::FakeUserInterface;
using testing::ReadFile;

// A fixture whose settings file holds only [AppParam]; the test folder and the settings come from
// the base class.
class UsageWindowTest : public testing::SettingsFileTest {
  protected:
    void SetUp() override { Start("[AppParam]\n"); }

    // One collection of a printer with a life count, and optionally its mono and
    // colour counters.
    void Collect(const LocalTime& when, const char* address, const char* comment, int64_t count,
                 std::optional<std::pair<int64_t, int64_t>> monoColor = {}) {
        // Each call opens the history anew and appends one collection of a single record, so calls
        // add up. Their order need not follow the dates, as MakeHistory shows.
        auto list = std::make_unique<PrinterList>();
        ResetList(*list);
        PrinterRecord record{};
        record.ID = 1;
        CopyText(record.IPAddress, address);
        CopyText(record.Comment, Utf8ToCp932(comment));
        CopyText(record.Model, "KORVELT KP-5");
        CopyText(record.Count, std::to_string(count));
        record.DeviceStatus = 2;
        record.PrinterStatus = 3;
        if (monoColor) {
            record.Pages.Source = PageCounterSource::ImagingCounters;
            // The total is given alongside mono and colour, as a printer reporting its imaging
            // counters would give it.
            record.Pages.Counts[kTotalImpressions] = count;
            record.Pages.Given[kTotalImpressions] = 1;
            record.Pages.Counts[kMonoImpressions] = monoColor->first;
            record.Pages.Given[kMonoImpressions] = 1;
            record.Pages.Counts[kColorImpressions] = monoColor->second;
            record.Pages.Given[kColorImpressions] = 1;
        }
        HistoryDatabase history;
        ASSERT_TRUE(history.Open(dir.File("QIVOR-history.db"), HistoryAccess::Append));
        // AppendRecord's returned slot is the one entry of the queried list, which marks that
        // record as read in this collection.
        ASSERT_TRUE(history.AppendCollection(when, *list, {AppendRecord(*list, record)}));
    }

    // Worked numbers for December: .5 printed 2300-2000 = 300 pages and .6 printed 450-50 = 400,
    // with 230-30 = 200 mono and 220-20 = 200 colour, for 700 in all. November gives .5 1800-1000
    // = 800. From 28 November to 10 December, .5 printed 2300-1800 = 500.
    void MakeHistory() {
        Collect(Day(2026, 11, 2), "127.0.0.5", "総務部", 1000);
        Collect(Day(2026, 11, 28), "127.0.0.5", "総務部", 1800);
        Collect(Day(2026, 12, 1), "127.0.0.5", "総務部", 2000);
        Collect(Day(2026, 12, 10), "127.0.0.5", "総務部", 2300);
        Collect(Day(2026, 12, 2), "127.0.0.6", "経理部 \"カラー\"", 50, {{30, 20}});
        Collect(Day(2026, 12, 12), "127.0.0.6", "経理部 \"カラー\"", 450, {{230, 220}});
    }

    std::unique_ptr<UsageWindow> Open() {
        // The clock is fixed at 15 December 2026, so "this month" is always December 2026.
        auto window =
            std::make_unique<UsageWindow>(*settings, ui, [] { return Day(2026, 12, 15); });
        window->show();
        // EXPECT rather than ASSERT, because gtest's ASSERT needs a function returning void.
        // Waiting for exposure makes sure the table and chart are laid out before they are read.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // What the built program writes for the period.
    std::string ProgramUsage(const UsagePeriod& period) {
        // Runs the built program as its own process, with -C pointing at the test folder, so it
        // reads the same settings and history. It waits up to 60 s and shows the program's stderr
        // if the exit code is not 0. The caller compares the bytes it wrote.
        const std::string out = dir.File("program-usage.csv");
        QProcess program;
        program.start(QStringLiteral(QIVOR_PROGRAM),
                      {QStringLiteral("-C"), QString::fromStdString(dir.path()),
                       QStringLiteral("--usage"), QStringLiteral("--from"),
                       QString::fromStdString(period.From), QStringLiteral("--to"),
                       QString::fromStdString(period.To), QStringLiteral("--output"),
                       QString::fromStdString(out)});
        EXPECT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        return ReadFile(out);
    }

    static QString Cell(UsageWindow& window, int row, int column) {
        auto* table = window.findChild<QTableView*>(QStringLiteral("usageTable"));
        // Reads the shown text through the table's model, so after a sort the row numbers follow
        // the displayed order.
        return table->model()->index(row, column).data().toString();
    }

    FakeUserInterface ui;
};

TEST_F(UsageWindowTest, ThisMonthByDefaultWithTotalsSortAndChart) {
    MakeHistory();
    auto window = Open();
    EXPECT_EQ(window->Period().From, "2026-12-01");
    EXPECT_EQ(window->Period().To, "2026-12-31");
    ASSERT_EQ(window->Rows().size(), 2u);
    auto* table = window->findChild<QTableView*>(QStringLiteral("usageTable"));
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(Cell(*window, 0, 0), QStringLiteral("127.0.0.5"));
    // Column 6 holds the pages of the period, and column 8 the colour pages.
    EXPECT_EQ(Cell(*window, 0, 6), QStringLiteral("300"));
    EXPECT_EQ(Cell(*window, 1, 1), QStringLiteral("経理部 \"カラー\""));
    EXPECT_EQ(Cell(*window, 1, 8), QStringLiteral("200")); // colour pages
    // The counters some printer gave are shown; two-sided nobody gave.
    EXPECT_FALSE(table->isColumnHidden(7));
    EXPECT_FALSE(table->isColumnHidden(8));
    EXPECT_TRUE(table->isColumnHidden(9));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("usageTotals"))->text(),
              QStringLiteral("合計: 2 台 700 枚　モノクロ 200 枚　カラー 200 枚"));

    // A click on the pages column sorts by the number, either way.
    QHeaderView* header = table->horizontalHeader();
    // A point 10 pixels inside section 6, at half the header's height, is a click on the pages
    // column header.
    const QPoint pages(header->sectionViewportPosition(6) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pages);
    const QString first = Cell(*window, 0, 6);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pages);
    EXPECT_NE(Cell(*window, 0, 6), first);
    // Only checks that the two clicks give opposite orders over 300 and 400, not which order comes
    // first.
    EXPECT_EQ(QSet<QString>({first, Cell(*window, 0, 6)}),
              QSet<QString>({QStringLiteral("300"), QStringLiteral("400")}));

    // The chart: one bar per printer, the one that printed most on top.
    QChart* chart = window->findChild<QChartView*>(QStringLiteral("usageChart"))->chart();
    ASSERT_EQ(chart->series().size(), 1);
    auto* series = qobject_cast<QHorizontalBarSeries*>(chart->series().front());
    ASSERT_NE(series, nullptr);
    QBarSet* bars = series->barSets().front();
    // In a horizontal bar series the first value is drawn lowest, so 300 then 400 puts the printer
    // with 400 pages on top.
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->at(0), 300.0);
    EXPECT_EQ(bars->at(1), 400.0);
}

TEST_F(UsageWindowTest, EveryPeriodExportsTheBytesOfTheCommandLine) {
    MakeHistory();
    auto window = Open();
    auto* choice = window->findChild<QComboBox*>(QStringLiteral("usagePeriod"));
    auto* exportButton = window->findChild<QPushButton*>(QStringLiteral("usageExport"));

    // This month as it opened.
    ui.fileAnswers.push_back(dir.File("december.csv"));
    QTest::mouseClick(exportButton, Qt::LeftButton);
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_EQ(ui.fileRequests[0].mode, FileDialogMode::Save);
    // The window's export must match, byte for byte, what the program writes for the same period.
    EXPECT_EQ(ReadFile(dir.File("december.csv")), ProgramUsage({"2026-12-01", "2026-12-31"}));

    // Last month, chosen with the keyboard.
    choice->setFocus();
    // The Down key moves the period choice to last month. The window reads the history again on
    // that change, without a click on Show.
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(window->Period().From, "2026-11-01");
    EXPECT_EQ(window->Period().To, "2026-11-30");
    ASSERT_EQ(window->Rows().size(), 1u);
    EXPECT_EQ(window->Rows()[0].Pages, 800);
    ui.fileAnswers.push_back(dir.File("november.csv"));
    QTest::mouseClick(exportButton, Qt::LeftButton);
    EXPECT_EQ(ReadFile(dir.File("november.csv")), ProgramUsage({"2026-11-01", "2026-11-30"}));

    // A chosen period, typed into the day fields.
    QTest::keyClick(choice, Qt::Key_Down);
    auto* from = window->findChild<QDateEdit*>(QStringLiteral("usageFrom"));
    auto* to = window->findChild<QDateEdit*>(QStringLiteral("usageTo"));
    ASSERT_TRUE(from->isEnabled());
    for (auto [edit, text] : {std::pair{from, "2026-11-28"}, std::pair{to, "2026-12-10"}}) {
        edit->setFocus();
        // Selecting everything first makes the typed digits replace the whole date. The period
        // follows the typing at once, but the rows change only after Show.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    EXPECT_EQ(window->Period().From, "2026-11-28");
    EXPECT_EQ(window->Period().To, "2026-12-10");
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("usageShow")), Qt::LeftButton);
    ASSERT_EQ(window->Rows().size(), 2u);
    EXPECT_EQ(window->Rows()[0].Pages, 500);
    ui.fileAnswers.push_back(dir.File("chosen.csv"));
    QTest::mouseClick(exportButton, Qt::LeftButton);
    const std::string chosen = ReadFile(dir.File("chosen.csv"));
    EXPECT_EQ(chosen, ProgramUsage({"2026-11-28", "2026-12-10"}));
    // rfind at position 0 is a prefix test: the file starts with the usage header and a CRLF.
    EXPECT_EQ(chosen.rfind(std::string(kUsageHeader) + "\r\n", 0), 0u);

    // The wrong way round: said, and nothing read.
    from->setDate(QDate(2026, 12, 11));
    // A start after the end makes Refresh fail and says why.
    EXPECT_FALSE(window->Refresh());
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "期間の始めの日が終わりの日より後になっています。");
}

TEST_F(UsageWindowTest, MissingHistoryIsSaidAndNothingCanBeExported) {
    // No history was written, so opening the window reports it at once. The message ends with the
    // folder that was searched.
    auto window = Open();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, std::string(kHistoryMissingError) + "\n" + dir.path());
    EXPECT_TRUE(window->Rows().empty());
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("usageExport"))->isEnabled());
}

TEST_F(UsageWindowTest, AnExportThatCannotBeWrittenIsSaid) {
    MakeHistory();
    auto window = Open();
    // The folder does not exist, so the write fails, and the message begins with the list-write
    // error text.
    ui.fileAnswers.push_back(dir.File("no-such-folder/usage.csv"));
    EXPECT_FALSE(window->Export());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind(std::string(kListWriteErrorText), 0), 0u);
}

} // namespace
} // namespace qivor::ui
