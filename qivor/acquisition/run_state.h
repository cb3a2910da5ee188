#pragma once

#include <atomic>
#include <vector>

#include "qivor/snmp/query_run.h"

namespace qivor {

// State of one acquisition run, shared by the run's own thread, the query
// workers (through its QueryRun part: DoneCount, Tally, RangeScanActive,
// CancelState) and the progress side.
struct AcquisitionRunState : QueryRun {
    // Records that this run queries; fixed before the first worker starts.
    int TargetCount = 0;
    // True from the moment a run claims this state until it is over. Every way of
    // starting a run (a command, a timer tick) looks at it first, so that a second
    // run never starts on the same state while the first one waits on its workers
    // or on the user.
    std::atomic<bool> RunWorking{false};
    // Table indexes of the records this run has queried, in the order they were
    // taken up; a cancelled run leaves out those no batch reached. Only the run's
    // own thread touches it.
    std::vector<int> QueriedIndexes;
};

// Holds RunWorking for the lifetime of the guard. Claiming state the same thread
// already holds succeeds and leaves it held for the outer guard (a step called
// from within a collection). Any other claim while the run works fails.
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
