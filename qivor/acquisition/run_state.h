#pragma once

#include <atomic>
#include <mutex>

namespace qivor {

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
};

} // namespace qivor
