// The metrics file against the list file of the same collection: 1023
// answering printers with four toners each (class, type and colorant read, the
// days left known), their error state and texts of everyday length (some in
// Japanese). Both are written as a collection writes them (a temporary file
// renamed into place, flushed to disk); the sizes are reported as counters, the
// metrics file's also by family. Apart from that, the days left of the same
// printers worked out from a year of daily collections in the history, as a
// collection with the history on does before it writes the file (the year's
// file is made once, which takes a while).
// Run a Release build:
//   metrics_benchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "qivor/history/history_database.h"
#include "qivor/history/metrics.h"
#include "qivor/model/file_replace.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/printer_words.h"
#include "qivor/model/text_encoding.h"
#include "qivor/model/user_interface.h"
#include "tests/qivor/support/silent_user_interface.h"

namespace {

using namespace qivor;

// The collection of a day: the toners fall by one point a day from where they
// started, so that each has days left.
std::unique_ptr<PrinterList> Collection(int day = 364) {
    auto list = std::make_unique<PrinterList>();
    ResetList(*list);
    static const char* const kToners[] = {"Cyan Toner", "Magenta Toner", "Yellow Toner",
                                          "Black Toner"};
    static const char* const kColorants[] = {"cyan", "magenta", "yellow", "black"};
    const std::string floor = Utf8ToCp932("本社 %d 階 \"北\" 側");
    for (int i = 0; i < kMaxPrinters; ++i) {
        PrinterRecord& r = list->PrinterTable[i];
        r.ID = i + 1;
        std::snprintf(r.IPAddress, sizeof r.IPAddress, "10.1.%d.%d", i / 250, i % 250 + 1);
        CopyText(r.Community, "public");
        std::snprintf(r.Comment, sizeof r.Comment, floor.c_str(), i / 40);
        std::snprintf(r.Model, sizeof r.Model, "KORVELT KP-%d", 3000 + i % 7 * 100);
        std::snprintf(r.Count, sizeof r.Count, "%d", 100000 + i * 17);
        std::snprintf(r.SysName, sizeof r.SysName, "prn-%04d", i);
        CopyText(r.SysLocation, "Head office");
        CopyText(r.SysContact, "helpdesk@example.jp");
        std::snprintf(r.SysDescr, sizeof r.SysDescr, "KORVELT KP-%d network printer",
                      3000 + i % 7 * 100);
        r.DeviceStatus = 2;
        r.PrinterStatus = 3;
        r.SupplyCount = 4;
        for (int k = 0; k < 4; ++k) {
            PrinterSupply& supply = r.Supplies[k];
            CopyText(supply.Description, kToners[k]);
            supply.MaxCapacity = 1000;
            supply.Level = 1000 - (i + k * 13 + day) % 1000;
            supply.Class = kSupplyClassConsumed;
            supply.Type = 3;  // toner
            supply.Unit = 19; // percent
            CopyText(supply.Colorant, kColorants[k]);
        }
        r.Conditions = i % 10 == 0 ? 0x4000 : 0; // a tenth of them out of paper
        r.ConditionOctets = 2;
    }
    list->PrinterTable[kMaxPrinters].ID = kEndMarkId;
    list->PrinterCount = kMaxPrinters;
    return list;
}

std::string Folder() {
    const std::string folder = std::filesystem::temp_directory_path() / "qivor-metrics-benchmark";
    std::filesystem::create_directories(folder);
    return folder;
}

void BM_WriteListFile(benchmark::State& state) {
    auto list = Collection();
    testing::SilentUserInterface user;
    const std::string file = Folder() + "/QIVOR_list.csv";
    for (auto _ : state)
        WriteListFile(*list, user, file.c_str());
    if (user.messages != 0)
        state.SkipWithError("write failed");
    state.counters["file_kB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e3;
}
BENCHMARK(BM_WriteListFile)->Unit(benchmark::kMillisecond);

MetricsCollection MetricsOf(const PrinterList& list) {
    MetricsCollection collection;
    collection.TimestampSeconds = 1797386152;
    collection.DurationSeconds = 12.5;
    collection.Results = MetricsResults{kMaxPrinters, 0, 0, 0};
    for (int i = 0; i < kMaxPrinters; ++i)
        collection.Printers.push_back(MetricsPrinterFromRecord(list.PrinterTable[i]));
    return collection;
}

// The metrics step of a collection: made from the table, formatted and written.
// The days left are known for every toner (a number of two or three digits).
void BM_WriteMetricsFile(benchmark::State& state) {
    auto list = Collection();
    const std::string file = Folder() + "/qivor.prom";
    int error = 0;
    std::string text;
    for (auto _ : state) {
        MetricsCollection collection = MetricsOf(*list);
        for (std::size_t i = 0; i < collection.Printers.size(); ++i) {
            MetricsPrinter& p = collection.Printers[i];
            for (std::size_t s = 0; s < p.Supplies.size(); ++s)
                p.DaysLeft.emplace_back(static_cast<int>((i * 7 + s * 31) % 400));
        }
        text = FormatMetrics(collection);
        error |= ReplaceFileContentsReadable(file, text);
    }
    if (error != 0)
        state.SkipWithError("write failed");
    state.counters["file_kB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e3;
    // The share of each family, HELP and TYPE lines included.
    for (const char* family : {"qivor_printer_up", "qivor_printer_info",
                               "qivor_printer_pages_total", "qivor_printer_supply_level_ratio",
                               "qivor_printer_supply_days_left", "qivor_printer_condition"}) {
        std::size_t bytes = 0;
        const std::string help = std::string("# HELP ") + family + " ";
        const std::string type = std::string("# TYPE ") + family + " ";
        const std::string sample = std::string(family) + "{";
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at) + 1;
            const std::string_view line(text.data() + at, end - at);
            if (line.rfind(sample, 0) == 0 || line.rfind(help, 0) == 0 || line.rfind(type, 0) == 0)
                bytes += line.size();
            at = end;
        }
        state.counters[std::string(family).substr(6) + "_kB"] = static_cast<double>(bytes) / 1e3;
    }
}
BENCHMARK(BM_WriteMetricsFile)->Unit(benchmark::kMillisecond);

// The part of that step before the file: the text made in memory.
void BM_FormatMetrics(benchmark::State& state) {
    auto list = Collection();
    for (auto _ : state) {
        MetricsCollection collection = MetricsOf(*list);
        for (MetricsPrinter& p : collection.Printers)
            p.DaysLeft.assign(p.Supplies.size(), 123);
        benchmark::DoNotOptimize(FormatMetrics(collection));
    }
}
BENCHMARK(BM_FormatMetrics)->Unit(benchmark::kMillisecond);

std::vector<int> AllIndexes() {
    std::vector<int> indexes;
    for (int i = 0; i < kMaxPrinters; ++i)
        indexes.push_back(i);
    return indexes;
}

// A year of daily collections of those printers, made once.
const std::string& YearFile() {
    static const std::string path = [] {
        const std::string file = Folder() + "/year.db";
        std::filesystem::remove(file);
        HistoryDatabase history;
        if (!history.Open(file, HistoryAccess::Append))
            return std::string();
        const std::vector<int> indexes = AllIndexes();
        for (int day = 0; day < 365; ++day) {
            LocalTime time;
            time.year = 2025;
            time.month = 1;
            time.hour = 8;
            int rest = day;
            static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            while (rest >= kMonthDays[time.month - 1])
                rest -= kMonthDays[time.month++ - 1];
            time.day = rest + 1;
            if (!history.AppendCollection(time, *Collection(day), indexes))
                return std::string();
        }
        return file;
    }();
    return path;
}

// What a collection with the history on adds before it writes the file: the
// days left of every supply from its course over the year.
void BM_DaysLeftOfAYear(benchmark::State& state) {
    const std::string& file = YearFile();
    if (file.empty()) {
        state.SkipWithError("the year's history could not be made");
        return;
    }
    auto list = Collection();
    std::size_t known = 0;
    for (auto _ : state) {
        MetricsCollection collection = MetricsOf(*list);
        HistoryDatabase history;
        if (!history.Open(file, HistoryAccess::Read) ||
            !AddDaysLeft(history, collection.Printers)) {
            state.SkipWithError(history.Error().c_str());
            break;
        }
        known = 0;
        for (const MetricsPrinter& p : collection.Printers)
            for (const std::optional<int>& days : p.DaysLeft)
                known += days.has_value();
    }
    state.counters["days_left_known"] = static_cast<double>(known);
    state.counters["history_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}
BENCHMARK(BM_DaysLeftOfAYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
