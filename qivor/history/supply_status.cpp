/*
 * Turns the latest history readings into the supply status report and works out each supply's days
 * left. StatusLines flattens the readings into one line per supply, or one line for a printer
 * without supplies, and sorts them by how near each is to running out. FormatStatusCsv and
 * FormatStatusJson both write those lines, with SupplyPercent, SupplyLevelText, SupplyWarning and
 * SupplyClassText filling the supply columns. ComputeDaysLeft builds a table indexed like the
 * readings by calling SupplyDaysLeft for each printer, which splits the history's supply course by
 * position and passes each consumable's series to DaysLeft.
 */
#include "qivor/history/supply_status.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "qivor/history/days_left.h"
#include "qivor/history/json_rows.h"
#include "qivor/history/usage.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_words.h"
#include "qivor/model/text_encoding.h"

namespace qivor {

namespace {

// The printer's special Level values; only a level of 0 or above is an amount.
constexpr int32_t kLevelOther = -1;
constexpr int32_t kLevelUnknown = -2;
constexpr int32_t kLevelSomeRemaining = -3;

// Smaller ranks sort first: the supplies most likely to run out.
int Rank(const PrinterSupply* supply) {
    // A printer without supplies sorts last. A level below -3 falls through to rank 4 together
    // with "other", and a level of 0 or above with no known capacity ranks 2.
    if (supply == nullptr)
        return 5;
    if (SupplyPercent(*supply))
        return 0;
    if (supply->Level == kLevelSomeRemaining)
        return 1;
    if (supply->Level >= 0)
        return 2;
    return supply->Level == kLevelUnknown ? 3 : 4;
}

// The pointers point into the readings and their Supplies, so the lines are valid only while those
// vectors stay unchanged.
struct Line {
    const HistoryReading* reading;
    const PrinterSupply* supply; // none: the printer has no supplies
    std::optional<int> daysLeft;
};

// The lines of the status report in its order: lowest level first, then by
// address; a printer without supplies on a line of its own.
std::vector<Line> StatusLines(const std::vector<HistoryReading>& readings,
                              const DaysLeftTable& daysLeft) {
    std::vector<Line> lines;
    for (std::size_t r = 0; r < readings.size(); ++r) {
        const HistoryReading& reading = readings[r];
        if (reading.Supplies.empty())
            lines.push_back({&reading, nullptr, std::nullopt});
        for (std::size_t s = 0; s < reading.Supplies.size(); ++s) {
            std::optional<int> days;
            // Days are looked up by the same reading and supply indices; a shorter table, such as
            // the default empty one, leaves the line without days.
            if (r < daysLeft.size() && s < daysLeft[r].size())
                days = daysLeft[r][s];
            lines.push_back({&reading, &reading.Supplies[s], days});
        }
    }
    auto key = [](const Line& line) {
        const int rank = Rank(line.supply);
        // Within rank 0 the percentage orders the lines, so a supply at 5% comes before one at 40%
        // on any address; in the other ranks only the address decides.
        return std::make_pair(rank, rank == 0 ? *SupplyPercent(*line.supply) : 0);
    };
    // The sort is stable, so lines with the same key and address keep the reading and supply
    // order.
    std::stable_sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) {
        if (key(a) != key(b))
            return key(a) < key(b);
        return AddressBefore(a.reading->Address, b.reading->Address);
    });
    return lines;
}

} // namespace

std::optional<int> SupplyPercent(const PrinterSupply& supply) {
    if (supply.MaxCapacity <= 0 || supply.Level < 0)
        return std::nullopt;
    if (supply.Level >= supply.MaxCapacity)
        return 100;
    // The multiplication is done in 64 bits so that a large level times 100 cannot overflow, and
    // the result is truncated: a level of 7 with a capacity of 30 gives 700 / 30 = 23.
    return static_cast<int>(static_cast<int64_t>(supply.Level) * 100 / supply.MaxCapacity);
}

std::string SupplyLevelText(const PrinterSupply& supply) {
    if (std::optional<int> percent = SupplyPercent(supply))
        return std::to_string(*percent) + "%";
    // Only reached when there is no percentage: a special level, or a level of 0 or above with a
    // capacity of 0 or below.
    switch (supply.Level) {
    case kLevelOther:
        return "other";
    case kLevelUnknown:
        return "unknown";
    case kLevelSomeRemaining:
        return "some remaining";
    default:
        // Below -3 the MIB defines nothing: no level at all.
        return supply.Level >= 0 ? std::to_string(supply.Level) : "unknown";
    }
}

std::string_view SupplyWarning(const PrinterSupply& supply, int warnPercent) {
    const std::optional<int> percent = SupplyPercent(supply);
    // A level given in words carries no warning.
    if (!percent)
        return {};
    // A receptacle is checked first, so a receptacle at level 0 reads "FULL", never "EMPTY".
    if (IsReceptacle(supply))
        return *percent <= warnPercent ? "FULL" : "";
    // "EMPTY" comes before the threshold test, so an empty consumable never reads "LOW".
    if (supply.Level == 0)
        return "EMPTY";
    return *percent <= warnPercent ? "LOW" : "";
}

