/*
 * Turns printer readings into OpenMetrics text for Prometheus: the per-printer families (up, info,
 * page counters, supply levels, days left, conditions), then the collection-wide ones, then the
 * EOF line. Printers come either from live records through MetricsPrinterFromRecord or from the
 * history through ReadLatestCollectionMetrics. That function picks the newest collection and sorts
 * its readings by address. It takes the query results from the stored summary or counts them from
 * the models, and adds days left per supply through the history. Each family goes through
 * FamilyWriter, and each label value passes through Label and EscapeLabelValue.
 */
#include "qivor/history/metrics.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <tuple>

#include "qivor/history/supply_status.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_words.h"
#include "qivor/model/text_encoding.h"

namespace qivor {

namespace {

constexpr std::string_view kNotSupport = "Not Support";

// Label values must be UTF-8. A text with no byte at or above 0x80 already is UTF-8, so only other
// texts go through Cp932ToUtf8 before escaping.
std::string Label(std::string_view cp932) {
    // Most texts are ASCII, the same in both: no conversion for them.
    for (char c : cp932) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return EscapeLabelValue(Cp932ToUtf8(cp932));
    }
    return EscapeLabelValue(cp932);
}

// The shortest text that reads back as the same number.
std::string Number(double value) {
    char buffer[32];
    // to_chars without a format gives the shortest form that reads back the same, such as 0.25
    // rather than 0.250000. The 32-byte buffer holds any double in that form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Writes one family: its HELP and TYPE lines, then its samples. A family
// without samples is left out whole. A counter's HELP and TYPE name it with its
// _total, as the older text parser (node_exporter's textfile collector) wants;
// the OpenMetrics parsers take that as well.
class FamilyWriter {
  public:
    FamilyWriter(std::string& out, std::string_view name, std::string_view type,
                 std::string_view help)
        : m_out(out), m_name(name), m_type(type), m_help(help) {}

    // labels: the label part without braces ("address=\"1.2.3.4\""), or empty.
    void Sample(std::string_view labels, std::string_view value) {
        // The HELP and TYPE lines wait for the first sample, which is how a family without samples
        // leaves nothing at all in the output.
        if (!m_started) {
            m_out.append("# HELP ").append(m_name).append(" ").append(m_help).append("\n");
            m_out.append("# TYPE ").append(m_name).append(" ").append(m_type).append("\n");
            m_started = true;
        }
        m_out.append(m_name);
        if (!labels.empty())
            m_out.append("{").append(labels).append("}");
        m_out.append(" ").append(value).append("\n");
    }

  private:
    // m_name, m_type and m_help are views, so the texts passed in must outlive the writer; the
    // string literals used here do.
    std::string& m_out;
    std::string_view m_name;
    std::string_view m_type;
    std::string_view m_help;
    bool m_started = false;
};

// Adds name="value" (value escaped already) to a label part; an empty value is
// left out, which Prometheus reads as the same series.
void AddLabel(std::string& labels, std::string_view name, std::string_view escaped) {
    if (escaped.empty())
        return;
    if (!labels.empty())
        labels += ',';
    labels.append(name).append("=\"").append(escaped).append("\"");
}

// The model as a label: empty when none was read.
std::string_view ReadModel(std::string_view model) {
    // A silent printer and one that answered "Not Support" both give an empty model, which
    // AddLabel then drops from the info labels.
    return !PrinterAnswered(model) || model == kNotSupport ? std::string_view() : model;
}

// The supply class as the printer MIB names it; empty when it was not read.
std::string SupplyClassLabel(int32_t supplyClass) {
    switch (supplyClass) {
    case 0:
        return {};
    case 1:
        return "other";
    case 2:
        return "unknown";
    case kSupplyClassConsumed:
        return "consumed";
    case kSupplyClassReceptacle:
        return "receptacle";
    default:
        // An unrecognised class is written as its number rather than dropped, so 7 gives "7".
        return std::to_string(supplyClass);
    }
}

// The printers' address labels, made once and used by every family.
std::vector<std::string> AddressLabels(const std::vector<MetricsPrinter>& printers) {
    std::vector<std::string> labels;
    labels.reserve(printers.size());
    for (const MetricsPrinter& p : printers) {
        std::string label;
        AddLabel(label, "address", Label(p.Address));
        labels.push_back(std::move(label));
    }
    return labels;
}

void WritePrinters(std::string& out, const std::vector<MetricsPrinter>& printers) {
    const std::vector<std::string> address = AddressLabels(printers);
    // This buffer is reused for every sample below, so each sample copies the address label into
    // storage that is already allocated.
    std::string labels;

    FamilyWriter up(out, "qivor_printer_up", "gauge", "1 if the printer answered.");
    // Every printer gets an up sample, including 0, so a printer that stopped answering shows as
    // down rather than vanishing.
    for (std::size_t i = 0; i < printers.size(); ++i)
        up.Sample(address[i], printers[i].Up ? "1" : "0");

    FamilyWriter info(out, "qivor_printer_info", "gauge", "Texts of the printer; always 1.");
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const MetricsPrinter& p = printers[i];
        labels = address[i];
        AddLabel(labels, "name", Label(p.Name));
        AddLabel(labels, "model", Label(ReadModel(p.Model)));
        AddLabel(labels, "location", Label(p.Location));
        AddLabel(labels, "comment", Label(p.Comment));
        info.Sample(labels, "1");
    }

    // Member pointers let one loop write all four page counter families. A printer with no value
    // for a counter simply has no sample in that family.
    const struct {
        const char* name;
        const char* help;
        std::optional<int64_t> MetricsPrinter::*pages;
    } counters[] = {
        {"qivor_printer_pages_total", "Pages counted.", &MetricsPrinter::Pages},
        {"qivor_printer_pages_mono_total", "Monochrome pages.", &MetricsPrinter::MonoPages},
        {"qivor_printer_pages_color_total", "Colour pages.", &MetricsPrinter::ColorPages},
        {"qivor_printer_pages_two_sided_total", "Two-sided pages.", &MetricsPrinter::TwoSidedPages},
    };
    for (const auto& counter : counters) {
        FamilyWriter family(out, counter.name, "counter", counter.help);
        for (std::size_t i = 0; i < printers.size(); ++i) {
            if (const std::optional<int64_t>& value = printers[i].*counter.pages)
                family.Sample(address[i], std::to_string(*value));
        }
    }

    FamilyWriter level(out, "qivor_printer_supply_level_ratio", "gauge",
                       "Supply level over capacity.");
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const MetricsPrinter& p = printers[i];
        for (std::size_t s = 0; s < p.Supplies.size(); ++s) {
            const PrinterSupply& supply = p.Supplies[s];
            // A capacity of zero or less, or a negative level, gives no meaningful ratio, so that
            // supply is skipped. A level above capacity is capped at 1.0, and for example level 30
            // of capacity 120 gives 0.25.
            if (supply.MaxCapacity <= 0 || supply.Level < 0)
                continue;
            const double ratio = supply.Level >= supply.MaxCapacity
                                     ? 1.0
                                     : static_cast<double>(supply.Level) / supply.MaxCapacity;
            labels = address[i];
            // Supplies are numbered from 1 in list order, the same numbering the days-left family
            // uses, so the two families can be matched on address and supply.
            AddLabel(labels, "supply", std::to_string(s + 1));
            AddLabel(labels, "description", Label(FieldText(supply.Description)));
            AddLabel(labels, "class", SupplyClassLabel(supply.Class));
            AddLabel(labels, "type", SupplyTypeName(supply.Type));
            AddLabel(labels, "colorant", Label(FieldText(supply.Colorant)));
            level.Sample(labels, Number(ratio));
        }
    }

