/*
 * Shows the page counts of a period (this month, last month or chosen dates) as a sortable table,
 * a totals line and a bar chart of the printers with the most pages, and saves them as CSV.
 * Refresh is the only path that reads usage. It sets m_rows and m_shownPeriod, which ShowRows,
 * ShowChart and Export then use, so a save writes what is on screen even after the date fields
 * have changed. The table model keeps its own converted copy of the rows and an index order;
 * sorting rearranges only that order. Choosing a period calls Refresh at once, except for the
 * chosen range, which waits for the Show button.
 */
#include "qivor/ui/usage_window.h"

#include <algorithm>
#include <array>
#include <numeric>

#include <QAbstractTableModel>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include "qivor/app/history_reports.h"
#include "qivor/history/usage_summary.h"
#include "qivor/model/file_replace.h"
#include "qivor/model/list_file.h"
#include "qivor/model/user_interface.h"
#include "qivor/ui/qt_text.h"

namespace qivor::ui {

namespace {

// These match the positions of the period list's three entries.
enum PeriodChoice { kThisMonth, kLastMonth, kChosen };

// Columns before kFirstCount are texts and the rest are numbers. kUsageColumnCount sizes the
// titles, the widths and the model's columns.
enum UsageColumn {
    kAddress,
    kComment,
    kModel,
    kSysName,
    kFirstCount,
    kLastCount,
    kPages,
    kMono,
    kColor,
    kTwoSided,
    kCollections,
    kUsageColumnCount
};

const char* const kUsageTitles[kUsageColumnCount] = {
    "IPアドレス", "コメント", "機種名", "システム名", "最初のカウント", "最後のカウント",
    "印刷枚数",   "モノクロ", "カラー", "両面",       "収集回数",
};

// The printers the chart shows at most.
constexpr std::size_t kChartPrinters = 10;

// Groups the digits the Japanese way; for example, 1234567 shows as "1,234,567".
QString Pages(int64_t pages) {
    static const QLocale japanese(QLocale::Japanese);
    return japanese.toString(static_cast<qlonglong>(pages));
}

} // namespace

// The rows of the usage table: each printer's texts converted once and its
// numbers kept as numbers, shown in the order of the last sort. A thousand
// printers cost no more than their vector: the cells are made as they are painted.
class UsageTableModel : public QAbstractTableModel {
  public:
    explicit UsageTableModel(QObject* parent) : QAbstractTableModel(parent) {}

