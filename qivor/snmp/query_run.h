#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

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

// The cancel handshake between the progress side and the run. The progress side
// asks (Running -> Asked); the run sees the request at the end of a batch
// (Asked -> Seen) and waits; the user's answer confirms it (Seen -> Confirmed) or
// withdraws it (back to Running). The run alone sets Over, once it has ended,
// whatever step the handshake was at.
enum class CancelStep : int32_t {
    Over = -1,
    Running = 0,
    Asked = 1,
    Seen = 2,
    Confirmed = 3,
};

// What the printer queries of one run share with the run: each query counts
// itself done and tallies its answer. The acquisition's run state carries it.
struct QueryRun {
    // Queries finished in this run. Changed only under DoneMutex; the progress
    // side reads it without the lock, hence atomic.
    std::atomic<int> DoneCount{0};
    std::mutex DoneMutex;
    // Set by the range scan before its workers start, cleared after they ended:
    // a candidate that does not answer is then no printer.
    bool RangeScanActive = false;
    // Cleared with DoneCount at the start of each run.
    QueryTally Tally;
    // Where the cancel handshake stands; once Confirmed, a table walk ends at its
    // next exchange.
    std::atomic<CancelStep> CancelState{CancelStep::Running};
};

} // namespace qivor
