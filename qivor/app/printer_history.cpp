/*
 * Reads a printer's history for its page in the window, and copies the latest history readings
 * into the records of a list just read from a file. ReadPrinterHistory opens the database for
 * reading, tallies a twelve-month window of readings month by month, reads the supply course and
 * works out days left for the latest reading. FillFromLatestReadings asks in one call for the
 * latest readings of every live record's address and copies supplies, alerts and conditions into
 * the matching records. Both report a failure as a UTF-8 message built from the database's error.
 */
#include "qivor/app/printer_history.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "qivor/history/history_recorder.h"
#include "qivor/history/supply_status.h"
#include "qivor/history/usage.h"
#include "qivor/model/fixed_text.h"
#include "qivor/settings/settings.h"

namespace qivor {

namespace {

// Formats the "YYYY-MM" key shared by MonthlyPages and the tally map, which the first seven
// characters of a reading's Time are matched against.
std::string MonthText(int year, int month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    return text;
}

} // namespace

bool ReadPrinterHistory(const Settings& settings, const std::string& address,
                        const LocalTime& today, PrinterHistory& out, std::string& error) {
    // Cleared first so that a call on a reused object does not keep the rows of an earlier
    // printer.
    out = PrinterHistory{};
    const std::string path = HistoryPath(settings);
    struct stat info {};
    // A history file that does not exist gets its own message, apart from one that exists but
    // cannot be opened.
    if (stat(path.c_str(), &info) != 0) {
        error = std::string(kHistoryMissingError);
        return false;
    }
    HistoryDatabase history;
    if (!history.Open(path, HistoryAccess::Read)) {
        error = HistoryErrorMessage(kHistoryReadError, path, history.Error());
        return false;
    }
    // Twelve months back from the current one.
    int year = today.year;
    // Example: with today.month 3, month starts at -8 and the loop turns it into month 4 of the
    // year before, so the twelve keys run from there to month 3 of this year.
    int month = today.month - 11;
    while (month < 1) {
        month += 12;
        --year;
    }
    // Keyed by the same text as MonthlyPages, so a reading lands in its month by the prefix of its
    // time.
    std::map<std::string, std::unique_ptr<UsageTally>> months;
    for (int i = 0; i < 12; ++i) {
        const std::string key = MonthText(year, month);
        out.MonthlyPages.emplace_back(key, 0);
        months[key] = std::make_unique<UsageTally>();
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    std::optional<HistoryReading> latest;
    // The lower bound is the oldest month's key. Each reading visited overwrites latest and
    // LastCollected, so both end on the last one handed back. LastAnswered moves only on readings
    // that carry a count, and readings whose month is not one of the twelve keys are not tallied.
    const bool read = history.ForEachReadingOf(address, out.MonthlyPages.front().first, "9999",
                                               [&](const HistoryReading& r) {
                                                   latest = r;
                                                   out.LastCollected = r.Time;
                                                   if (r.Count)
                                                       out.LastAnswered = r.Time;
                                                   auto tally = months.find(r.Time.substr(0, 7));
                                                   if (tally != months.end())
                                                       tally->second->Add(r);
                                               });
    if (!read || !history.ReadSupplyCourse(address, out.Course)) {
        error = HistoryErrorMessage(kHistoryReadError, path, history.Error());
        return false;
    }
    for (auto& [key, pages] : out.MonthlyPages) {
        // A month with no tallied readings gives no rows and stays at 0 pages; otherwise the first
        // row's pages are taken.
        const std::vector<UsageRow> rows = months[key]->Rows();
        pages = rows.empty() ? 0 : rows.front().Pages;
    }
    if (latest) {
        // Its supplies as the course has them at its time, for the days left.
        for (const SupplyReading& row : out.Course) {
            if (row.Time == latest->Time)
                latest->Supplies.push_back(row.Supply);
        }
        DaysLeftTable days;
        // When the computation fails or gives nothing, DaysLeft stays empty; this is not treated
        // as an error.
        if (ComputeDaysLeft(history, {*latest}, days) && !days.empty())
            out.DaysLeft = days.front();
    }
    return true;
}

bool FillFromLatestReadings(const Settings& settings, PrinterList& list, std::string& error) {
    // History off is not a failure: the records keep what the file gave.
    if (!settings.HistoryEnabled)
        return true;
    std::vector<std::string> addresses;
    ForEachLiveRecord(list, [&](int, const PrinterRecord& record) {
        addresses.emplace_back(FieldText(record.IPAddress));
    });
    // With no live record there is nothing to look up, so the database is not opened.
    if (addresses.empty())
        return true;
    const std::string path = HistoryPath(settings);
    HistoryDatabase history;
    std::vector<HistoryReading> readings;
    if (!history.Open(path, HistoryAccess::Read) ||
        !history.ReadLatestReadingsOf(addresses, readings)) {
        error = HistoryErrorMessage(kHistoryReadError, path, history.Error());
        return false;
    }
    // The views point into readings, which must outlive the map; emplace keeps the first reading
    // when an address comes twice.
    std::map<std::string_view, const HistoryReading*> latest;
    for (const HistoryReading& reading : readings)
        latest.emplace(reading.Address, &reading);
    ForEachLiveRecord(list, [&](int, PrinterRecord& record) {
        const auto found = latest.find(FieldText(record.IPAddress));
        if (found == latest.end())
            return;
        const HistoryReading& reading = *found->second;
        // Counts are capped at the sizes of the fixed arrays, so extra supplies or alerts in the
        // history are dropped.
        record.SupplyCount =
            static_cast<int32_t>(std::min<std::size_t>(reading.Supplies.size(), kMaxSupplies));
        std::copy_n(reading.Supplies.begin(), record.SupplyCount, record.Supplies);
        record.AlertCount =
            static_cast<int32_t>(std::min<std::size_t>(reading.Alerts.size(), kMaxAlerts));
        std::copy_n(reading.Alerts.begin(), record.AlertCount, record.Alerts);
        // The history keeps the two octets as one number: a second octet with
        // a bit set was sent, an empty one may not have been.
        record.Conditions = reading.Conditions.value_or(0);
        // Example: 0x1280 has a low byte set, so two octets; 0x1200 counts as one; no stored value
        // gives zero octets and Conditions 0.
        record.ConditionOctets =
            !reading.Conditions ? 0 : ((*reading.Conditions & 0x00FF) != 0 ? 2 : 1);
    });
    return true;
}

} // namespace qivor
