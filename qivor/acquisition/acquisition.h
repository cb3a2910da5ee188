#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "qivor/acquisition/progress.h"
#include "qivor/acquisition/run_state.h"
#include "qivor/model/clock.h"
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

// A list with no window: FillList only counts the rows, there is no title.
class HeadlessListWindow : public ListWindow {
  public:
    explicit HeadlessListWindow(PrinterList& list) : m_list(list) {}
    void FillList() override;
    void SetListTitle(const char*) override {}

  private:
    PrinterList& m_list;
};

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

// Keeps what each collection got; the program's keeps it in the history
// database. Called on the run's own thread once the queries have ended.
class CollectionRecorder {
  public:
    virtual ~CollectionRecorder() = default;
    // The records at the queried indexes as they are now, collected at time.
    // Gives false when they could not be kept; the failure has been reported.
    virtual bool RecordCollection(const PrinterList& list, const std::vector<int>& queried,
                                  const LocalTime& time) = 0;
};

// Everything an acquisition run works on. The program owns one of each for the
// whole run; tests make their own.
struct AcquisitionContext {
    PrinterList& list;
    const Settings& settings;
    AcquisitionRunState& run;
    SnmpClient& client;
    UserInterface& ui;
    ListWindow& window;
    ProgressDialog* progress = nullptr; // none: the run shows no progress
    RunTiming timing{};
    ProgressTiming progressTiming{};
    WorkerStarter startWorker = StartWorkerThread;
    // The time of the automatic file name and of the history.
    LocalClock clock = ReadSystemLocalTime;
    CollectionRecorder* recorder = nullptr; // none: the collection is not kept
};

// How a run ended, for callers that must tell (the command line); the window
// ignores it.
struct AcquisitionOutcome {
    bool notStarted = false; // another run was working: nothing was touched
    bool stoppedAtAddressCheck = false;
    bool saveFailed = false;    // the automatic save was due and did not succeed
    bool historyFailed = false; // the collection could not be added to the history
};

// The run proper: address check over the whole table, then the flagged records
// with a valid address in batches of at most ten workers, with the progress side
// and the cancel handshake. Gives 1 when it stopped at the address check, else 0.
int RunQueries(AcquisitionContext& ctx);

// Marks the list changed, runs the queries under the wait cursor, rebuilds the
// list and, with the automatic save on, writes the list to a new automatic file
// and names it in the title, however the queries ended; when printers were
// queried, the recorder then keeps them. Holds the run's RunWorking flag
// throughout; while another run holds it, nothing happens and the outcome says
// notStarted.
AcquisitionOutcome RunAcquisition(AcquisitionContext& ctx);

// Queries every record of the list (nothing, not even the query marks, while
// another run works).
AcquisitionOutcome AcquireAll(AcquisitionContext& ctx);

// Queries the records behind the selected rows, given as the IDs shown in their
// first column in row order (the first 0 when nothing is selected). Without a
// selection it shows a message and runs nothing (the result then is empty).
// While another run works nothing happens and the outcome says notStarted.
std::optional<AcquisitionOutcome> AcquireSelected(AcquisitionContext& ctx,
                                                  const std::vector<int32_t>& selectedIds);

} // namespace qivor
