// The collection history against its neighbours:
// - appending one collection of 1023 printers with four supplies each, beside
//   writing the list file of the same collection (target: within 2x), and the
//   same append to a history that holds a year of them;
// - --status over the same year (the latest supplies of every printer and the
//   days they have left, from the course of each), to be no slower than before;
// - --usage over a year of daily collections of those printers (373,395
//   readings), beside the sqlite3 shell running an equivalent query on the same
//   file (target: within 1.5x). The year's file is made once, in the benchmark's
//   folder, and its size is reported as a counter.
// Run a Release build:
//   history_benchmark --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qivor/history/history_database.h"
#include "qivor/history/supply_status.h"
#include "qivor/history/usage.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/user_interface.h"
#include "tests/qivor/support/silent_user_interface.h"

extern char** environ;

namespace {

using namespace qivor;

constexpr int kDays = 365;

// 1023 answering printers as a collection leaves them: texts of everyday length,
// a count, a status and four toners.
std::unique_ptr<PrinterList> Collection(int day) {
    auto list = std::make_unique<PrinterList>();
    ResetList(*list);
    static const char* const kToners[] = {"Cyan Toner", "Magenta Toner", "Yellow Toner",
                                          "Black Toner"};
    for (int i = 0; i < kMaxPrinters; ++i) {
        PrinterRecord& r = list->PrinterTable[i];
        r.ID = i + 1;
        std::snprintf(r.IPAddress, sizeof r.IPAddress, "10.1.%d.%d", i / 250, i % 250 + 1);
        CopyText(r.Community, "public");
        std::snprintf(r.Comment, sizeof r.Comment, "Floor %d, room %d", i / 40, i % 40);
        std::snprintf(r.Model, sizeof r.Model, "KORVELT KP-%d", 3000 + i % 7 * 100);
        std::snprintf(r.Count, sizeof r.Count, "%d", 100000 + i * 17 + day * (50 + i % 200));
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
            r.Supplies[k].Level = (i + k * 13 + day) % 101;
        }
    }
    list->PrinterTable[kMaxPrinters].ID = kEndMarkId;
    list->PrinterCount = kMaxPrinters;
    return list;
}

std::vector<int> AllIndexes() {
    std::vector<int> indexes;
    for (int i = 0; i < kMaxPrinters; ++i)
        indexes.push_back(i);
    return indexes;
}

LocalTime Day(int day) {
    LocalTime t;
    t.year = 2025;
    t.month = 1;
    t.day = 1;
    t.hour = 8;
    // Day numbers of 2025, a year without 29 February.
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int rest = day;
    while (rest >= kMonthDays[t.month - 1]) {
        rest -= kMonthDays[t.month - 1];
        ++t.month;
    }
    t.day = rest + 1;
    return t;
}

