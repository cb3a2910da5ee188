/*
 * Shows the core printer table as a Qt table model. Refill copies the cell texts of each listed
 * printer as CP932 bytes, kColumns cells per row, plus supply and attention data per row. A cell
 * is converted to a QString only when the view first asks for it. A search keeps m_shown, the
 * full-row numbers of the matching rows, and FullRow maps each shown row through it, so every role
 * reads the same cells whether filtered or not. The search's row texts are made lazily and cleared
 * on each Refill.
 */
#include "qivor/ui/printer_list_model.h"

#include "qivor/app/list_filter.h"
#include "qivor/ui/qt_text.h"

namespace qivor::ui {

// First cuts at twice the limit in bytes, since a CP932 character takes one or two bytes: a limit
// of 40 keeps at most 80 bytes. Printable ASCII is taken as is and cut to the limit. Other text is
// converted; line breaks and tabs become spaces, other control characters become the replacement
// character, and the result is cut to the limit in characters. A negative limit means no cut.
QString CellDisplayText(std::string_view cp932, qsizetype maxCharacters) {
    if (maxCharacters >= 0 && cp932.size() > static_cast<std::size_t>(maxCharacters) * 2)
        cp932 = cp932.substr(0, static_cast<std::size_t>(maxCharacters) * 2);
    bool plain = true;
    for (char c : cp932) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            plain = false;
            break;
        }
    }
    if (plain) {
        if (maxCharacters >= 0 && cp932.size() > static_cast<std::size_t>(maxCharacters))
            cp932 = cp932.substr(0, static_cast<std::size_t>(maxCharacters));
        return QString::fromLatin1(cp932.data(), static_cast<qsizetype>(cp932.size()));
    }
    QString text = Cp932ToQString(cp932);
    // A CR LF pair becomes one space, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QChar::ReplacementCharacter;
    }
    if (maxCharacters >= 0 && text.size() > maxCharacters)
        text.truncate(maxCharacters);
    return text;
}

PrinterListModel::PrinterListModel(ProgramState& state, QObject* parent)
    : QAbstractTableModel(parent), m_state(state) {}

