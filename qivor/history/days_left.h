#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qivor/history/history_database.h"

namespace qivor {

// A level that rises by more than this many points starts a new cartridge.
inline constexpr int kRefillRise = 5;
// The readings of the current cartridge must span at least this many days.
inline constexpr double kDaysLeftMinimumSpan = 7.0;

// "YYYY-MM-DD HH:MM:SS" as days since 1970-01-01 (with the time of day as a
// fraction); nothing for any other text.
std::optional<double> HistoryDays(const std::string& time);

// The whole days until a consumable supply is empty, from the course of one row
// of a printer's supplies table (in time order): a straight line fitted to the
// readings of the current cartridge only (a level that rises by more than
// kRefillRise points, or a changed description, starts a new one), carried on
// from the latest reading. Nothing when the latest level is not a percentage,
// when the current cartridge has fewer than two distinct levels or spans less
// than kDaysLeftMinimumSpan days, or when its line does not fall; never below 0.
std::optional<int> DaysLeft(const std::vector<SupplyReading>& course);

} // namespace qivor
