#include "qivor/history/usage.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "qivor/history/history_database.h"
#include "qivor/model/printer_table.h"
#include "qivor/schedule/schedule.h"

namespace qivor {

namespace {

struct Accumulator {
    UsageRow row;
    std::string latestTime;        // of the latest reading taken into the row
    bool modelFromCounted = false; // Model and SysName come from a reading with a count
};

// Addresses in numeric order; anything that is no address after them, as text.
bool AddressBefore(const UsageRow& a, const UsageRow& b) {
    const std::optional<uint32_t> x = ParseDottedAddress(a.Address);
    const std::optional<uint32_t> y = ParseDottedAddress(b.Address);
    if (x && y)
        return *x < *y;
    if (x.has_value() != y.has_value())
        return x.has_value();
    return a.Address < b.Address;
}

void AppendCount(std::string& out, const std::optional<int64_t>& count) {
    if (count)
        out += std::to_string(*count);
}

} // namespace

void AppendCsvText(std::string& line, std::string_view text) {
    line += '"';
    for (char c : text) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

std::optional<LocalTime> ParseDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    int parts[3] = {};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < lengths[i]; ++k) {
            const char c = text[starts[i] + k];
            if (c < '0' || c > '9')
                return std::nullopt;
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    if (parts[0] < 1 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
        parts[2] > DaysInMonth(parts[0], parts[1]))
        return std::nullopt;
    LocalTime day;
    day.year = parts[0];
    day.month = parts[1];
    day.day = parts[2];
    return day;
}

std::string DayText(const LocalTime& day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

UsagePeriod CurrentMonth(const LocalTime& today) {
    LocalTime first = today;
    first.day = 1;
    LocalTime last = today;
    last.day = DaysInMonth(today.year, today.month);
    return {DayText(first), DayText(last)};
}

bool ComputeUsage(HistoryDatabase& history, const std::string& from, const std::string& to,
                  std::vector<UsageRow>& rows) {
    rows.clear();
    std::unordered_map<std::string, Accumulator> printers;
    const bool read = history.ForEachReading(from, to, [&](const HistoryReading& reading) {
        Accumulator& acc = printers[reading.Address];
        UsageRow& row = acc.row;
        if (row.Address.empty())
            row.Address = reading.Address;
        row.Comment = reading.Comment;
        if (reading.Count || !acc.modelFromCounted) {
            row.Model = reading.Model;
            row.SysName = reading.SysName;
            acc.modelFromCounted = reading.Count.has_value();
        }
        if (!reading.Count)
            return;
        if (!row.FirstCount)
            row.FirstCount = reading.Count;
        else if (*reading.Count >= *row.LastCount)
            row.Pages += *reading.Count - *row.LastCount;
        row.LastCount = reading.Count;
        ++row.Collections;
    });
    if (!read)
        return false;
    rows.reserve(printers.size());
    for (auto& entry : printers)
        rows.push_back(std::move(entry.second.row));
    std::sort(rows.begin(), rows.end(), AddressBefore);
    return true;
}

bool ComputeUsage(HistoryDatabase& history, const UsagePeriod& period,
                  std::vector<UsageRow>& rows) {
    // Every time of the last day sorts before that day followed by "~".
    return ComputeUsage(history, period.From, period.To + "~", rows);
}

std::string FormatUsageCsv(const std::vector<UsageRow>& rows) {
    std::string out(kUsageHeader);
    out += "\r\n";
    for (const UsageRow& row : rows) {
        out += row.Address;
        out += ',';
        AppendCsvText(out, row.Comment);
        out += ',';
        AppendCsvText(out, row.Model);
        out += ',';
        AppendCsvText(out, row.SysName);
        out += ',';
        AppendCount(out, row.FirstCount);
        out += ',';
        AppendCount(out, row.LastCount);
        out += ',';
        out += std::to_string(row.Pages);
        out += ',';
        out += std::to_string(row.Collections);
        out += "\r\n";
    }
    return out;
}

} // namespace qivor
