#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qivor/app/program_state.h"
#include "qivor/model/printer_table.h"
#include "qivor/model/status_text.h" // StatusText, the status cell

namespace qivor {

// The printer list as the window shows it: which record each row stands for,
// what each cell says and how a column click sorts the table. No toolkit here;
// the window only draws what these give.

constexpr int kListColumnCount = 9;

struct ListColumn {
    std::string_view title; // UTF-8
    int width;              // pixels
    bool alignRight;
};

constexpr ListColumn kListColumns[kListColumnCount] = {
    {"ID", 50, false},
    {"コメント", 150, false},
    {"ＩＰアドレス", 120, false},
    {"機種名", 150, false},
    {"カウント値", 100, true},
    {"システム名", 150, false},
    {"システムロケーション", 150, false},
    {"システムコンタクト", 150, false},
    {"ステータス", 130, false},
};

constexpr std::string_view kSortMarkUp = "△";
constexpr std::string_view kSortMarkDown = "▽";

// True when the setting Debug is exactly "YES": the status cells then show numbers.
bool DebugStatusOn(const Settings& settings);

// The rows of the list: the index of each live record in table order, from the
// start to the end mark, dead slots left out. Sets PrinterCount to the number of rows.
std::vector<int> FillListRows(PrinterList& list);

// The text of one cell: CP932 bytes as stored for the text columns, ASCII for
// the number and status columns.
std::string CellText(const PrinterRecord& record, int column, bool debugStatus);

// The record ID a row stands for, from the text of its first column: the leading
// decimal digits, 0 when the text does not start with a digit (or no row).
int32_t SelectedID(std::string_view firstColumnText);

// A column click: sorts the records before the end mark (dead slots included) in
// place by that column, in the direction SortToggle gives, then flips SortToggle
// and marks the list changed. The caller then rebuilds the rows and puts the
// mark on the title (SortedColumnTitle).
void SortByColumn(PrinterList& list, SortState& sort, int column);

// The title of a column after a sort by sortedColumn: "△" when SortToggle is now
// 1, "▽" when it is 0, on that column only.
std::string SortedColumnTitle(int column, int sortedColumn, const SortState& sort);

} // namespace qivor