std::string_view SupplyClassText(const PrinterSupply& supply) {
    return IsReceptacle(supply) ? "receptacle" : "consumed";
}

bool SupplyDaysLeft(HistoryDatabase& history, const std::string& address,
                    const std::vector<PrinterSupply>& supplies,
                    std::vector<std::optional<int>>& daysLeft) {
    // The output always gets one entry per supply before any early return, so on a failed read
    // every supply is left without days.
    daysLeft.assign(supplies.size(), std::nullopt);
    if (supplies.empty())
        return true;
    std::vector<SupplyReading> course;
    if (!history.ReadSupplyCourse(address, course))
        return false;
    // Each position's readings, in the course's order.
    std::vector<std::vector<SupplyReading>> rows(supplies.size());
    // Points whose position lies outside the current supply list, or at a receptacle, are dropped;
    // the others are moved out of course, which is not used again.
    for (SupplyReading& point : course)
        if (point.Position >= 0 && static_cast<std::size_t>(point.Position) < supplies.size() &&
            !IsReceptacle(supplies[static_cast<std::size_t>(point.Position)]))
            rows[static_cast<std::size_t>(point.Position)].push_back(std::move(point));
    for (std::size_t s = 0; s < supplies.size(); ++s)
        if (!IsReceptacle(supplies[s]))
            daysLeft[s] = DaysLeft(rows[s]);
    return true;
}

bool ComputeDaysLeft(HistoryDatabase& history, const std::vector<HistoryReading>& readings,
                     DaysLeftTable& daysLeft) {
    // Stops at the first printer whose course cannot be read; the rows after it stay empty.
    daysLeft.assign(readings.size(), {});
    for (std::size_t r = 0; r < readings.size(); ++r) {
        if (!SupplyDaysLeft(history, readings[r].Address, readings[r].Supplies, daysLeft[r]))
            return false;
    }
    return true;
}

std::string FormatStatusCsv(const std::vector<HistoryReading>& readings, int warnPercent,
                            const DaysLeftTable& daysLeft, bool japaneseWords) {
    const std::vector<Line> lines = StatusLines(readings, daysLeft);
    std::string out(kStatusHeader);
    out += "\r\n";
    for (const Line& line : lines) {
        const HistoryReading& r = *line.reading;
        AppendCsvBare(out, r.Address);
        out += ',';
        AppendCsvText(out, r.Comment);
        out += ',';
        AppendCsvText(out, r.Model);
        out += ',';
        out += r.StatusText;
        out += ',';
        // A reading without recorded conditions is listed as if no condition bit were set. The
        // Japanese names are converted to CP932 so that the whole file keeps one encoding.
        const std::string conditions = ConditionList(r.Conditions.value_or(0), japaneseWords);
        out += japaneseWords ? Utf8ToCp932(conditions) : conditions;
        out += ',';
        out += r.Time;
        out += ',';
        if (line.supply != nullptr) {
            const PrinterSupply& supply = *line.supply;
            AppendCsvText(out, FieldText(supply.Description));
            out += ',';
            out += SupplyClassText(supply);
            out += ',';
            out += SupplyTypeName(supply.Type);
            out += ',';
            AppendCsvText(out, FieldText(supply.Colorant));
            out += ',';
            out += SupplyLevelText(supply);
            out += ',';
            out += SupplyWarning(supply, warnPercent);
            out += ',';
            if (line.daysLeft)
                out += std::to_string(*line.daysLeft);
        } else {
            // Six commas leave the seven supply columns empty, so each line keeps the header's
            // thirteen fields.
            out += ",,,,,,";
        }
        out += "\r\n";
    }
    return out;
}

std::string FormatStatusJson(const std::vector<HistoryReading>& readings, int warnPercent,
                             const DaysLeftTable& daysLeft) {
    std::vector<std::vector<JsonValue>> rows;
    for (const Line& line : StatusLines(readings, daysLeft)) {
        const HistoryReading& r = *line.reading;
        std::vector<JsonValue> row = {r.Address,
                                      r.Comment,
                                      r.Model,
                                      r.StatusText,
                                      ConditionList(r.Conditions.value_or(0), false),
                                      r.Time};
        if (line.supply != nullptr) {
            const PrinterSupply& supply = *line.supply;
            const std::string_view warning = SupplyWarning(supply, warnPercent);
            row.emplace_back(std::string(FieldText(supply.Description)));
            row.emplace_back(std::string(SupplyClassText(supply)));
            row.emplace_back(SupplyTypeName(supply.Type));
            row.emplace_back(std::string(FieldText(supply.Colorant)));
            row.emplace_back(SupplyLevelText(supply));
            // An empty warning becomes null rather than an empty string.
            row.push_back(warning.empty() ? JsonValue() : JsonValue(std::string(warning)));
            row.push_back(line.daysLeft ? JsonValue(int64_t{*line.daysLeft}) : JsonValue());
        }
        rows.push_back(std::move(row)); // a printer without supplies: null for them
    }
    // The keys are split from the CSV header, so both formats use the same names in the same
    // order.
    return FormatJsonRows(SplitHeader(kStatusHeader), rows);
}

} // namespace qivor
