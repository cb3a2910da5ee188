// Writing and reading a full printer list (1023 records, every text field filled
// to its capacity minus one), beside copying the same file with cp and reading it
// with cat. Run a Release build:
//   list_file_benchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/user_interface.h"
#include "tests/qivor/support/silent_user_interface.h"

// posix_spawnp in Run hands each child this process's environment, so cp and cat are found through
// the same PATH as from a shell.
extern char** environ;

namespace {

using namespace qivor;

// Writes N - 1 letters that cycle through A to Z from the seed, then the terminator; with N = 4
// and seed 2 the field holds "CDE".
template <std::size_t N> void Fill(char (&field)[N], int seed) {
    for (std::size_t i = 0; i + 1 < N; ++i)
        field[i] = static_cast<char>('A' + (seed + i) % 26);
    field[N - 1] = '\0';
}

// Every record uses the same fields and seeds, so each call builds the same list, and a write of
// it gives the same file as the source the Files constructor writes.
std::unique_ptr<PrinterList> FullList() {
    auto list = std::make_unique<PrinterList>();
    ResetList(*list);
    for (int i = 0; i < kMaxPrinters; ++i) {
        PrinterRecord& r = list->PrinterTable[i];
        r.ID = i + 1;
        // The longest address that passes the check: 15 characters.
        std::snprintf(r.IPAddress, sizeof(r.IPAddress), "100.100.%03d.%03d", i / 250 + 100,
                      i % 250 + 1);
        // Seeds step by one per field and per record, so neighbouring fields and records start on
        // different letters.
        Fill(r.Community, i);
        Fill(r.Model, i + 1);
        Fill(r.Count, i + 2);
        Fill(r.Comment, i + 3);
        Fill(r.SysContact, i + 4);
        Fill(r.SysName, i + 5);
        Fill(r.SysLocation, i + 6);
        Fill(r.SysDescr, i + 7);
        Fill(r.AlertText, i + 8);
    }
    // The end mark goes in the slot just after the last of the kMaxPrinters records.
    list->PrinterTable[kMaxPrinters].ID = kEndMarkId;
    return list;
}

// The source file is written once, on first use through TheFiles, and every benchmark reads from
// it; copy is the target for both the list writer and cp, so the source is never overwritten.
struct Files {
    Files() {
        char pattern[] = "/tmp/qivor-bench-XXXXXX";
        folder = mkdtemp(pattern);
        source = folder + "/full.csv";
        copy = folder + "/copy.csv";
        testing::SilentUserInterface user;
        auto list = FullList();
        WriteListFile(*list, user, source.c_str());
    }
    ~Files() { std::filesystem::remove_all(folder); }
    std::string folder, source, copy;
};

Files& TheFiles() {
    static Files files;
    return files;
}

// Waits for the child so each iteration covers the whole command; output, when given, replaces the
// child's standard output. A failed spawn is not reported and returns without waiting.
void Run(const char* const argv[], const char* output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output)
        posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) ==
        0) {
        int status;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void BM_WriteListFile(benchmark::State& state) {
    Files& files = TheFiles();
    auto list = FullList();
    testing::SilentUserInterface user;
    for (auto _ : state) {
        WriteListFile(*list, user, files.copy.c_str());
    }
    if (user.messages != 0)
        state.SkipWithError("write failed");
    // Bytes are counted from the source's size, which a write of the same list reproduces.
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(files.source));
}

void BM_ReadListFile(benchmark::State& state) {
    Files& files = TheFiles();
    auto list = std::make_unique<PrinterList>();
    testing::SilentUserInterface user;
    for (auto _ : state) {
        // The table is cleared before each read so every pass loads all records from empty.
        ClearTable(*list);
        benchmark::DoNotOptimize(ReadListFile(*list, user, files.source.c_str()));
    }
    // Checked once after the loop: no message from the reader and all kMaxPrinters records
    // present.
    if (user.messages != 0 || list->PrinterCount != kMaxPrinters)
        state.SkipWithError("read failed");
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(files.source));
}

void BM_CopyWithCp(benchmark::State& state) {
    Files& files = TheFiles();
    const char* argv[] = {"cp", files.source.c_str(), files.copy.c_str(), nullptr};
    for (auto _ : state)
        Run(argv, nullptr);
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(files.source));
}

void BM_ReadWithCat(benchmark::State& state) {
    Files& files = TheFiles();
    const char* argv[] = {"cat", files.source.c_str(), nullptr};
    // Standard output goes to /dev/null so the timing covers the read and not a terminal.
    for (auto _ : state)
        Run(argv, "/dev/null");
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(files.source));
}

// Real time is needed because cp and cat do their work in child processes, whose CPU time this
// process's clock does not include.
BENCHMARK(BM_WriteListFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadListFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadWithCat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
