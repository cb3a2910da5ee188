#pragma once

#include <atomic>
#include <mutex>
#include <vector>

namespace qivor {

// How the printers of one run answered the model question, counted by the
// workers, for a caller that reports the run (the command line's summary).
struct QueryTally {
    std::atomic<int> Answered{0};
    std::atomic<int> NoResponse{0};   // no answer at all, or the request failed
    std::atomic<int> Refused{0};      // a model the filter does not serve
    std::atomic<int> NotSupported{0}; // the printer does not know the model object

    void Clear() {
        Answered = 0;
        NoResponse = 0;
        Refused = 0;
        NotSupported = 0;
    }
};

// State of one acquisition run, shared by the run's own thread, the query
// workers and the progress side.
struct AcquisitionRunState {
    // Queries finished in this run. Changed only under DoneMutex; the progress
    // side reads it without the lock, hence atomic.
    std::atomic<int> DoneCount{0};
    // Records that this run queries; fixed before the first worker starts.
    int TargetCount = 0;
    // Cancel handshake: 0 running, 1 cancel asked for, 2 request seen by the
    // run, 3 cancel confirmed, -1 run over.
    std::atomic<int> CancelState{0};
    std::mutex DoneMutex;
    // Set by the range scan before its workers start, cleared after they ended.
    bool RangeScanActive = false;
    // True from the moment a run claims this state until it is over. Every way of
    // starting a run (a command, a timer tick) looks at it first, so that a second
    // run never starts on the same state while the first one waits on its workers
    // or on the user.
    std::atomic<bool> RunWorking{false};
    // Cleared with DoneCount at the start of each run.
    QueryTally Tally;
    // Table indexes of the records this run has queried, in the order they were
    // taken up; a cancelled run leaves out those no batch reached. Only the run's
    // own thread touches it.
    std::vector<int> QueriedIndexes;
};

// Holds RunWorking for the lifetime of the guard. Claiming state the same thread
// already holds succeeds and leaves it held for the outer guard: a command claims
// the run before it marks its targets and then calls RunAcquisition, which claims
// it again. Any other claim while the run works fails.
class RunWorkingClaim {
  public:
    explicit RunWorkingClaim(AcquisitionRunState& run);
    ~RunWorkingClaim();
    RunWorkingClaim(const RunWorkingClaim&) = delete;
    RunWorkingClaim& operator=(const RunWorkingClaim&) = delete;

    // False when another run holds the state: the caller must not touch the table.
    explicit operator bool() const { return m_held; }

  private:
    AcquisitionRunState& m_run;
    bool m_held = false;
    bool m_outer = false;
};

} // namespace qivor
