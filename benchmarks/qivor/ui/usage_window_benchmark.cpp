// The usage window over a year of daily collections of 1023 printers (373,395
// readings), beside QIVOR --usage over the same history (target: within 1.5x):
// - this month, as the window opens (December, the year's last month), the
//   window made, filled and painted;
// - the whole year as a chosen period, read again and repainted;
// - a printer's page over the same year;
// - the supplies of a list of the 1023 printers read from the year, as the
//   window does at start, beside the latest reading of every address at once.
// The year's history is made once in a temporary folder.
//   usage_window_benchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDateEdit>

#include "qivor/app/history_reports.h"
#include "qivor/app/printer_history.h"
#include "qivor/history/history_database.h"
#include "qivor/model/fixed_text.h"
#include "qivor/settings/settings.h"
#include "qivor/ui/printer_page.h"
#include "qivor/ui/usage_window.h"
#include "tests/qivor/support/silent_user_interface.h"

namespace {

using namespace qivor;

constexpr int kDays = 365;

LocalTime Day(int day) {
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    LocalTime t;
    t.year = 2025;
    t.month = 1;
    t.hour = 8;
    int rest = day;
    while (rest >= kMonthDays[t.month - 1]) {
        rest -= kMonthDays[t.month - 1];
        ++t.month;
    }
    t.day = rest + 1;
    return t;
}

// 1023 printers as a collection leaves them, every count a little higher each day.
std::unique_ptr<PrinterList> Collection(int day) {
    auto list = std::make_unique<PrinterList>();
    ResetList(*list);
    for (int i = 0; i < kMaxPrinters; ++i) {
        PrinterRecord& r = list->PrinterTable[i];
        r.ID = i + 1;
        std::snprintf(r.IPAddress, sizeof r.IPAddress, "10.1.%d.%d", i / 250, i % 250 + 1);
        CopyText(r.Community, "public");
        std::snprintf(r.Comment, sizeof r.Comment, "Floor %d, room %d", i / 40, i % 40);
        std::snprintf(r.Model, sizeof r.Model, "KORVELT KP-%d", 3000 + i % 7 * 100);
        std::snprintf(r.Count, sizeof r.Count, "%d", 100000 + i * 17 + day * (50 + i % 200));
        std::snprintf(r.SysName, sizeof r.SysName, "prn-%04d", i);
        r.DeviceStatus = 2;
        r.PrinterStatus = 3;
        // A toner going down over the year and a drum, as Supplies=YES reads them.
        r.SupplyCount = 2;
        CopyText(r.Supplies[0].Description, "Black Toner");
        r.Supplies[0].MaxCapacity = 100;
        r.Supplies[0].Level = 100 - (day + i) % 100;
        r.Supplies[0].Class = 3;
        r.Supplies[0].Type = 3;
        CopyText(r.Supplies[0].Colorant, "black");
        CopyText(r.Supplies[1].Description, "Drum Unit");
        r.Supplies[1].MaxCapacity = -2;
        r.Supplies[1].Level = -3;
        r.Supplies[1].Class = 3;
        r.Supplies[1].Type = 9;
    }
    list->PrinterTable[kMaxPrinters].ID = kEndMarkId;
    list->PrinterCount = kMaxPrinters;
    return list;
}

struct Year {
    Year() {
        char pattern[] = "/tmp/qivor-usage-window-bench-XXXXXX";
        folder = mkdtemp(pattern);
        const std::string ini = folder + "/QIVOR.ini";
        std::FILE* file = std::fopen(ini.c_str(), "w");
        std::fputs("[AppParam]\n", file);
        std::fclose(file);
        LoadSettingsFrom(*settings, ini);
        DeriveWorkingValues(*settings);
        HistoryDatabase history;
        std::vector<int> indexes;
        for (int i = 0; i < kMaxPrinters; ++i)
            indexes.push_back(i);
        made = history.Open(folder + "/QIVOR-history.db", HistoryAccess::Append);
        for (int day = 0; made && day < kDays; ++day)
            made = history.AppendCollection(Day(day), *Collection(day), indexes);
    }
    ~Year() { std::filesystem::remove_all(folder); }

