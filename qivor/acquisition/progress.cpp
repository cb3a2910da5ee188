#include "qivor/acquisition/progress.h"

#include <cstdio>
#include <thread>

namespace qivor {

namespace {

// The handshake word is written by two threads in turn. Every change the progress
// side makes is conditional on the value it expects, so it can never overwrite the
// run's final Over and leave a dialog that nobody closes.
bool Transition(AcquisitionRunState& run, CancelStep from, CancelStep to) {
    return run.CancelState.compare_exchange_strong(from, to);
}

} // namespace

std::string CounterText(int32_t done, int32_t target) {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", done == 0 ? 1 : done, target);
    return text;
}

std::string CancelQuestion(int32_t done, int32_t target) {
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "(%d/%d)", done, target);
    return std::string("キャンセルしますか？") + numbers;
}

void ProgressThread(ProgressDialog& dialog, AcquisitionRunState& run, ProgressTiming timing) {
    bool confirmed = false;
    while (!confirmed) {
        ProgressClose how = dialog.ShowModal(run, kStatusQuerying, true);
        if (!Transition(run, CancelStep::Running, CancelStep::Asked)) {
            return; // the run is over (or was never going to be answered)
        }
        if (how == ProgressClose::Cancel) {
            while (run.CancelState.load() == CancelStep::Asked) {
                std::this_thread::sleep_for(timing.poll);
            }
            if (run.CancelState.load() == CancelStep::Over) {
                return;
            }
            bool yes = dialog.AskCancel(run, CancelQuestion(run.DoneCount, run.TargetCount));
            if (run.CancelState.load() == CancelStep::Over) {
                return;
            }
            if (yes) {
                confirmed = Transition(run, CancelStep::Seen, CancelStep::Confirmed);
                if (!confirmed) {
                    return;
                }
                break;
            }
        }
        // Withdrawn, or closed some other way: the dialog comes back and the run goes on.
        if (!Transition(run, CancelStep::Seen, CancelStep::Running) &&
            !Transition(run, CancelStep::Asked, CancelStep::Running)) {
            return;
        }
    }
    dialog.ShowModal(run, kStatusCancelling, false);
}

} // namespace qivor
