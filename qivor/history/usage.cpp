#include "qivor/history/usage.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unordered_map>

#include "qivor/history/history_database.h"
#include "qivor/history/json_rows.h"
#include "qivor/model/clock.h"
#include "qivor/model/printer_table.h"

namespace qivor {

namespace {

// The fields that tell one printer from another at the same address. A field
// that one of the two readings lacks is not compared.
constexpr std::string HistoryReading::*kDeviceFields[] = {
    &HistoryReading::Model,
    &HistoryReading::SysName,
    &HistoryReading::Serial,
};

bool SameDevice(const HistoryReading& a, const HistoryReading& b) {
    for (const auto field : kDeviceFields) {
        const std::string& x = a.*field;
        const std::string& y = b.*field;
        if (!x.empty() && !y.empty() && x != y)
            return false;
    }
    return true;
}

// A Counter32 page count that passes 2^32 - 1 starts again at 0. A drop from
// just below that to a small number is such a wrap when the pages across it
// stay within what a printer prints between two collections.
constexpr int64_t kCounter32 = int64_t{1} << 32;
constexpr int64_t kMostPagesAcrossWrap = int64_t{1} << 24;

std::optional<int64_t> PagesAcrossWrap(int64_t before, int64_t after) {
    if (before >= kCounter32 || after >= before)
        return std::nullopt;
    const int64_t pages = kCounter32 - before + after;
    if (pages > kMostPagesAcrossWrap)
        return std::nullopt;
    return pages;
}

// The successive readings of one counter of one printer.
struct CounterRun {
    std::optional<int64_t> pages; // nothing until the counter is first given
    bool running = false;         // false: the next count starts a new run
    int64_t runCount = 0;         // where the current run of counts stands
    std::optional<int64_t> low;   // one reading below runCount, not yet confirmed

    void Add(int64_t count) {
        if (!pages)
            pages = 0;
        if (!running) {
            running = true;
            runCount = count;
            low.reset();
        } else {
            Count(count);
        }
    }

    void Count(int64_t count) {
        if (count >= runCount) {
            // A single low reading before this one was a glitch: counted once.
            *pages += count - runCount;
            runCount = count;
            low.reset();
        } else if (const std::optional<int64_t> across = PagesAcrossWrap(runCount, count)) {
            *pages += *across;
            runCount = count;
            low.reset();
        } else if (low) {
            // The counter stayed low: a new board started a new run at the low reading.
            runCount = *low;
            low.reset();
            Count(count);
        } else {
            low = count;
        }
    }
};

// The counters of the usage columns after Pages, in their order.
constexpr PageCounterKind kUsageCounters[] = {kMonoImpressions, kColorImpressions,
                                              kTwoSidedImpressions};
constexpr std::size_t kUsageCounterCount = std::size(kUsageCounters);

struct Accumulator {
    UsageRow row;
    bool modelFromCounted = false;        // Model and SysName come from a reading with a count
    int64_t lastCollection = -1;          // the latest collection whose counts were taken
    std::optional<HistoryReading> device; // the latest reading with a count (its identity)
    CounterRun count;                     // the life count of the list
    CounterRun counters[kUsageCounterCount];

    void Take(const HistoryReading& reading) {
        if (reading.Count || !modelFromCounted) {
            row.Model = reading.Model;
            row.SysName = reading.SysName;
            modelFromCounted = reading.Count.has_value();
        }
        const bool counted =
            reading.Count ||
            std::any_of(std::begin(kUsageCounters), std::end(kUsageCounters),
                        [&](PageCounterKind kind) { return reading.PageCounts[kind].has_value(); });
        if (!counted)
            return;
        if (device && !SameDevice(*device, reading)) {
            // Another printer at this address: every counter starts a run of its own.
            count.running = false;
            for (CounterRun& run : counters)
                run.running = false;
        }
        if (!device)
            device.emplace();
        for (const auto field : kDeviceFields)
            (*device).*field = reading.*field;
        lastCollection = reading.Collection;
        for (std::size_t i = 0; i < kUsageCounterCount; ++i) {
            if (const std::optional<int64_t>& value = reading.PageCounts[kUsageCounters[i]])
                counters[i].Add(*value);
        }
        if (!reading.Count)
            return;
        if (!row.FirstCount)
            row.FirstCount = *reading.Count;
        count.Add(*reading.Count);
        row.LastCount = *reading.Count;
        ++row.Collections;
    }