    FamilyWriter days(out, "qivor_printer_supply_days_left", "gauge",
                      "Days until the supply runs out.");
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const MetricsPrinter& p = printers[i];
        // The loop is bounded by both sizes, so days beyond the supplies list are ignored. A
        // supply whose days left are unknown gets no sample.
        for (std::size_t s = 0; s < p.DaysLeft.size() && s < p.Supplies.size(); ++s) {
            if (p.DaysLeft[s]) {
                labels = address[i];
                AddLabel(labels, "supply", std::to_string(s + 1));
                days.Sample(labels, std::to_string(*p.DaysLeft[s]));
            }
        }
    }

    // Every condition of a printer that answered with its error state: 0 says
    // as much as 1, so that an alert ends when its condition does.
    FamilyWriter condition(out, "qivor_printer_condition", "gauge", "1 if the condition is set.");
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const MetricsPrinter& p = printers[i];
        // A printer that is down, or that sent no condition octets, writes no condition samples at
        // all rather than a row of zeros.
        if (!p.Up || !p.Conditions)
            continue;
        // Each bit from 0 to kConditionCount - 1 becomes its own series, labelled by
        // ConditionName.
        for (int bit = 0; bit < kConditionCount; ++bit) {
            labels = address[i];
            AddLabel(labels, "condition", ConditionName(bit));
            condition.Sample(labels, HasCondition(*p.Conditions, bit) ? "1" : "0");
        }
    }
}

