// The metrics file against the list file of the same collection: 1023
// answering printers with four toners each, texts of everyday length (some in
// Japanese). Both are written as a collection writes them (a temporary file
// renamed into place, flushed to disk); the sizes are reported as counters.
// Run a Release build:
//   metrics_benchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "qivor/history/metrics.h"
#include "qivor/model/file_replace.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/text_encoding.h"
#include "qivor/model/user_interface.h"
#include "tests/qivor/support/silent_user_interface.h"

namespace {

using namespace qivor;

std::unique_ptr<PrinterList> Collection() {
    auto list = std::make_unique<PrinterList>();
    ResetList(*list);
    static const char* const kToners[] = {"Cyan Toner", "Magenta Toner", "Yellow Toner",
                                          "Black Toner"};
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
            CopyText(r.Supplies[k].Description, kToners[k]);
            r.Supplies[k].MaxCapacity = 100;
            r.Supplies[k].Level = (i + k * 13) % 101;
        }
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

// The metrics step of a collection: made from the table, formatted and written.
void BM_WriteMetricsFile(benchmark::State& state) {
    auto list = Collection();
    const std::string file = Folder() + "/qivor.prom";
    int error = 0;
    for (auto _ : state) {
        MetricsCollection collection;
        collection.TimestampSeconds = 1797386152;
        collection.DurationSeconds = 12.5;
        collection.Results = MetricsResults{kMaxPrinters, 0, 0, 0};
        for (int i = 0; i < kMaxPrinters; ++i)
            collection.Printers.push_back(MetricsPrinterFromRecord(list->PrinterTable[i]));
        error |= ReplaceFileContentsReadable(file, FormatMetrics(collection));
    }
    if (error != 0)
        state.SkipWithError("write failed");
    state.counters["file_kB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e3;
}
BENCHMARK(BM_WriteMetricsFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
