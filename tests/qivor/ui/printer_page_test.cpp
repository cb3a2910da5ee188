// A printer's page, offscreen: what the last query read and what the history holds.
#include "qivor/ui/printer_page.h"

#include <memory>

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "qivor/history/history_database.h"
#include "qivor/history/history_recorder.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_words.h"
#include "qivor/model/text_encoding.h"
#include "qivor/settings/settings.h"
#include "tests/qivor/support/collection_day.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor::ui {
namespace {

using testing::Day;
using testing::TempDir;
using testing::WriteFile;

// Each test gets a fresh temporary directory holding the settings file and, when Collect runs, the
// history database beside it. The fixture's record is the printer the page shows.
class PrinterPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A warning threshold of 10 percent is the only setting the file holds. The supply table's
        // LOW mark depends on it.
        WriteFile(dir.File("QIVOR.ini"), "[AppParam]\nSupplyWarnPercent=10\n");
        // Loading must report 0 before the working values are derived from it. An ASSERT here
        // stops the test before any page is built.
        ASSERT_EQ(LoadSettingsFrom(*settings, dir.File("QIVOR.ini")), 0);
        DeriveWorkingValues(*settings);
        record.ID = 7;
        CopyText(record.IPAddress, "127.0.0.7");
        // The comment field holds CP932 bytes, so the UTF-8 literal is converted before it is
        // copied in.
        CopyText(record.Comment, Utf8ToCp932("総務部 3F"));
        CopyText(record.Model, "KORVELT C-4500");
        record.DeviceStatus = 2;
        record.PrinterStatus = 3;
        record.ConditionOctets = 2;
        record.Conditions = static_cast<uint16_t>(0x8000u >> 4); // door open
        // Two supplies: a consumed toner at 6 of 100, and a waste receptacle whose level of -3
        // gives no percentage.
        record.SupplyCount = 2;
        CopyText(record.Supplies[0].Description, "Black Toner");
        CopyText(record.Supplies[0].Colorant, "black");
        record.Supplies[0].Class = kSupplyClassConsumed;
        record.Supplies[0].MaxCapacity = 100;
        record.Supplies[0].Level = 6;
        CopyText(record.Supplies[1].Description, "Waste Toner Box");
        record.Supplies[1].Class = kSupplyClassReceptacle;
        record.Supplies[1].MaxCapacity = 100;
        record.Supplies[1].Level = -3;
    }

    // Appends one collection of this printer to the history database in the fixture's directory,
    // with the given page count and toner level and everything else taken from the fixture's
    // record. The database is opened for append on each call, so calls in date order build the
    // history one collection at a time. A failed ASSERT here ends only this helper, and gtest
    // still marks the test failed.
    void Collect(const LocalTime& when, int64_t count, int32_t toner) {
        auto list = std::make_unique<PrinterList>();
        ResetList(*list);
        // This is a copy, so the fixture's record keeps its own count and its toner level of 6 for
        // the page built afterwards.
        PrinterRecord collected = record;
        CopyText(collected.Count, std::to_string(count));
        collected.Supplies[0].Level = toner;
        HistoryDatabase history;
        ASSERT_TRUE(history.Open(dir.File("QIVOR-history.db"), HistoryAccess::Append));
        ASSERT_TRUE(history.AppendCollection(when, *list, {AppendRecord(*list, collected)}));
    }

    // Looks a widget up by object name and reports a missing one together with that name.
    template <typename T> T* Find(PrinterPage& page, const char* name) {
        T* widget = page.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    TempDir dir;
    std::unique_ptr<Settings> settings = std::make_unique<Settings>();
    PrinterRecord record{};
};