// Row r's cells sit at r*kColumns onward in m_bytes; the last cell of each row holds the
// lowest-supply text. Each row's supply and attention entries have the row's index in m_supplies
// and m_attention.
void PrinterListModel::Refill() {
    beginResetModel();
    bool debug = DebugStatusOn(m_state.settings);
    std::vector<int> rows = FillListRows(m_state.list);
    m_rows = static_cast<int>(rows.size());
    std::size_t cells = static_cast<std::size_t>(m_rows) * kColumns;
    m_bytes.resize(cells);
    // Cleared and resized, so no earlier conversion survives; m_converted marks every cell as not
    // yet made.
    m_cells.clear();
    m_cells.resize(static_cast<qsizetype>(cells));
    m_converted.assign(cells, false);
    std::size_t cell = 0;
    m_supplies.clear();
    m_supplies.reserve(rows.size());
    m_attention.clear();
    m_attention.reserve(rows.size());
    for (int index : rows) {
        const PrinterRecord& record = m_state.list.PrinterTable[index];
        for (int column = 0; column < kListColumnCount; ++column)
            m_bytes[cell++] = CellText(record, column, debug);
        m_supplies.push_back(LowestSupplyCell(record, m_state.settings.SupplyWarnPercent));
        m_attention.push_back({record.ConditionOctets > 0 && record.Conditions != 0,
                               AttentionTooltip(record, m_state.settings.SupplyWarnPercent)});
        m_bytes[cell++] = m_supplies.back().text;
    }
    // The sort mark is dropped on each refill; OnColumnClick sets it again after sorting.
    m_markedColumn = -1;
    m_rowTexts.clear();
    // The current search text is applied to the new rows before the reset ends.
    ApplyFilter();
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void PrinterListModel::MarkSortedColumn(int column) {
    m_markedColumn = column;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void PrinterListModel::SetFilter(const QString& text) {
    if (text == m_filter)
        return;
    const std::string query = text.toStdString();
    const bool filtered = !text.isEmpty();
    std::vector<int> shown;
    if (filtered) {
        // A text typed on from the one before: only the rows shown can hold it.
        const bool narrowing =
            m_filtered &&
            FoldFilterText(query).find(FoldFilterText(m_filter.toStdString())) != std::string::npos;
        MakeRowTexts();
        shown =
            narrowing ? FilterRowsAmong(m_rowTexts, query, m_shown) : FilterRows(m_rowTexts, query);
    }
    // The same rows as before (every row, or the same few): the view keeps its
    // rows, selection and place, and nothing is laid out again.
    const auto count = [this](bool isFiltered, const std::vector<int>& rows) {
        return isFiltered ? static_cast<int>(rows.size()) : m_rows;
    };
    // Same when both states show all rows, or both show equal lists. Example: 5 rows unfiltered,
    // then a search matching all 5: both counts equal m_rows, so no reset.
    const bool same = count(filtered, shown) == count(m_filtered, m_shown) &&
                      (count(filtered, shown) == m_rows || shown == m_shown);
    if (same) {
        m_filter = text;
        m_filtered = filtered;
        m_shown = std::move(shown);
        return;
    }
    beginResetModel();
    m_filter = text;
    m_filtered = filtered;
    m_shown = std::move(shown);
    endResetModel();
}

// Continues from the rows already made and adds at most `most` rows per call; returns true once
// every row has its text.
bool PrinterListModel::MakeRowTexts(int most) {
    m_rowTexts.reserve(static_cast<std::size_t>(m_rows));
    const std::span<const std::string> cells(m_bytes);
    for (int row = static_cast<int>(m_rowTexts.size()); row < m_rows && most > 0; ++row, --most)
        m_rowTexts.push_back(
            FilterRowText(cells.subspan(static_cast<std::size_t>(row) * kColumns, kColumns)));
    return static_cast<int>(m_rowTexts.size()) >= m_rows;
}

// A full search on fresh rows: the old m_shown no longer applies, so nothing is narrowed.
void PrinterListModel::ApplyFilter() {
    m_filtered = !m_filter.isEmpty();
    m_shown.clear();
    if (!m_filtered)
        return;
    MakeRowTexts();
    m_shown = FilterRows(m_rowTexts, m_filter.toStdString());
}

// Returns 0 for a row out of range; otherwise the id comes from the row's first cell.
int32_t PrinterListModel::SelectedIdOfRow(int row) const {
    if (row < 0 || row >= rowCount())
        return 0;
    return SelectedID(m_bytes[static_cast<std::size_t>(FullRow(row)) * kColumns]);
}

// Linear over the shown rows; -1 when the search hides the id or it is absent.
int PrinterListModel::RowOfId(int32_t id) const {
    for (int row = 0; row < rowCount(); ++row) {
        if (SelectedIdOfRow(row) == id)
            return row;
    }
    return -1;
}

// Each cell is converted once and cached; the reference stays valid until m_cells is cleared or
// resized.
const QString& PrinterListModel::DisplayText(int row, int column) const {
    std::size_t cell = static_cast<std::size_t>(FullRow(row)) * kColumns + column;
    if (!m_converted[cell]) {
        m_cells[static_cast<qsizetype>(cell)] =
            CellDisplayText(m_bytes[cell], kCellDisplayCharacters);
        m_converted[cell] = true;
    }
    return m_cells[static_cast<qsizetype>(cell)];
}

int PrinterListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_filtered ? static_cast<int>(m_shown.size()) : m_rows;
}

int PrinterListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant PrinterListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(index.row(), index.column());
    case Qt::ToolTipRole:
        // The last list column and the supply column show the attention tooltip when one exists;
        // otherwise the cell's text with the default limit.
        if (index.column() == kListColumnCount - 1 || index.column() == kSupplyColumn) {
            const std::string& tooltip =
                m_attention[static_cast<std::size_t>(FullRow(index.row()))].tooltip;
            if (!tooltip.empty())
                return QString::fromUtf8(tooltip.data(), static_cast<qsizetype>(tooltip.size()));
        }
        return CellDisplayText(
            m_bytes[static_cast<std::size_t>(FullRow(index.row())) * kColumns + index.column()]);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::AlignVCenter |
            (index.column() < kListColumnCount && kListColumns[index.column()].alignRight
                 ? Qt::AlignRight
                 : Qt::AlignLeft));
    case kSupplyPercentRole: {
        if (index.column() != kSupplyColumn)
            return QVariant();
        const SupplyCell& supply = m_supplies[static_cast<std::size_t>(FullRow(index.row()))];
        return supply.percent ? QVariant(*supply.percent) : QVariant();
    }
    case kConditionRole:
        // True only in the last list column, for a row whose record has condition octets and
        // nonzero conditions.
        return index.column() == kListColumnCount - 1 &&
               m_attention[static_cast<std::size_t>(FullRow(index.row()))].condition;
    case kSupplyMarkRole:
        if (index.column() != kSupplyColumn)
            return QVariant();
        return static_cast<int>(m_supplies[static_cast<std::size_t>(FullRow(index.row()))].mark);
    default:
        return QVariant();
    }
}

QVariant PrinterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole: {
        // The marked column's title comes from the sort state; the others come from the fixed
        // titles.
        std::string title = m_markedColumn == section
                                ? SortedColumnTitle(section, section, m_state.sort)
                            : section == kSupplyColumn ? std::string(kSupplyColumnTitle)
                                                       : std::string(kListColumns[section].title);
        return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (section < kListColumnCount && kListColumns[section].alignRight
                                        ? Qt::AlignRight
                                        : Qt::AlignLeft));
    default:
        return QVariant();
    }
}

} // namespace qivor::ui