void WriteCollection(std::string& out, const MetricsCollection& collection) {
    FamilyWriter timestamp(out, "qivor_collection_timestamp_seconds", "gauge",
                           "When the collection ran.");
    // The timestamp and the duration are both optional. When one is missing, FamilyWriter leaves
    // that whole family out.
    if (collection.TimestampSeconds)
        timestamp.Sample("", std::to_string(*collection.TimestampSeconds));

    FamilyWriter duration(out, "qivor_collection_duration_seconds", "gauge",
                          "How long its queries took.");
    if (collection.DurationSeconds)
        duration.Sample("", Number(*collection.DurationSeconds));

    FamilyWriter printers(out, "qivor_collection_printers", "gauge",
                          "Printers by how their query ended.");
    // When results are known, all four are written, zero counts included, as result labels on the
    // one family.
    if (const std::optional<MetricsResults>& r = collection.Results) {
        const std::pair<const char*, int> counts[] = {{"answered", r->Answered},
                                                      {"silent", r->Silent},
                                                      {"refused", r->Refused},
                                                      {"unsupported", r->Unsupported}};
        for (const auto& [result, count] : counts)
            printers.Sample(std::string("result=\"") + result + "\"", std::to_string(count));
    }
}

} // namespace

// Walks whole UTF-8 characters, and an invalid lead byte becomes '?' with only that byte skipped.
// A multi-byte character's first byte never matches a case, so it is copied whole; only backslash,
// double quote and newline are escaped.
std::string EscapeLabelValue(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const std::size_t length = Utf8CharLength(utf8);
        if (length == 0) {
            out += '?';
            utf8.remove_prefix(1);
            continue;
        }
        switch (utf8[0]) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out.append(utf8.substr(0, length));
        }
        utf8.remove_prefix(length);
    }
    return out;
}

std::string FormatMetrics(const MetricsCollection& collection) {
    std::string out;
    // This is a rough size guess of about 2 KB per printer, meant to avoid repeated growth. The
    // output is correct whatever its size.
    out.reserve(1024 + collection.Printers.size() * 2048);
    WritePrinters(out, collection.Printers);
    WriteCollection(out, collection);
    // OpenMetrics requires the exposition to end with this line.
    out += "# EOF\n";
    return out;
}

// Only neighbouring entries with the same address are merged, so duplicates must sit next to each
// other. The first entry is kept unless it is down and a later one is up; for example, down, up,
// up keeps the first up entry.
void KeepOnePerAddress(std::vector<MetricsPrinter>& printers) {
    std::vector<MetricsPrinter> kept;
    kept.reserve(printers.size());
    for (MetricsPrinter& p : printers) {
        if (!kept.empty() && kept.back().Address == p.Address) {
            if (!kept.back().Up && p.Up)
                kept.back() = std::move(p);
            continue;
        }
        kept.push_back(std::move(p));
    }
    printers = std::move(kept);
}

MetricsPrinter MetricsPrinterFromRecord(const PrinterRecord& record) {
    MetricsPrinter p;
    p.Address = FieldText(record.IPAddress);
    p.Name = FieldText(record.SysName);
    p.Model = FieldText(record.Model);
    p.Location = FieldText(record.SysLocation);
    p.Comment = FieldText(record.Comment);
    p.Up = PrinterAnswered(p.Model);
    // A live record gives only the total count, so the mono, colour and two-sided counters stay
    // empty.
    p.Pages = CountNumber(FieldText(record.Count));
    // A negative count reads as no supplies and a larger count is capped, so at most kMaxSupplies
    // entries are copied from the record.
    const int supplies = record.SupplyCount < 0 ? 0 : std::min(record.SupplyCount, kMaxSupplies);
    p.Supplies.assign(record.Supplies, record.Supplies + supplies);
    // Conditions count only when the printer sent at least one octet. Otherwise they stay empty,
    // and the condition family then skips the printer.
    if (record.ConditionOctets > 0)
        p.Conditions = record.Conditions;
    return p;
}

MetricsPrinter MetricsPrinterFromReading(const HistoryReading& reading) {
    MetricsPrinter p;
    p.Address = reading.Address;
    p.Name = reading.SysName;
    p.Location = reading.SysLocation;
    p.Model = reading.Model;
    p.Comment = reading.Comment;
    // Up is judged by the model text, the same way as for live records, so both sources agree on
    // which printers answered.
    p.Up = PrinterAnswered(reading.Model);
    p.Pages = reading.Count;
    p.MonoPages = reading.PageCounts[kMonoImpressions];
    p.ColorPages = reading.PageCounts[kColorImpressions];
    p.TwoSidedPages = reading.PageCounts[kTwoSidedImpressions];
    p.Supplies = reading.Supplies;
    p.Conditions = reading.Conditions;
    return p;
}

