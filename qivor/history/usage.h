#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qivor/model/clock.h"

namespace qivor {

class HistoryDatabase;
struct HistoryReading;

constexpr std::string_view kUsageHeader =
    "IP Address,Comment,Printer Model,System Name,First Count,Last Count,Pages,Mono Pages,"
    "Color Pages,Two-Sided Pages,Collections";

// The pages one printer printed in a period. Texts are CP932 bytes.
struct UsageRow {
    std::string Address;
    std::string Comment; // of its latest collection in the period
    std::string Model;   // of its latest collection that read a count (else its latest)
    std::string SysName; // likewise
    std::optional<int64_t> FirstCount;
    std::optional<int64_t> LastCount;
    // The increases between successive counts added up. Another device at the
    // address (model, system name or serial number differ) starts a new run, as
    // does a counter that goes back and stays back (a new board); a Counter32 wrap
    // is counted across, a single low reading between two higher ones is passed
    // over.
    int64_t Pages = 0;
    // The same for the monochrome, colour and two-sided counters, each on its
    // own; nothing when the printer never gave that counter in the period.
    std::optional<int64_t> MonoPages;
    std::optional<int64_t> ColorPages;
    std::optional<int64_t> TwoSidedPages;
    int Collections = 0; // collections in the period that read its count (once each)
};

// A period of whole days, from and to included, as texts "YYYY-MM-DD".
struct UsagePeriod {
    std::string From;
    std::string To;
};

// A day "YYYY-MM-DD" of the calendar; nothing for any other text.
std::optional<LocalTime> ParseDay(std::string_view text);
std::string DayText(const LocalTime& day);

// The calendar month of today.
UsagePeriod CurrentMonth(const LocalTime& today);

// Every printer of the history's collections between from (included) and to
// (excluded), both history time texts or prefixes of one, ordered by address.
bool ComputeUsage(HistoryDatabase& history, const std::string& from, const std::string& to,
                  std::vector<UsageRow>& rows);

// Adds up the readings of a period, given in time order, into rows.
class UsageTally {
  public:
    UsageTally();
    ~UsageTally();
    UsageTally(const UsageTally&) = delete;
    UsageTally& operator=(const UsageTally&) = delete;

    void Add(const HistoryReading& reading);
    // The rows ordered by address.
    std::vector<UsageRow> Rows();

  private:
    struct Printers;
    std::unique_ptr<Printers> m_printers;
};

// The same for whole days.
bool ComputeUsage(HistoryDatabase& history, const UsagePeriod& period, std::vector<UsageRow>& rows);

// Whether a spreadsheet would take a cell beginning like text for a formula
// (=, +, - or @).
bool LooksLikeFormula(std::string_view text);

// Appends text to a CSV line in double quotes, a quote inside doubled. A text
// that looks like a formula gets an apostrophe first, so that a spreadsheet
// shows it as the text it is and runs nothing.
void AppendCsvText(std::string& line, std::string_view text);

// Appends text bare, or as AppendCsvText does when it looks like a formula.
void AppendCsvBare(std::string& line, std::string_view text);

// The rows as a CSV file: the header line, CP932, CR LF after every line, texts
// in double quotes (a quote inside doubled), numbers bare, an unknown count empty.
std::string FormatUsageCsv(const std::vector<UsageRow>& rows);

// The names of a CSV header line, which are the keys of its JSON form.
std::vector<std::string_view> SplitHeader(std::string_view header);
std::vector<std::string_view> UsageKeys();

// The rows as JSON: an array of one object per printer, keyed by the CSV's
// header names, counts as numbers, an unknown count null. UTF-8.
std::string FormatUsageJson(const std::vector<UsageRow>& rows);

} // namespace qivor