    // Inside the model reset, views drop every index they held. The order is reset to the file
    // order and the last sort is then applied again. With no sort yet, three rows show as 0, 1, 2.
    void SetRows(const std::vector<UsageRow>& rows) {
        beginResetModel();
        m_rows.clear();
        m_rows.reserve(rows.size());
        for (const UsageRow& row : rows) {
            Row shown;
            shown.texts = {Cp932ToQString(row.Address), Cp932ToQString(row.Comment),
                           Cp932ToQString(row.Model), Cp932ToQString(row.SysName)};
            // In the same order as the number columns, from kFirstCount to kCollections.
            shown.numbers = {row.FirstCount, row.LastCount,     row.Pages,      row.MonoPages,
                             row.ColorPages, row.TwoSidedPages, row.Collections};
            m_rows.push_back(std::move(shown));
        }
        m_order.resize(m_rows.size());
        std::iota(m_order.begin(), m_order.end(), 0);
        Order();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // A flat table: no cell has children.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : kUsageColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= kUsageColumnCount)
            return QVariant();
        // The view's row is mapped through the order to the stored row.
        const Row& row = m_rows[static_cast<std::size_t>(m_order[index.row()])];
        const int column = index.column();
        if (role == Qt::TextAlignmentRole)
            return column >= kFirstCount ? QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter)
                                         : QVariant();
        if (role != Qt::DisplayRole)
            return QVariant();
        if (column < kFirstCount)
            return row.texts[static_cast<std::size_t>(column)];
        const std::optional<int64_t>& number =
            row.numbers[static_cast<std::size_t>(column - kFirstCount)];
        // An unknown count shows as an empty cell, not as 0.
        return number ? Pages(*number) : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < kUsageColumnCount)
            return QString::fromUtf8(kUsageTitles[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // Texts in their character order, numbers by value with an unknown one
    // before every known one; rows that compare equal keep their order.
    void sort(int column, Qt::SortOrder order) override {
        // An out-of-range column leaves the order and the views untouched.
        if (column < 0 || column >= kUsageColumnCount)
            return;
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Persistent indexes, such as the selection, are noted by the stored row they point at and
        // then moved to that row's new place. For example, if view row 0 held stored row 2 and the
        // new order is 0, 1, 2, the index moves to view row 2.
        const QModelIndexList before = persistentIndexList();
        std::vector<int> rowsBefore;
        for (const QModelIndex& index : before)
            rowsBefore.push_back(m_order[index.row()]);
        m_sortColumn = column;
        m_sortOrder = order;
        Order();
        // The inverse of the order: for each stored row, its place in the view.
        std::vector<int> placeOf(m_order.size());
        for (std::size_t place = 0; place < m_order.size(); ++place)
            placeOf[static_cast<std::size_t>(m_order[place])] = static_cast<int>(place);
        QModelIndexList after;
        for (std::size_t i = 0; i < rowsBefore.size(); ++i)
            after << index(placeOf[static_cast<std::size_t>(rowsBefore[i])], before[i].column());
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

  private:
    struct Row {
        std::array<QString, kFirstCount> texts;
        std::array<std::optional<int64_t>, kUsageColumnCount - kFirstCount> numbers;
    };

    // With no column sorted yet, the file order stands. Texts compare by QString's operator<,
    // which compares UTF-16 code units. Descending swaps the comparison's arguments, and
    // stable_sort keeps equal rows in their order before the sort.
    void Order() {
        if (m_sortColumn < 0)
            return;
        const int column = m_sortColumn;
        auto less = [this, column](int a, int b) {
            const Row& left = m_rows[static_cast<std::size_t>(a)];
            const Row& right = m_rows[static_cast<std::size_t>(b)];
            if (column < kFirstCount)
                return left.texts[static_cast<std::size_t>(column)] <
                       right.texts[static_cast<std::size_t>(column)];
            const std::size_t number = static_cast<std::size_t>(column - kFirstCount);
            // An unknown count takes the value -1, so it sorts below any count of 0 or more.
            return left.numbers[number].value_or(-1) < right.numbers[number].value_or(-1);
        };
        if (m_sortOrder == Qt::AscendingOrder)
            std::stable_sort(m_order.begin(), m_order.end(), less);
        else
            std::stable_sort(m_order.begin(), m_order.end(),
                             [&less](int a, int b) { return less(b, a); });
    }

    std::vector<Row> m_rows;
    std::vector<int> m_order; // the rows shown, in their order
    // -1 until the first sort.
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

namespace {

// Expects yyyy-MM-dd; a string that does not parse gives an invalid QDate.
QDate ToDate(const std::string& day) {
    return QDate::fromString(QString::fromStdString(day), Qt::ISODate);
}

} // namespace

// Ends by choosing this month, so constructing the window already reads usage and may show a
// message.
UsageWindow::UsageWindow(const Settings& settings, UserInterface& ui, LocalClock clock,
                         QWidget* parent)
    : QDialog(parent), m_settings(settings), m_ui(ui), m_clock(std::move(clock)) {
    setObjectName(QStringLiteral("usageWindow"));
    setWindowTitle(QStringLiteral("印刷枚数の集計"));

    m_period = new QComboBox(this);
    m_period->setObjectName(QStringLiteral("usagePeriod"));
    m_period->addItems(
        {QStringLiteral("今月"), QStringLiteral("先月"), QStringLiteral("期間を指定")});
    m_from = new QDateEdit(this);
    m_from->setObjectName(QStringLiteral("usageFrom"));
    m_to = new QDateEdit(this);
    m_to->setObjectName(QStringLiteral("usageTo"));
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) +
                              48);
    }
    m_show = new QPushButton(QStringLiteral("表示(&S)"), this);
    m_show->setObjectName(QStringLiteral("usageShow"));
    m_periodText = new QLabel(this);
    m_periodText->setObjectName(QStringLiteral("usagePeriodText"));

    auto* periodRow = new QHBoxLayout;
    auto* periodLabel = new QLabel(QStringLiteral("期間(&P):"), this);
    periodLabel->setBuddy(m_period);
    periodRow->addWidget(periodLabel);
    periodRow->addWidget(m_period);
    periodRow->addSpacing(12);
    periodRow->addWidget(m_from);
    periodRow->addWidget(new QLabel(QStringLiteral("〜"), this));
    periodRow->addWidget(m_to);
    periodRow->addWidget(m_show);
    periodRow->addSpacing(12);
    periodRow->addWidget(m_periodText, 1);

    m_model = new UsageTableModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("usageTable"));
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // By address at first, as the CSV file has them.
    m_table->horizontalHeader()->setSortIndicator(kAddress, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // One width per column, in column order; the last column also stretches.
    const int widths[kUsageColumnCount] = {110, 170, 140, 120, 100, 100, 80, 80, 70, 70, 70};
    for (int column = 0; column < kUsageColumnCount; ++column)
        m_table->setColumnWidth(column, widths[column]);

    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("usageTotals"));

