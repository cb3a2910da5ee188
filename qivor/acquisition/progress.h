#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "qivor/acquisition/run_state.h"
#include "qivor/model/window_seams.h"

namespace qivor {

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