TEST_F(PrinterPageTest, SuppliesAndConditionsWithoutAHistory) {
    // No Collect call ran, so there is no history file. The last-collected label shows a dash and
    // the history error label shows the missing-history text.
    PrinterPage page(record, *settings, Day(2026, 12, 15));
    page.show();
    // Waiting for exposure lets the page finish showing before its widgets are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(Find<QLabel>(page, "pageConditions")->text(),
              QString::fromStdString(ConditionList(record.Conditions, true)));
    // Device status 2 together with printer status 3 is what the page names Online.
    EXPECT_EQ(Find<QLabel>(page, "pageStatus")->text(), QStringLiteral("Online"));
    EXPECT_EQ(Find<QLabel>(page, "pageLastCollected")->text(), QStringLiteral("―"));
    EXPECT_EQ(Find<QLabel>(page, "pageHistoryError")->text(),
              QString::fromStdString(std::string(kHistoryMissingError)));
    auto* supplies = Find<QTableWidget>(page, "pageSupplies");
    ASSERT_EQ(supplies->rowCount(), 2);
    EXPECT_EQ(supplies->item(0, 0)->text(), QStringLiteral("Black Toner"));
    EXPECT_EQ(supplies->item(0, 1)->text(), QStringLiteral("black"));
    EXPECT_EQ(supplies->item(0, 2)->text(), QStringLiteral("消耗品"));
    auto* bar = qobject_cast<QProgressBar*>(supplies->cellWidget(0, 3));
    ASSERT_NE(bar, nullptr);
    // The bar shows the level as a share of MaxCapacity: 6 of 100 gives 6.
    EXPECT_EQ(bar->value(), 6);
    // 6 percent is below the SupplyWarnPercent of 10 set in SetUp, hence LOW.
    EXPECT_EQ(supplies->item(0, 4)->text(), QStringLiteral("LOW"));
    EXPECT_EQ(supplies->item(1, 2)->text(), QStringLiteral("回収容器"));
    // A negative level is shown as text in place of a progress bar.
    EXPECT_EQ(supplies->item(1, 3)->text(), QStringLiteral("some remaining"));
}

TEST_F(PrinterPageTest, PagesPerMonthLastCollectionAndTheCourseFromTheHistory) {
    // Five collections across three months, the last one made the day before the page's day.
    Collect(Day(2026, 10, 30), 1000, 60);
    Collect(Day(2026, 11, 2), 1100, 50);
    Collect(Day(2026, 11, 30), 1500, 30);
    Collect(Day(2026, 12, 1), 1520, 20);
    Collect(Day(2026, 12, 14), 1800, 6);
    PrinterPage page(record, *settings, Day(2026, 12, 15));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_TRUE(page.HistoryError().empty()) << page.HistoryError();
    EXPECT_EQ(Find<QLabel>(page, "pageLastCollected")->text(),
              QStringLiteral("2026-12-14 09:00:00"));
    // A month's pages are its last count less its first. This month gives 1800 − 1520 = 280 and
    // last month gives 1500 − 1100 = 400. The single reading of 1000 in the month before falls
    // into neither.
    EXPECT_EQ(Find<QLabel>(page, "pageThisMonth")->text(), QStringLiteral("280 枚"));
    EXPECT_EQ(Find<QLabel>(page, "pageLastMonth")->text(), QStringLiteral("400 枚"));
    const PrinterHistory& history = page.History();
    // Twelve months, ending with the page's own month.
    ASSERT_EQ(history.MonthlyPages.size(), 12u);
    EXPECT_EQ(history.MonthlyPages.front().first, "2026-01");
    EXPECT_EQ(history.MonthlyPages.back().first, "2026-12");
    QChart* monthly = Find<QChartView>(page, "monthlyChart")->chart();
    auto* bars = qobject_cast<QBarSeries*>(monthly->series().front());
    ASSERT_NE(bars, nullptr);
    // Bar 11 is the last of the twelve months and bar 10 is the one before it, matching the month
    // labels.
    EXPECT_EQ(bars->barSets().front()->at(11), 280.0);
    EXPECT_EQ(bars->barSets().front()->at(10), 400.0);
    QChart* levels = Find<QChartView>(page, "levelChart")->chart();
    ASSERT_EQ(levels->series().size(), 1); // the waste box has no percentage
    // There is one point per collection: the five toner levels written by Collect.
    EXPECT_EQ(qobject_cast<QLineSeries*>(levels->series().front())->count(), 5);
}

} // namespace
} // namespace qivor::ui