    UsageRow Finish() {
        row.Pages = count.pages.value_or(0);
        row.MonoPages = counters[0].pages;
        row.ColorPages = counters[1].pages;
        row.TwoSidedPages = counters[2].pages;
        return std::move(row);
    }
};

void AppendCount(std::string& out, const std::optional<int64_t>& count) {
    if (count)
        out += std::to_string(*count);
}

} // namespace

bool LooksLikeFormula(std::string_view text) {
    return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

void AppendCsvText(std::string& line, std::string_view text) {
    line += '"';
    if (LooksLikeFormula(text))
        line += '\'';
    for (char c : text) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

void AppendCsvBare(std::string& line, std::string_view text) {
    if (LooksLikeFormula(text))
        AppendCsvText(line, text);
    else
        line += text;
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

struct UsageTally::Printers {
    std::unordered_map<std::string, Accumulator> byAddress;
};

UsageTally::UsageTally() : m_printers(std::make_unique<Printers>()) {}
UsageTally::~UsageTally() = default;

void UsageTally::Add(const HistoryReading& reading) {
    Accumulator& acc = m_printers->byAddress[reading.Address];
    if (acc.row.Address.empty())
        acc.row.Address = reading.Address;
    // An address listed twice is one printer read twice in one collection.
    if (acc.lastCollection == reading.Collection)
        return;
    acc.row.Comment = reading.Comment;
    acc.Take(reading);
}

std::vector<UsageRow> UsageTally::Rows() {
    std::vector<UsageRow> rows;
    rows.reserve(m_printers->byAddress.size());
    for (auto& entry : m_printers->byAddress)
        rows.push_back(entry.second.Finish());
    m_printers->byAddress.clear();
    std::sort(rows.begin(), rows.end(), [](const UsageRow& a, const UsageRow& b) {
        return AddressBefore(a.Address, b.Address);
    });
    return rows;
}

bool ComputeUsage(HistoryDatabase& history, const std::string& from, const std::string& to,
                  std::vector<UsageRow>& rows) {
    rows.clear();
    UsageTally tally;
    if (!history.ForEachReading(from, to,
                                [&](const HistoryReading& reading) { tally.Add(reading); }))
        return false;
    rows = tally.Rows();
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
        AppendCsvBare(out, row.Address);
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
        for (const std::optional<int64_t>* pages :
             {&row.MonoPages, &row.ColorPages, &row.TwoSidedPages}) {
            AppendCount(out, *pages);
            out += ',';
        }
        out += std::to_string(row.Collections);
        out += "\r\n";
    }
    return out;
}

std::string FormatUsageJson(const std::vector<UsageRow>& rows) {
    std::vector<std::vector<JsonValue>> values;
    values.reserve(rows.size());
    auto count = [](const std::optional<int64_t>& c) { return c ? JsonValue(*c) : JsonValue(); };
    for (const UsageRow& row : rows) {
        values.push_back({row.Address, row.Comment, row.Model, row.SysName, count(row.FirstCount),
                          count(row.LastCount), row.Pages, count(row.MonoPages),
                          count(row.ColorPages), count(row.TwoSidedPages),
                          int64_t{row.Collections}});
    }
    return FormatJsonRows(UsageKeys(), values);
}

std::vector<std::string_view> UsageKeys() {
    return SplitHeader(kUsageHeader);
}

std::vector<std::string_view> SplitHeader(std::string_view header) {
    std::vector<std::string_view> keys;
    while (true) {
        const std::size_t comma = header.find(',');
        keys.push_back(header.substr(0, comma));
        if (comma == std::string_view::npos)
            return keys;
        header.remove_prefix(comma + 1);
    }
}

} // namespace qivor
