/*
 * Builds the modal page for one printer. The constructor first reads the printer's history by its
 * address into m_history, then lays out a form of facts, a supplies table with level bars, two
 * charts side by side and a Close button. Model, status, conditions, alerts and supplies come from
 * the record; collection times, pages per month, days left and both charts come from m_history.
 * When the history cannot be read, its error text becomes an extra form row and the history parts
 * show whatever m_history holds.
 */
#include "qivor/ui/printer_page.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <map>

#include "qivor/app/supply_column.h"
#include "qivor/history/supply_status.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_words.h"
#include "qivor/model/status_text.h"
#include "qivor/settings/settings.h"
#include "qivor/ui/printer_list_model.h"
#include "qivor/ui/qt_text.h"

namespace qivor::ui {

namespace {

// The size is passed explicitly, so the view need not end in a null byte.
QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A read-only value for the form: selectable with the mouse, wrapped when long, and given an
// object name so it can be looked up with findChild.
QLabel* Value(QWidget* parent, const QString& text, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// One bar per MonthlyPages entry, in the order the history holds them, labelled with the month's
// number alone.
QChartView* MonthlyChart(const PrinterHistory& history, QWidget* parent) {
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("月ごとの印刷枚数"));
    chart->legend()->hide();
    auto* set = new QBarSet(QStringLiteral("印刷枚数"));
    QStringList months;
    qint64 highest = 0;
    for (const auto& [month, pages] : history.MonthlyPages) {
        *set << static_cast<qreal>(pages);
        // Skips the first five characters and reads the rest as a number, so a key of the form
        // yyyy-MM labels its bar with the month only, 03 as 3; a rest that is not a number gives
        // 0.
        months << QString::number(Utf8(month).mid(5).toInt()); // the month's number
        highest = std::max<qint64>(highest, pages);
    }
    auto* series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(months);
    axisX->setTitleText(QStringLiteral("月"));
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    // The axis reaches a tenth above the highest bar, e.g. 900 pages gives 990, which
    // applyNiceNumbers then rounds; with no pages at all it spans 0 to 1 so the axis still has a
    // range.
    axisY->setRange(0, highest > 0 ? static_cast<qreal>(highest) * 1.1 : 1.0);
    axisY->setLabelFormat(QStringLiteral("%d"));
    axisY->applyNiceNumbers();
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("monthlyChart"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(420, 240);
    return view;
}

// One line per supply position, drawn only from readings that have a percent; the map keeps the
// lines in position order for the legend.
QChartView* LevelChart(const PrinterHistory& history, QWidget* parent) {
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("消耗品の残量の推移 (%)"));
    std::map<int, QLineSeries*> lines;
    for (const SupplyReading& reading : history.Course) {
        const std::optional<int> percent = SupplyPercent(reading.Supply);
        if (!percent)
            continue;
        // operator[] inserts a null pointer the first time a position is seen, so each position
        // gets one series, named from the description of its first reading, cut to 20 characters.
        QLineSeries*& line = lines[reading.Position];
        if (line == nullptr) {
            line = new QLineSeries;
            line->setName(Cp932ToQString(FieldText(reading.Supply.Description)).left(20));
        }
        const QDateTime time =
            QDateTime::fromString(Utf8(reading.Time), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The x value is milliseconds since the epoch, the unit QDateTimeAxis works in.
        line->append(static_cast<qreal>(time.toMSecsSinceEpoch()), *percent);
    }
    auto* axisX = new QDateTimeAxis;
    axisX->setFormat(QStringLiteral("MM/dd"));
    chart->addAxis(axisX, Qt::AlignBottom);
    auto* axisY = new QValueAxis;
    axisY->setRange(0, 100);
    axisY->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(axisY, Qt::AlignLeft);
    // The series are added only after both axes are on the chart, because attachAxis needs the
    // series and the axis on the same chart.
    for (auto& [position, line] : lines) {
        chart->addSeries(line);
        line->attachAxis(axisX);
        line->attachAxis(axisY);
    }
    // With no reading that has a percent, the chart has no lines and its legend is hidden.
    chart->legend()->setVisible(!lines.empty());
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("levelChart"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(420, 240);
    return view;
}

} // namespace

PrinterPage::PrinterPage(const PrinterRecord& record, const Settings& settings,
                         const LocalTime& today, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("printerPage"));
    setWindowTitle(QStringLiteral("プリンタの詳細 - ID %1 %2")
                       .arg(record.ID)
                       .arg(Cp932ToQString(FieldText(record.IPAddress))));
    // The field text is copied into a std::string for the reader; on failure it leaves its reason
    // in m_historyError, shown as the last form row.
    const bool haveHistory = ReadPrinterHistory(settings, std::string(FieldText(record.IPAddress)),
                                                today, m_history, m_historyError);

    auto* facts = new QFormLayout;
    facts->addRow(QStringLiteral("コメント:"),
                  Value(this, CellDisplayText(FieldText(record.Comment)), "pageComment"));
    facts->addRow(QStringLiteral("機種名:"),
                  Value(this, Cp932ToQString(FieldText(record.Model)), "pageModel"));
    facts->addRow(QStringLiteral("ステータス:"),
                  Value(this, Utf8(StatusText(record, false)), "pageStatus"));
    // A condition counts only when the record read condition octets and some bit is set; then the
    // list is shown in red bold, otherwise as なし.
    const bool conditions = record.ConditionOctets > 0 && record.Conditions != 0;
    QLabel* conditionLabel = Value(
        this, conditions ? Utf8(ConditionList(record.Conditions, true)) : QStringLiteral("なし"),
        "pageConditions");
    if (conditions)
        conditionLabel->setStyleSheet(QStringLiteral("color: #c01010; font-weight: bold;"));
    facts->addRow(QStringLiteral("状態:"), conditionLabel);
    QStringList alerts;
    // The count is clamped into 0..kMaxAlerts, so a negative or oversized AlertCount never reads
    // past Alerts.
    for (int i = 0; i < std::clamp(record.AlertCount, 0, kMaxAlerts); ++i) {
        const PrinterAlert& alert = record.Alerts[i];
        const std::string_view word = AlertCodeWord(alert.Code);
        const QString description = Cp932ToQString(FieldText(alert.Description));
        // The code's word with the description in parentheses, e.g. a word W and a description D
        // give "W (D)"; the description alone when the code has no word, the word alone when the
        // description is empty.
        alerts << (word.empty()
                       ? description
                       : Utf8(word) + (description.isEmpty() ? QString()
                                                             : QStringLiteral(" (") + description +
                                                                   QStringLiteral(")")));
    }
    facts->addRow(QStringLiteral("警告:"),
                  Value(this,
                        alerts.isEmpty() ? QStringLiteral("なし") : alerts.join(QLatin1Char('\n')),
                        "pageAlerts"));
    const QString none = QStringLiteral("―");
    facts->addRow(QStringLiteral("最後の収集:"),
                  Value(this,
                        m_history.LastCollected.empty() ? none : Utf8(m_history.LastCollected),
                        "pageLastCollected"));
    facts->addRow(QStringLiteral("最後の応答:"),
                  Value(this, m_history.LastAnswered.empty() ? none : Utf8(m_history.LastAnswered),
                        "pageLastAnswered"));
    // fromEnd 1 is the last entry, 2 the one before it; with fewer entries than that the value is
    // the dash, e.g. a history of one month shows a dash for last month.
    const auto pagesOf = [this, &none](std::size_t fromEnd) {
        if (m_history.MonthlyPages.size() < fromEnd)
            return none;
        return QStringLiteral("%1 枚").arg(
            m_history.MonthlyPages[m_history.MonthlyPages.size() - fromEnd].second);
    };
    facts->addRow(QStringLiteral("今月の印刷枚数:"), Value(this, pagesOf(1), "pageThisMonth"));
    facts->addRow(QStringLiteral("先月の印刷枚数:"), Value(this, pagesOf(2), "pageLastMonth"));
    if (!haveHistory)
        facts->addRow(QString(), Value(this, Utf8(m_historyError), "pageHistoryError"));

    // Rows come from SupplyCount clamped into 0..kMaxSupplies, so only filled supply slots are
    // read.
    auto* supplies = new QTableWidget(std::clamp(record.SupplyCount, 0, kMaxSupplies), 6, this);
    supplies->setObjectName(QStringLiteral("pageSupplies"));
    supplies->setHorizontalHeaderLabels({QStringLiteral("消耗品"), QStringLiteral("色"),
                                         QStringLiteral("種類"), QStringLiteral("残量"),
                                         QStringLiteral("警告"), QStringLiteral("残り日数")});
    supplies->verticalHeader()->hide();
    supplies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < supplies->rowCount(); ++row) {
        const PrinterSupply& supply = record.Supplies[row];
        const std::string_view warning = SupplyWarning(supply, settings.SupplyWarnPercent);
        const std::string_view kind = SupplyClassText(supply);
        supplies->setItem(row, 0,
                          new QTableWidgetItem(Cp932ToQString(FieldText(supply.Description))));
        supplies->setItem(row, 1, new QTableWidgetItem(Cp932ToQString(FieldText(supply.Colorant))));
        // The kind text "receptacle" shows as 回収容器, an empty kind as a blank cell, any other kind
        // as 消耗品.
        supplies->setItem(row, 2,
                          new QTableWidgetItem(kind == "receptacle" ? QStringLiteral("回収容器")
                                               : kind.empty()       ? QString()
                                                                    : QStringLiteral("消耗品")));
        // A supply with a percent gets a progress bar as the cell's widget; one without gets the
        // level text as a plain item instead.
        if (const std::optional<int> percent = SupplyPercent(supply)) {
            auto* bar = new QProgressBar(supplies);
            bar->setRange(0, 100);
            bar->setValue(*percent);
            bar->setFormat(QStringLiteral("%p%"));
            supplies->setCellWidget(row, 3, bar);
        } else {
            supplies->setItem(row, 3, new QTableWidgetItem(Utf8(SupplyLevelText(supply))));
        }
        // Every row gets a red warning item; it is empty when SupplyWarning returns nothing at the
        // configured warning percent.
        auto* warningItem = new QTableWidgetItem(Utf8(warning));
        warningItem->setForeground(QColor(0xC0, 0x10, 0x10));
        supplies->setItem(row, 4, warningItem);
        // Days left are looked up by the supply's row; rows past the end of DaysLeft, or with no
        // estimate, get a blank cell.
        const std::optional<int> days = static_cast<std::size_t>(row) < m_history.DaysLeft.size()
                                            ? m_history.DaysLeft[row]
                                            : std::nullopt;
        supplies->setItem(
            row, 5, new QTableWidgetItem(days ? QStringLiteral("%1 日").arg(*days) : QString()));
    }
    supplies->horizontalHeader()->setStretchLastSection(true);
    supplies->setColumnWidth(0, 170);
    supplies->setColumnWidth(3, 110);

    auto* charts = new QHBoxLayout;
    charts->addWidget(MonthlyChart(m_history, this));
    charts->addWidget(LevelChart(m_history, this));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    // The Close button has the reject role, so it closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(facts);
    layout->addWidget(supplies, 1);
    // Stretch factors 1 and 2: the charts get twice the extra height the supplies table gets.
    layout->addLayout(charts, 2);
    layout->addWidget(buttons);
    resize(960, 760);
}

} // namespace qivor::ui