    std::string folder;
    std::unique_ptr<Settings> settings = std::make_unique<Settings>();
    bool made = false;
};

Year& TheYear() {
    static Year year;
    return year;
}

LocalTime LastDay() {
    return Day(kDays - 1);
}

// QIVOR --usage in-process: the settings read, the history read, the CSV written.
void BM_UsageCommandLine(benchmark::State& st) {
    Year& year = TheYear();
    if (!year.made) {
        st.SkipWithError("the year's history could not be made");
        return;
    }
    testing::SilentUserInterface user;
    const std::string ini = year.folder + "/QIVOR.ini";
    HistoryReportOptions options;
    if (st.range(0) != 0) {
        options.from = "2025-01-01";
        options.to = "2025-12-31";
    }
    options.outputPath = year.folder + "/usage.csv";
    for (auto _ : st) {
        HistoryReportEnvironment env{user, stdout, ini.c_str(), LastDay};
        if (RunUsage(options, env) != 0) {
            st.SkipWithError("--usage failed");
            break;
        }
    }
}
// Argument 0: this month (the default); 1: the whole year.
BENCHMARK(BM_UsageCommandLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UsageWindow(benchmark::State& st) {
    Year& year = TheYear();
    if (!year.made) {
        st.SkipWithError("the year's history could not be made");
        return;
    }
    testing::SilentUserInterface user;
    if (st.range(0) == 0) {
        for (auto _ : st) {
            ui::UsageWindow window(*year.settings, user, LastDay);
            window.show();
            QApplication::processEvents();
            window.repaint();
        }
        return;
    }
    ui::UsageWindow window(*year.settings, user, LastDay);
    window.show();
    QApplication::processEvents();
    window.findChild<QDateEdit*>(QStringLiteral("usageFrom"))->setDate(QDate(2025, 1, 1));
    for (auto _ : st) {
        window.Refresh();
        QApplication::processEvents();
        window.repaint();
    }
    st.counters["printers"] = static_cast<double>(window.Rows().size());
}
// Argument 0: opening on this month; 1: the whole year read again.
BENCHMARK(BM_UsageWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A printer's page over the same year (target: under 100 ms): the history read for
// one address, the page made and painted.
void BM_PrinterPage(benchmark::State& st) {
    Year& year = TheYear();
    if (!year.made) {
        st.SkipWithError("the year's history could not be made");
        return;
    }
    auto list = Collection(kDays - 1);
    const PrinterRecord& record = list->PrinterTable[500];
    for (auto _ : st) {
        ui::PrinterPage page(record, *year.settings, LastDay());
        page.show();
        QApplication::processEvents();
        page.repaint();
    }
}
BENCHMARK(BM_PrinterPage)->Unit(benchmark::kMillisecond);

// What the window does with a list read from a file (target: unnoticed beside
// the start): the latest readings of its 1023 printers from the year, their
// supplies and conditions put into the records.
void BM_ListFromHistory(benchmark::State& st) {
    Year& year = TheYear();
    if (!year.made) {
        st.SkipWithError("the year's history could not be made");
        return;
    }
    auto list = Collection(kDays - 1);
    std::string error;
    for (auto _ : st) {
        st.PauseTiming();
        ForEachLiveRecord(*list, [](int, PrinterRecord& r) { r.SupplyCount = 0; });
        st.ResumeTiming();
        if (!FillFromLatestReadings(*year.settings, *list, error)) {
            st.SkipWithError(error.c_str());
            break;
        }
    }
    st.counters["supplies"] = list->PrinterTable[0].SupplyCount;
}
BENCHMARK(BM_ListFromHistory)->Unit(benchmark::kMillisecond);

// The latest reading of every address of the year in one query, as --status
// reads them: what the window would pay without reading back from the latest
// collections.
void BM_EveryAddressLatest(benchmark::State& st) {
    Year& year = TheYear();
    if (!year.made) {
        st.SkipWithError("the year's history could not be made");
        return;
    }
    std::vector<HistoryReading> readings;
    for (auto _ : st) {
        HistoryDatabase history;
        if (!history.Open(year.folder + "/QIVOR-history.db", HistoryAccess::Read) ||
            !history.ReadLatestReadings(readings)) {
            st.SkipWithError("the history could not be read");
            break;
        }
    }
    st.counters["printers"] = static_cast<double>(readings.size());
}
BENCHMARK(BM_EveryAddressLatest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
