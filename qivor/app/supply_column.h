#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qivor/model/printer_table.h"

namespace qivor {

// The column after the nine of the list: the lowest supply of each printer, as
// the last query read its supplies.
constexpr int kSupplyColumn = 9;
constexpr std::string_view kSupplyColumnTitle = "消耗品";
constexpr int kSupplyColumnWidth = 120;

enum class SupplyMark { None, Low, Empty };

struct SupplyCell {
    std::string text;           // "5% LOW", "some remaining"; empty without supplies
    std::optional<int> percent; // of the supply shown, for its level bar
    SupplyMark mark = SupplyMark::None;
};

// The supply with the lowest level (percentages first, then the printer's words
// for some remaining, a level without capacity, unknown and other), its level in
// the words of --status, LOW at or below warnPercent and EMPTY at 0 %, FULL for a
// receptacle with warnPercent or less of its space left.
SupplyCell LowestSupplyCell(const PrinterRecord& record, int warnPercent);

// Where a printer goes in a sort on the column, lowest first: its lowest
// percentage (0 to 100), then the words, then printers without supplies.
int SupplySortRank(const PrinterRecord& record);

// What the status cell's tooltip says of a printer (UTF-8): its conditions in
// Japanese, its alerts with a Japanese word where there is one, and every supply
// with its level and warning. Empty when the last query read none of these.
std::string AttentionTooltip(const PrinterRecord& record, int warnPercent);

} // namespace qivor
