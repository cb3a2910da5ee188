/*
 * Picks the supply a record shows in the list's supply column, ranks records for sorting on that
 * column, and writes the status cell's tooltip. Rank puts every supply on one scale: the
 * percentage 0 to 100 when SupplyPercent gives one, then 101 to 105 for the level words. Because
 * LowestSupplyCell and SupplySortRank both go through Lowest, the cell and the sort agree on which
 * supply is lowest.
 */
#include "qivor/app/supply_column.h"

#include <algorithm>

#include "qivor/history/supply_status.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_words.h"
#include "qivor/model/text_encoding.h"

namespace qivor {

namespace {

constexpr int32_t kLevelOther = -1;
constexpr int32_t kLevelUnknown = -2;
constexpr int32_t kLevelSomeRemaining = -3;
// Above any rank Rank can give (at most 105), so printers without supplies sort last.
constexpr int kNoSupplies = 1000;

int Rank(const PrinterSupply& supply) {
    if (std::optional<int> percent = SupplyPercent(supply))
        return *percent;
    if (supply.Level == kLevelSomeRemaining)
        return 101;
    if (supply.Level >= 0)
        return 102; // a level without a capacity to compare it with
    // Any other negative level ranks 105, after unknown and other.
    return supply.Level == kLevelUnknown ? 103 : (supply.Level == kLevelOther ? 104 : 105);
}

const PrinterSupply* Lowest(const PrinterRecord& record) {
    // Clamped so that a stored count outside the table's range never reads past Supplies; the
    // strict less-than keeps the first of equal ranks.
    const int count = std::clamp(record.SupplyCount, 0, kMaxSupplies);
    const PrinterSupply* lowest = nullptr;
    for (int i = 0; i < count; ++i) {
        if (lowest == nullptr || Rank(record.Supplies[i]) < Rank(*lowest))
            lowest = &record.Supplies[i];
    }
    return lowest;
}

} // namespace

SupplyCell LowestSupplyCell(const PrinterRecord& record, int warnPercent) {
    SupplyCell cell;
    const PrinterSupply* supply = Lowest(record);
    // No supplies: an empty text, no percent and no mark.
    if (supply == nullptr)
        return cell;
    cell.text = SupplyLevelText(*supply);
    cell.percent = SupplyPercent(*supply);
    // The warning of --status: a receptacle (a waste toner box) with little space
    // left is FULL, marked as a low consumable is.
    const std::string_view warning = SupplyWarning(*supply, warnPercent);
    if (warning.empty())
        return cell;
    // Only EMPTY gets its own mark; LOW and FULL are both marked Low.
    cell.mark = warning == "EMPTY" ? SupplyMark::Empty : SupplyMark::Low;
    cell.text += " ";
    cell.text += warning;
    return cell;
}

int SupplySortRank(const PrinterRecord& record) {
    const PrinterSupply* supply = Lowest(record);
    return supply != nullptr ? Rank(*supply) : kNoSupplies;
}

std::string AttentionTooltip(const PrinterRecord& record, int warnPercent) {
    std::string text;
    // Conditions are listed only when at least one octet was received and some bit is set.
    if (record.ConditionOctets > 0 && record.Conditions != 0)
        text += "状態: " + ConditionList(record.Conditions, true) + "\n";
    const int alerts = std::clamp(record.AlertCount, 0, kMaxAlerts);
    for (int i = 0; i < alerts; ++i) {
        const PrinterAlert& alert = record.Alerts[i];
        const std::string_view word = AlertCodeWord(alert.Code);
        const std::string description = Cp932ToUtf8(FieldText(alert.Description));
        text += "警告: ";
        // An alert with a known code shows its word, with its description in brackets when there
        // is one; without a word, the description alone.
        text += word.empty() ? description : std::string(word);
        if (!word.empty() && !description.empty())
            text += " (" + description + ")";
        text += "\n";
    }
    const int supplies = std::clamp(record.SupplyCount, 0, kMaxSupplies);
    for (int i = 0; i < supplies; ++i) {
        const PrinterSupply& supply = record.Supplies[i];
        // Only the first supply line carries the label; later lines get spaces in its place.
        text += (i == 0 ? "消耗品: " : "        ");
        text += Cp932ToUtf8(FieldText(supply.Description)) + " " + SupplyLevelText(supply);
        const std::string_view warning = SupplyWarning(supply, warnPercent);
        if (!warning.empty())
            text += " " + std::string(warning);
        text += "\n";
    }
    // Drops the newline after the last line; an empty text stays empty.
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace qivor
