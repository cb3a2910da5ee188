#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qivor/app/list_view.h"
#include "qivor/app/supply_column.h"

namespace qivor::ui {

// The printer list for a QTableView: one row per live record in table order, the
// nine columns of the list and the lowest supply after them, only the rows that hold the filter
// text when one is set. Holds only what FillList last built: the record each row stands for and the
// texts of its cells, so that painting never touches the table while a run's workers write to it.
// Read-only; every change of the table goes through the commands, which then call Refill.
class PrinterListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // The columns shown: the list's nine and the supplies.
    static constexpr int kColumns = kListColumnCount + 1;
    // The supplies cell's level in percent (int; none without one) and its
    // SupplyMark (int), for the level bar and the colour of LOW and EMPTY.
    static constexpr int kSupplyPercentRole = Qt::UserRole + 1;
    static constexpr int kSupplyMarkRole = Qt::UserRole + 2;
    // True in the status cell of a printer with a condition (jam, door open, no
    // paper, offline...): the cell gets a mark, its tooltip says which.
    static constexpr int kConditionRole = Qt::UserRole + 3;

    explicit PrinterListModel(ProgramState& state, QObject* parent = nullptr);

    // Rebuilds every row from the table, sets PrinterCount and puts the plain
    // titles back (FillList).
    void Refill();
    // Puts the sort mark on the title of column (after a column click).
    void MarkSortedColumn(int column);

    // Shows only the rows where a cell holds text (UTF-8, as typed); an empty
    // text shows every row. Kept across Refill.
    void SetFilter(const QString& text);
    QString Filter() const { return m_filter; }
    // Makes the texts the filter compares (once after a refill) for some more
    // rows, a step short enough not to hold the window for a frame, so that the
    // next SetFilter finds them made. True when every row has its text.
    bool PrepareFilter() { return MakeRowTexts(kRowsPerPrepareStep); }
    static constexpr int kRowsPerPrepareStep = 256;
    // Every row FillList made, shown or not.
    int AllRowCount() const { return m_rows; }

    // The ID the row stands for, read from its first column as the list does
    // (0 for no such row).
    int32_t SelectedIdOfRow(int row) const;
    // The shown row that stands for id, or -1.
    int RowOfId(int32_t id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    // The display text of a cell, converted when the view first asks for it.
    const QString& DisplayText(int row, int column) const;
    // Which rows are shown, after a refill.
    void ApplyFilter();
    // Each row's cells in the form the filter compares, once after a refill:
    // up to most more rows; true when every row has its text.
    bool MakeRowTexts(int most = std::numeric_limits<int>::max());
    int FullRow(int row) const { return m_filtered ? m_shown[static_cast<std::size_t>(row)] : row; }

    ProgramState& m_state;
    // Row-major, kListColumnCount per row: the cells' bytes as FillList found
    // them, and their display texts once converted (only rows the view shows
    // are ever converted).
    std::vector<std::string> m_bytes;
    std::vector<SupplyCell> m_supplies; // one a row
    struct Attention {
        bool condition = false;
        std::string tooltip; // UTF-8, empty when there is nothing to say
    };
    std::vector<Attention> m_attention; // one a row
    mutable QVector<QString> m_cells;
    mutable std::vector<bool> m_converted;
    int m_rows = 0;
    int m_markedColumn = -1;
    // The filter: its text, each row's cells in the form it compares (made on
    // the first filter after a refill) and the rows shown.
    QString m_filter;
    std::vector<std::string> m_rowTexts;
    bool m_filtered = false;
    std::vector<int> m_shown;
};

// A stored text as one line of a list cell: CP932 decoded (invalid bytes as
// U+FFFD), line breaks and tabs as spaces, other control characters as U+FFFD.
// A cell shows at most maxCharacters of it (the tooltip shows the whole text).
QString CellDisplayText(std::string_view cp932, qsizetype maxCharacters = -1);

// More than any column can show on a screen.
constexpr qsizetype kCellDisplayCharacters = 100;

} // namespace qivor::ui