MetricsResults ResultsFromReadings(const std::vector<HistoryReading>& readings) {
    MetricsResults results;
    for (const HistoryReading& reading : readings) {
        // The order matters: no answer is checked before "Not Support", which counts a printer
        // that answered but does not know the model object. Refused stays 0, since these readings
        // give no way to count it.
        if (!PrinterAnswered(reading.Model))
            ++results.Silent;
        else if (reading.Model == kNotSupport)
            ++results.Unsupported;
        else
            ++results.Answered;
    }
    return results;
}

bool ReadLatestCollectionMetrics(HistoryDatabase& history, MetricsCollection& collection) {
    // The collection is reset first, so a history without readings returns true with an empty
    // collection.
    collection = MetricsCollection();
    std::vector<HistoryReading> readings;
    if (!history.ReadLatestReadings(readings))
        return false;
    const HistoryReading* latest = nullptr;
    // The newest collection is the one with the latest time, with ties going to the higher
    // collection number. For example, collections 7 and 8 both at 10:00:00 give 8.
    for (const HistoryReading& reading : readings) {
        if (latest == nullptr ||
            std::tie(reading.Time, reading.Collection) > std::tie(latest->Time, latest->Collection))
            latest = &reading;
    }
    if (latest == nullptr)
        return true;
    // The number and time are taken before the readings are moved out below, because latest points
    // into that vector.
    const int64_t id = latest->Collection;
    collection.TimestampSeconds = HistoryTimeSeconds(latest->Time);
    std::vector<HistoryReading> taking;
    for (HistoryReading& reading : readings) {
        if (reading.Collection == id)
            taking.push_back(std::move(reading));
    }
    // Sorting puts printers in AddressBefore order, whatever order the history returned them in.
    std::sort(taking.begin(), taking.end(), [](const HistoryReading& a, const HistoryReading& b) {
        return AddressBefore(a.Address, b.Address);
    });
    std::optional<CollectionSummary> summary;
    if (!history.ReadCollectionSummary(id, summary))
        return false;
    // A stored summary gives the run's own counts, Refused included, and its duration. Without
    // one, the counts are rebuilt from the models and no duration is written.
    if (summary) {
        collection.DurationSeconds = summary->QuerySeconds;
        collection.Results = MetricsResults{summary->Answered, summary->Silent, summary->Refused,
                                            summary->Unsupported};
    } else {
        collection.Results = ResultsFromReadings(taking);
    }
    for (const HistoryReading& reading : taking)
        collection.Printers.push_back(MetricsPrinterFromReading(reading));
    return AddDaysLeft(history, collection.Printers);
}

bool AddDaysLeft(HistoryDatabase& history, std::vector<MetricsPrinter>& printers) {
    for (MetricsPrinter& p : printers) {
        // Stops at the first printer whose days left could not be worked out, so later printers
        // keep an empty DaysLeft and the caller gets false.
        if (!SupplyDaysLeft(history, p.Address, p.Supplies, p.DaysLeft))
            return false;
    }
    return true;
}

int64_t UnixSeconds(const LocalTime& time) {
    // Days from the civil date (proleptic Gregorian), so no time zone of this
    // machine is involved.
    const int64_t y = time.year - (time.month <= 2 ? 1 : 0);
    // The year is counted from March, so January and February belong to the previous year and a
    // leap day falls at the end. Eras are 400-year blocks of 146097 days, rounded down for
    // negative years too.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // dayOfYear counts from 1 March; for example, 1 January gives (153*10+2)/5 = 306.
    const int64_t dayOfYear =
        (153 * (time.month + (time.month > 2 ? -3 : 9)) + 2) / 5 + time.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The constant 719468 moves day 0 from 1 March of year 0 to 1 January 1970. Tracing 1970-03-01
    // gives 59, the 31 days of January plus the 28 of February.
    const int64_t days = era * 146097 + dayOfEra - 719468;
    // The UTC offset is subtracted to get UTC seconds; for example, 09:00 at an offset of +540
    // minutes gives 00:00 UTC.
    return days * 86400 + time.hour * 3600 + time.minute * 60 + time.second -
           int64_t{time.utcOffsetMinutes} * 60;
}

std::optional<int64_t> HistoryTimeSeconds(std::string_view text) {
    std::tm tm{};
    char end = 0;
    const std::string copy(text);
    // The trailing %c matches only when characters follow the seconds, which raises the count to
    // 7. A text with extra characters, or with fewer than six fields, is therefore rejected.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &end) != 6)
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // Unlike UnixSeconds, mktime reads the fields as this machine's local time. A tm_isdst of -1
    // lets it decide whether daylight saving applies.
    tm.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&tm);
    // -1 is mktime's failure value, so that result is returned as nothing.
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<int64_t>(seconds);
}

} // namespace qivor
