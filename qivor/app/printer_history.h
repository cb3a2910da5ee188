#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qivor/history/history_database.h"
#include "qivor/model/clock.h"

namespace qivor {

struct Settings;

// What the history knows of one printer, for its page in the window.
struct PrinterHistory {
    std::string LastCollected; // time of its latest reading; empty when none
    std::string LastAnswered;  // of its latest reading with a count
    // The pages of each of the last twelve calendar months, oldest first
    // ("YYYY-MM", pages); the current month last.
    std::vector<std::pair<std::string, int64_t>> MonthlyPages;
    std::vector<SupplyReading> Course; // every supply row of every reading
    // Days left of each supply of its latest reading, where the course gives one.
    std::vector<std::optional<int>> DaysLeft;
};

// Reads what the history of the settings holds for address (CP932) up to
// today. False with a message (UTF-8) when there is no history or it cannot be
// read.
bool ReadPrinterHistory(const Settings& settings, const std::string& address,
                        const LocalTime& today, PrinterHistory& out, std::string& error);

// Gives the records of a list just read from a file what the history last read
// of their printers, so that the list shows supplies and conditions before the
// next collection: each live record whose address has a reading gets that
// reading's supplies, conditions and alerts, as its collection left them. The
// list's own columns stay as the file has them. Nothing is read while the
// history is off (History=NO) or when there is none. False with a message
// (UTF-8) when the history cannot be read; the records are then unchanged.
bool FillFromLatestReadings(const Settings& settings, PrinterList& list, std::string& error);

} // namespace qivor