    m_chart = new QChartView(this);
    m_chart->setObjectName(QStringLiteral("usageChart"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    // Each printer's name needs a line of its own beside its bar, or the axis
    // cuts it to "...".
    m_chart->setMinimumHeight(static_cast<int>(kChartPrinters) * (fontMetrics().height() + 8) +
                              110);

    m_export = new QPushButton(QStringLiteral("CSV ファイルに保存(&E)..."), this);
    m_export->setObjectName(QStringLiteral("usageExport"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(m_export);
    bottomRow->addStretch(1);
    bottomRow->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(periodRow);
    layout->addWidget(m_table, 3);
    layout->addWidget(m_totals);
    layout->addWidget(m_chart, 2);
    layout->addLayout(bottomRow);

    // activated comes only from the user's choice. The Show button reads a chosen range only when
    // pressed.
    connect(m_period, &QComboBox::activated, this, &UsageWindow::OnPeriodChoice);
    connect(m_show, &QPushButton::clicked, this, &UsageWindow::Refresh);
    connect(m_export, &QPushButton::clicked, this, &UsageWindow::Export);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(1100, 780);
    OnPeriodChoice(kThisMonth);
}

// Also sets the list itself, because the constructor calls it directly. A chosen range enables the
// date fields and Show and reads nothing yet. Either month fills the now-disabled fields from the
// clock and reads at once.
void UsageWindow::OnPeriodChoice(int choice) {
    m_period->setCurrentIndex(choice);
    const bool chosen = choice == kChosen;
    m_from->setEnabled(chosen);
    m_to->setEnabled(chosen);
    m_show->setEnabled(chosen);
    if (chosen) {
        m_from->setFocus();
        return;
    }
    const UsagePeriod period =
        choice == kLastMonth ? PreviousMonth(m_clock()) : CurrentMonth(m_clock());
    m_from->setDate(ToDate(period.From));
    m_to->setDate(ToDate(period.To));
    Refresh();
}

// Fixed-width yyyy-MM-dd strings sort as the dates do, which is what the comparison in Refresh
// relies on.
UsagePeriod UsageWindow::Period() const {
    return {m_from->date().toString(Qt::ISODate).toStdString(),
            m_to->date().toString(Qt::ISODate).toStdString()};
}

bool UsageWindow::Refresh() {
    const UsagePeriod period = Period();
    // A start after the end is refused with nothing changed; equal dates give one day.
    if (period.From > period.To) {
        ShowAppMessage(m_ui, "期間の始めの日が終わりの日より後になっています。", MessageButtons::OK,
                       MessageIcon::Warning);
        return false;
    }
    std::vector<UsageRow> rows;
    m_ui.SetWaitCursor(true);
    const bool read = ReadUsage(m_settings, period, m_ui, rows);
    m_ui.SetWaitCursor(false);
    m_rows = std::move(rows); // a failed read shows nothing rather than another period's pages
    m_shownPeriod = period;
    ShowRows();
    ShowChart();
    // The rows of a failed read are not offered for saving.
    m_export->setEnabled(read);
    return read;
}

// The label counts the rows that were read. SetRows keeps the sort the column titles show.
void UsageWindow::ShowRows() {
    m_periodText->setText(QStringLiteral("%1 〜 %2 の %3 台")
                              .arg(QString::fromStdString(m_shownPeriod.From),
                                   QString::fromStdString(m_shownPeriod.To))
                              .arg(m_rows.size()));
    // In the order the column titles' sort mark asks for.
    m_model->SetRows(m_rows);

    const UsageTotals totals = SumUsage(m_rows);
    // The counters no printer of the period has stay out of sight.
    m_table->setColumnHidden(kMono, !totals.MonoPages);
    m_table->setColumnHidden(kColor, !totals.ColorPages);
    m_table->setColumnHidden(kTwoSided, !totals.TwoSidedPages);
    QString text =
        QStringLiteral("合計: %1 台 %2 枚").arg(totals.Printers).arg(Pages(totals.Pages));
    // The pairs refer to the totals' optionals rather than copies.
    const std::pair<const char*, const std::optional<int64_t>&> parts[] = {
        {"モノクロ", totals.MonoPages},
        {"カラー", totals.ColorPages},
        {"両面", totals.TwoSidedPages}};
    for (const auto& [name, pages] : parts) {
        if (pages)
            text += QStringLiteral("　%1 %2 枚").arg(QString::fromUtf8(name), Pages(*pages));
    }
    m_totals->setText(text);
}

// A new chart replaces the old one each time. QChartView's setChart gives up the old chart without
// deleting it, hence the delete after the swap.
void UsageWindow::ShowChart() {
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("印刷枚数の多いプリンタ"));
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    // Indices into m_rows, at most kChartPrinters of them. Walking them backwards puts the first
    // index at the top.
    const std::vector<std::size_t> most = MostPages(m_rows, kChartPrinters);
    auto* set = new QBarSet(QStringLiteral("印刷枚数"));
    QStringList names;
    qint64 highest = 0;
    // The horizontal bars go upwards: the most pages last, so it stands on top.
    for (auto it = most.rbegin(); it != most.rend(); ++it) {
        const UsageRow& row = m_rows[*it];
        // The comment says which printer it is to most people; the address
        // stands in for none. Two bars never share a name (the axis would
        // merge them): a repeated one gets its address.
        QString name = Cp932ToQString(row.Comment).simplified().left(14);
        if (name.isEmpty() || names.contains(name))
            name = Cp932ToQString(row.Address);
        names << name;
        *set << static_cast<qreal>(row.Pages);
        highest = std::max<qint64>(highest, row.Pages);
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    // The window's text colour keeps the labels outside the bars readable against the background.
    set->setLabelColor(palette().color(QPalette::WindowText));
    chart->addSeries(series);
    auto* printers = new QBarCategoryAxis;
    printers->append(names);
    chart->addAxis(printers, Qt::AlignLeft);
    series->attachAxis(printers);
    auto* pages = new QValueAxis;
    // The range reaches 15% above the highest bar to leave room for the labels; for example, 2000
    // gives 2300 before the nice-number rounding. With no bars or only zero bars, the range is 0
    // to 1.
    pages->setRange(0, highest > 0 ? static_cast<qreal>(highest) * 1.15 : 1.0);
    pages->setLabelFormat(QStringLiteral("%d"));
    pages->applyNiceNumbers();
    pages->setTitleText(QStringLiteral("枚"));
    chart->addAxis(pages, Qt::AlignBottom);
    series->attachAxis(pages);
    QChart* old = m_chart->chart();
    m_chart->setChart(chart);
    delete old;
}

// The suggested file name comes from the period shown. Cancelling returns false without writing.
// The rows are written in m_rows' order, not the table's sort order. A non-zero error from
// ReplaceFileContents is shown with the path.
bool UsageWindow::Export() {
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.initialPath = "QIVOR_usage_" + m_shownPeriod.From + "_" + m_shownPeriod.To + ".csv";
    request.defaultExtension = "csv";
    request.filters = {kCsvFileFilter};
    const std::optional<std::string> path = m_ui.ChooseFile(request);
    if (!path)
        return false;
    const int error = ReplaceFileContents(*path, FormatUsageCsv(m_rows));
    if (error != 0) {
        ShowSystemError(m_ui, kListWriteErrorText, error, *path);
        return false;
    }
    return true;
}

} // namespace qivor::ui
