#include "qivor/acquisition/run_state.h"

namespace qivor {

namespace {

// The run state this thread has claimed, if any: a nested claim on it is the
// same command going on, not a second run.
thread_local const AcquisitionRunState* t_claimed = nullptr;

} // namespace

RunWorkingClaim::RunWorkingClaim(AcquisitionRunState& run) : m_run(run) {
    if (t_claimed == &run) {
        m_held = true;
        return;
    }
    bool idle = false;
    if (run.RunWorking.compare_exchange_strong(idle, true)) {
        m_held = true;
        m_outer = true;
        t_claimed = &run;
    }
}

RunWorkingClaim::~RunWorkingClaim() {
    if (m_outer) {
        t_claimed = nullptr;
        m_run.RunWorking = false;
    }
}

} // namespace qivor
