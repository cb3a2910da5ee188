#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "qivor/acquisition/run_state.h"

namespace qivor {

enum class ProgressClose {
    ByRun,  // the run is over and closed the dialog
    Cancel, // the user pressed Cancel (or Escape)
    Other,  // closed in any other way while the run goes on
};

// The window that shows a run's progress. The progress thread below decides what
// it shows and when; an implementation only draws it (a Qt dialog, a terminal
// line, a scripted fake in tests).
// ShowModal and AskCancel are called by the run's progress thread, CloseByRun by
// the run's own thread.
class ProgressDialog {
  public:
    virtual ~ProgressDialog() = default;

    // Shows the dialog modally until it closes and tells how. While shown it
    // refreshes the counter (CounterText of the run's DoneCount and TargetCount)
    // and the bar (0..TargetCount, position DoneCount) at least once a second.
    // It must close with ByRun by itself once run.CancelState is Over, also
    // when that was already so when it was called: the run may end before the
    // window exists.
    virtual ProgressClose ShowModal(const AcquisitionRunState& run, std::string_view status,
                                    bool cancelButton) = 0;

    // Called by the run from its own thread once CancelState is Over: closes the
    // dialog with OK if it is shown.
    virtual void CloseByRun() = 0;

    // Asks the Yes/No question (exclamation icon); true for Yes. May give up and
    // answer No once run.CancelState is Over, since the answer no longer counts.
    virtual bool AskCancel(const AcquisitionRunState& run, std::string_view question) = 0;
};

constexpr std::string_view kStatusQuerying = "情報取得中";
constexpr std::string_view kStatusCancelling = "キャンセル中";

// Counter of the progress dialog: "1/N" while nothing is done, then "done/N".
std::string CounterText(int32_t done, int32_t target);

// The question asked when the user pressed Cancel: "キャンセルしますか？(done/target)".
std::string CancelQuestion(int32_t done, int32_t target);

struct ProgressTiming {
    std::chrono::milliseconds poll{100}; // while waiting for the run to answer a cancel
};

// The progress thread: shows the dialog, passes a cancel request to the run and
// confirms or withdraws it with the user, then shows the cancelling phase until
// the run closes the dialog. Ends once the dialog has closed for the last time.
void ProgressThread(ProgressDialog& dialog, AcquisitionRunState& run, ProgressTiming timing = {});

} // namespace qivor
