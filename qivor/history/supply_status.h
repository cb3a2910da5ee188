#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qivor/history/history_database.h"

namespace qivor {

constexpr std::string_view kStatusHeader =
    "IP Address,Comment,Printer Model,Status,Collected,Supply,Level,Warning";
constexpr std::string_view kSupplyWarning = "LOW";

// The level as a percentage of the capacity, when both are known numbers
// (capacity above 0, level 0 or above); a level above the capacity is full.
std::optional<int> SupplyPercent(const PrinterSupply& supply);

// "5%"; "some remaining", "unknown" or "other" for the printer's special levels;
// the bare level when the capacity is not known.
std::string SupplyLevelText(const PrinterSupply& supply);

// One line per supply of the latest reading of every printer, lowest level
// first: percentages, then "some remaining", bare levels, "unknown" and "other",
// then printers without supplies on a line of their own. A supply at or below
// warnPercent is marked LOW. CP932, CR LF, a header line.
std::string FormatStatusCsv(const std::vector<HistoryReading>& readings, int warnPercent);

// The same lines as JSON: an array of one object per line, keyed by the CSV's
// header names; a printer without supplies has null for them, a supply without
// a warning null for it. UTF-8.
std::string FormatStatusJson(const std::vector<HistoryReading>& readings, int warnPercent);

} // namespace qivor
