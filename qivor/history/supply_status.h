#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qivor/history/history_database.h"

namespace qivor {

constexpr std::string_view kStatusHeader =
    "IP Address,Comment,Printer Model,Status,Conditions,Collected,Supply,Class,Type,Colorant,"
    "Level,Warning,Days Left";

// The level as a percentage of the capacity, when both are known numbers
// (capacity above 0, level 0 or above); a level above the capacity is full.
std::optional<int> SupplyPercent(const PrinterSupply& supply);

// "5%"; "some remaining", "unknown" or "other" for the printer's special levels;
// the bare level when the capacity is not known.
std::string SupplyLevelText(const PrinterSupply& supply);

// "LOW" for a consumable supply at or below warnPercent, "EMPTY" when its level
// is 0, "FULL" for a receptacle with warnPercent or less of its space left;
// empty otherwise (a level in words among them).
std::string_view SupplyWarning(const PrinterSupply& supply, int warnPercent);

// "consumed" or "receptacle".
std::string_view SupplyClassText(const PrinterSupply& supply);

// The days left of each supply of each reading ([reading][supply]), worked out
// from the course of its row in the history (consumables only).
using DaysLeftTable = std::vector<std::vector<std::optional<int>>>;
// The same for one printer's latest supplies: one entry per supply.
bool SupplyDaysLeft(HistoryDatabase& history, const std::string& address,
                    const std::vector<PrinterSupply>& supplies,
                    std::vector<std::optional<int>>& daysLeft);
bool ComputeDaysLeft(HistoryDatabase& history, const std::vector<HistoryReading>& readings,
                     DaysLeftTable& daysLeft);

// One line per supply of the latest reading of every printer, lowest level
// first: percentages, then "some remaining", bare levels, "unknown" and "other",
// then printers without supplies on a line of their own; the set conditions by
// their names (or, with japaneseWords, in Japanese), class, type, colorant,
// warning and days left. CP932, CR LF, a header line.
std::string FormatStatusCsv(const std::vector<HistoryReading>& readings, int warnPercent,
                            const DaysLeftTable& daysLeft = {}, bool japaneseWords = false);

// The same lines as JSON: an array of one object per line, keyed by the CSV's
// header names; a printer without supplies has null for them, a supply without
// a warning or days left null for it. UTF-8.
std::string FormatStatusJson(const std::vector<HistoryReading>& readings, int warnPercent,
                             const DaysLeftTable& daysLeft = {});

} // namespace qivor