struct Folder {
    Folder() {
        char pattern[] = "/tmp/qivor-history-bench-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

// A year of daily collections, made once.
const std::string& YearFile() {
    static const std::string path = [] {
        const std::string file = TheFolder().path + "/year.db";
        HistoryDatabase history;
        if (!history.Open(file, HistoryAccess::Append))
            return std::string();
        const std::vector<int> indexes = AllIndexes();
        for (int day = 0; day < kDays; ++day) {
            auto list = Collection(day);
            if (!history.AppendCollection(Day(day), *list, indexes))
                return std::string();
        }
        return file;
    }();
    return path;
}

// Appends the collection of the given day to file once an iteration, as every
// run does: open, append in one transaction, close.
void AppendEachIteration(benchmark::State& state, const std::string& file, int collectionDay) {
    auto list = Collection(collectionDay);
    const std::vector<int> indexes = AllIndexes();
    int day = 0;
    for (auto _ : state) {
        HistoryDatabase history;
        if (!history.Open(file, HistoryAccess::Append) ||
            !history.AppendCollection(Day(day++ % kDays), *list, indexes)) {
            state.SkipWithError(history.Error().c_str());
            break;
        }
    }
}

void BM_AppendCollection(benchmark::State& state) {
    const std::string file = TheFolder().path + "/append.db";
    std::filesystem::remove(file);
    AppendEachIteration(state, file, 0);
}

// The same append where the history already holds a year of daily collections
// of these printers (a copy of the year's file, one day more each time).
void BM_AppendCollectionToAYear(benchmark::State& state) {
    const std::string& year = YearFile();
    if (year.empty()) {
        state.SkipWithError("the year's history could not be made");
        return;
    }
    const std::string file = TheFolder().path + "/year-append.db";
    std::filesystem::copy_file(year, file, std::filesystem::copy_options::overwrite_existing);
    AppendEachIteration(state, file, kDays);
    std::filesystem::remove(file);
}

void BM_WriteListFileOfTheCollection(benchmark::State& state) {
    const std::string file = TheFolder().path + "/list.csv";
    auto list = Collection(0);
    testing::SilentUserInterface user;
    for (auto _ : state)
        WriteListFile(*list, user, file.c_str());
    if (user.messages != 0)
        state.SkipWithError("write failed");
}

void BM_UsageOfAYear(benchmark::State& state) {
    const std::string& file = YearFile();
    if (file.empty()) {
        state.SkipWithError("the year's history could not be made");
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        // What QIVOR --usage does: open, read the period, write the CSV.
        HistoryDatabase history;
        std::vector<UsageRow> usage;
        if (!history.Open(file, HistoryAccess::Read) ||
            !ComputeUsage(history, UsagePeriod{"2025-01-01", "2025-12-31"}, usage)) {
            state.SkipWithError(history.Error().c_str());
            break;
        }
        const std::string csv = FormatUsageCsv(usage);
        std::FILE* out = std::fopen("/dev/null", "wb");
        std::fwrite(csv.data(), 1, csv.size(), out);
        std::fclose(out);
        rows = usage.size();
    }
    state.counters["printers"] = static_cast<double>(rows);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}

void BM_StatusOfAYear(benchmark::State& state) {
    const std::string& file = YearFile();
    if (file.empty()) {
        state.SkipWithError("the year's history could not be made");
        return;
    }
    size_t lines = 0;
    for (auto _ : state) {
        // What QIVOR --status does: open, read the latest readings and the course
        // of every printer's supplies, write the CSV.
        HistoryDatabase history;
        std::vector<HistoryReading> readings;
        DaysLeftTable daysLeft;
        if (!history.Open(file, HistoryAccess::Read) || !history.ReadLatestReadings(readings) ||
            !ComputeDaysLeft(history, readings, daysLeft)) {
            state.SkipWithError(history.Error().c_str());
            break;
        }
        const std::string csv = FormatStatusCsv(readings, 10, daysLeft, false);
        std::FILE* out = std::fopen("/dev/null", "wb");
        std::fwrite(csv.data(), 1, csv.size(), out);
        std::fclose(out);
        lines = static_cast<size_t>(std::count(csv.begin(), csv.end(), '\n'));
    }
    state.counters["lines"] = static_cast<double>(lines);
}

// The same answer from the sqlite3 shell: first and last count, the increases
// added up (a count below the one before starts a new run) and the counts read,
// per address, with the latest comment, model and system name.
const char* const kUsageQuery =
    "WITH r AS ("
    " SELECT r.address, r.count, r.comment, r.model, r.sys_name, c.time, c.id AS cid,"
    "  lag(r.count) OVER w AS prev, first_value(r.count) OVER w AS first"
    " FROM collection c JOIN reading r ON r.collection = c.id"
    " WHERE c.time >= '2025-01-01' AND c.time < '2025-12-31~' AND r.count IS NOT NULL"
    " WINDOW w AS (PARTITION BY r.address ORDER BY c.time, c.id, r.id))"
    " SELECT address, comment, model, sys_name, first, count,"
    "  sum(CASE WHEN prev IS NOT NULL AND count >= prev THEN count - prev ELSE 0 END),"
    "  count(*), max(time || printf('%020d', cid))"
    " FROM r GROUP BY address;";

void BM_Sqlite3ShellEquivalent(benchmark::State& state) {
    const std::string& file = YearFile();
    if (file.empty()) {
        state.SkipWithError("the year's history could not be made");
        return;
    }
    const char* argv[] = {"sqlite3", "-readonly", "-csv", file.c_str(), kUsageQuery, nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        int status = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv),
                         environ) == 0)
            waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (status != 0) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
    }
}

BENCHMARK(BM_AppendCollection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteListFileOfTheCollection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UsageOfAYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StatusOfAYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sqlite3ShellEquivalent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AppendCollectionToAYear)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
