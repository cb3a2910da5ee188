#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "qivor/acquisition/progress.h"
#include "qivor/acquisition/run_state.h"
#include "qivor/model/printer_table.h"
#include "qivor/model/user_interface.h"
#include "qivor/settings/settings.h"
#include "qivor/snmp/snmp_client.h"

namespace qivor {

constexpr std::string_view kInvalidIpAddress = "Invalid IP Address";
constexpr std::string_view kNoValidAddressMessage =
    "有効なＩＰアドレスの指定がありません。処理を中止します。";
constexpr std::string_view kSomeInvalidAddressQuestion =
    "無効なＩＰアドレスの指定がありました。処理を続けますか。";
constexpr std::string_view kSelectPrinterMessage = "プリンタを選択してください";
constexpr int kBatchSize = 10;

// Starts one thread of the run (a worker or the progress side). Gives false when
// the thread could not be started.
using WorkerStarter = std::function<bool(std::thread& worker, std::function<void()> work)>;

// The standard starter: std::thread, false when the system refuses a new thread.
bool StartWorkerThread(std::thread& worker, std::function<void()> work);

struct RunTiming {
    std::chrono::milliseconds startPause{10};       // between two worker starts
    std::chrono::milliseconds endPause{100};        // before closing the progress dialog
    std::chrono::milliseconds cancelledPause{3000}; // the same after a confirmed cancel
    std::chrono::milliseconds handshakePoll{10};    // while the user answers the question
};

// Everything the queries of a run work on. The program owns one of each for the
// whole run; tests make their own.
struct AcquisitionContext {
    PrinterList& list;
    const Settings& settings;
    AcquisitionRunState& run;
    SnmpClient& client;
    UserInterface& ui;
    ProgressDialog* progress = nullptr; // none: the run shows no progress
    RunTiming timing{};
    ProgressTiming progressTiming{};
    WorkerStarter startWorker = StartWorkerThread;
};

// What one run of the queries did: whether it stopped at the address check, how
// the printers answered and which records it queried.
struct QueryReport {
    bool stoppedAtAddressCheck = false;
    int queried = 0; // records with a valid address and a query mark
    int answered = 0;
    int noResponse = 0;   // no answer at all, or the request failed
    int refused = 0;      // a model the filter does not serve
    int notSupported = 0; // the printer does not know the model object
    // Table indexes in the order they were taken up; a cancelled run leaves out
    // those no batch reached.
    std::vector<int> queriedIndexes;
};

// The queries proper: address check over the whole table, then the marked
// records with a valid address in batches of at most ten workers, with the
// progress side and the cancel handshake. The caller holds the run state.
QueryReport RunQueries(AcquisitionContext& ctx);

// Marks every record of the list for the next run.
void MarkAllRecords(PrinterList& list);

// Marks the records with these IDs (those shown in the first column) and no other.
void MarkSelectedRecords(PrinterList& list, const std::vector<int32_t>& ids);

} // namespace qivor
