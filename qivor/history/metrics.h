#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qivor/history/history_database.h"
#include "qivor/model/clock.h"
#include "qivor/model/printer_table.h"

namespace qivor {

// Shown, followed by the error number, when the metrics file cannot be written.
// The collection itself is unaffected.
constexpr std::string_view kMetricsWriteErrorText =
    "メトリクスファイル (MetricsFile) を書き込めません。\nError Code = ";

// One printer of a collection as the metrics file shows it. Texts are CP932
// bytes, as the table and the history keep them.
struct MetricsPrinter {
    std::string Address;
    std::string Name; // the system name
    std::string Model;
    std::string Location;
    std::string Comment;
    bool Up = false;                  // it answered the collection
    std::optional<int64_t> Pages;     // the total count, when it is a number
    std::optional<int64_t> MonoPages; // the colour counters, where the printer gave them
    std::optional<int64_t> ColorPages;
    std::optional<int64_t> TwoSidedPages;
    std::vector<PrinterSupply> Supplies;
    std::vector<std::optional<int>> DaysLeft; // by supply, when known
    // The detected error state (bit 0 lowPaper, as PrinterRecord keeps it);
    // nothing when the printer gave none.
    std::optional<uint16_t> Conditions;
};

// How the printers of a collection ended, as the run counts them.
struct MetricsResults {
    int Answered = 0;
    int Silent = 0;
    int Refused = 0;     // by the model filter
    int Unsupported = 0; // the printer does not know the model object
};

struct MetricsCollection {
    std::optional<int64_t> TimestampSeconds; // when the collection ran, Unix time
    std::optional<double> DurationSeconds;   // how long its queries took
    std::optional<MetricsResults> Results;
    std::vector<MetricsPrinter> Printers;
};

// A label value as the text exposition format carries it: UTF-8 with backslash,
// double quote and line feed escaped. Bytes that are not valid UTF-8 become "?".
std::string EscapeLabelValue(std::string_view utf8);

// The collection in the text exposition format that node_exporter's textfile
// collector and Prometheus read, kept within what OpenMetrics accepts: a HELP and
// a TYPE line for every family that has samples, counters ending in _total,
// "# EOF" and a line feed at the end. A label with nothing read is left out of
// its line, which Prometheus takes as the same series as an empty value.
std::string FormatMetrics(const MetricsCollection& collection);

// One printer per address, since the address is what tells the series apart (a
// second series of the same address would be dropped by the collector, or
// taken for the first): where the list names an address twice, the first of
// its printers that answered stands for it, else the first. printers must be
// in address order, the printers of one address in list order.
void KeepOnePerAddress(std::vector<MetricsPrinter>& printers);

// A printer as the table holds it after a query: answered unless "No Response"
// or an SNMPv3 refusal stands in place of its model.
MetricsPrinter MetricsPrinterFromRecord(const PrinterRecord& record);

// A printer as the history keeps it (a history of an older version, without
// the location).
MetricsPrinter MetricsPrinterFromReading(const HistoryReading& reading);

// The results of a collection stored without them, as far as its readings show
// them: a printer that
// did not answer (or refused the SNMPv3 user) is silent, one without a model ("Not Support")
// unsupported; a printer refused by the filter reads as unsupported, since the history keeps the
// same text for it.
MetricsResults ResultsFromReadings(const std::vector<HistoryReading>& readings);

// The latest collection in the history: the latest reading of every address
// that took part in it, with the days left of its supplies, and how its queries
// ended and how long they took where the history kept them (else the results
// as ResultsFromReadings gives them, and no duration). An empty history gives
// an empty collection.
bool ReadLatestCollectionMetrics(HistoryDatabase& history, MetricsCollection& collection);

// Fills in the days left of every printer's supplies from the course of each
// supply in the history, as the status report works them out.
bool AddDaysLeft(HistoryDatabase& history, std::vector<MetricsPrinter>& printers);

// The Unix time of a local time, from its offset to UTC.
int64_t UnixSeconds(const LocalTime& time);

// The Unix time of a history time text ("YYYY-MM-DD HH:MM:SS") taken as a local
// time of this machine; nothing for any other text.
std::optional<int64_t> HistoryTimeSeconds(std::string_view text);

} // namespace qivor
