/*
 * Tests the counter and question texts and ProgressThread. StepDialog scripts how each showing
 * closes and what each question answers, and a helper thread can play the run's side of the cancel
 * handshake by turning Asked into Seen.
 */
#include "qivor/acquisition/progress.h"

#include <thread>

#include <gtest/gtest.h>

#include "tests/qivor/acquisition/run_fixture.h"

namespace qivor::testing {
namespace {

using namespace std::chrono_literals;

// Both 0 and 1 done read as 1, and a target of zero still gives "1/0".
TEST(ProgressTexts, CounterReadsOneUntilTheFirstIsDone) {
    struct Case {
        int done, target;
        const char* text;
    } cases[] = {{0, 25, "1/25"},   {1, 25, "1/25"}, {2, 25, "2/25"},
                 {25, 25, "25/25"}, {0, 0, "1/0"},   {1023, 1023, "1023/1023"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CounterText(c.done, c.target), c.text);
    }
    EXPECT_EQ(CancelQuestion(7, 30), "キャンセルしますか？(7/30)");
}

// A dialog whose every showing and question is decided by the test.
class StepDialog : public ProgressDialog {
  public:
    // Entry n is the close for showing n. A showing beyond the list waits for the run to reach
    // Over.
    std::vector<ProgressClose> closes; // per showing; past the end: wait for the run
    std::function<bool(AcquisitionRunState&)> onQuestion;
    AcquisitionRunState* run = nullptr;
    std::vector<std::string> statuses;
    int questions = 0;

    // Records the status, returns the scripted close if there is one, and otherwise polls every
    // millisecond until CancelState is Over.
    ProgressClose ShowModal(const AcquisitionRunState& state, std::string_view status,
                            bool) override {
        size_t n = statuses.size();
        statuses.emplace_back(status);
        if (n < closes.size()) {
            return closes[n];
        }
        while (state.CancelState.load() != CancelStep::Over) {
            std::this_thread::sleep_for(1ms);
        }
        return ProgressClose::ByRun;
    }
    void CloseByRun() override {}
    // onQuestion gets the non-const run through the run pointer, so a script can change the run's
    // state while the question is open.
    bool AskCancel(const AcquisitionRunState&, std::string_view) override {
        ++questions;
        return onQuestion(*run);
    }
};

// The Cancel close leads to the request being seen by the answerer thread. While the question is
// open the run becomes Over, so the Yes answer must leave Over in place and no second showing must
// follow.
TEST(ProgressThread, RunEndingWhileTheQuestionIsOpenIgnoresTheAnswer) {
    AcquisitionRunState run;
    run.CancelState = CancelStep::Running;
    StepDialog dialog;
    dialog.run = &run;
    dialog.closes = {ProgressClose::Cancel};
    dialog.onQuestion = [](AcquisitionRunState& state) {
        state.CancelState = CancelStep::Over; // the run is over before the user answers
        return true;
    };
    std::thread answerer([&run] {
        // The run's side of the handshake: it sees the request at the end of a batch.
        CancelStep expected = CancelStep::Asked;
        while (!run.CancelState.compare_exchange_weak(expected, CancelStep::Seen)) {
            // A failed compare_exchange_weak writes the current value into expected, so it is
            // reset to Asked before each retry.
            expected = CancelStep::Asked;
            std::this_thread::sleep_for(1ms);
        }
    });
    ProgressThread(dialog, run, {1ms});
    answerer.join();
    EXPECT_EQ(run.CancelState.load(), CancelStep::Over);
    EXPECT_EQ(dialog.questions, 1);
    EXPECT_EQ(dialog.statuses, std::vector<std::string>{"情報取得中"});
}

// Two Other closes each bring back a showing without a question. The third showing waits until the
// ender sets Over at about 20 ms, which gives three statuses.
TEST(ProgressThread, DialogClosedOtherwiseComesBackWithoutAQuestion) {
    AcquisitionRunState run;
    run.CancelState = CancelStep::Running;
    StepDialog dialog;
    dialog.closes = {ProgressClose::Other, ProgressClose::Other};
    std::thread ender([&run] {
        std::this_thread::sleep_for(20ms);
        run.CancelState = CancelStep::Over;
    });
    ProgressThread(dialog, run, {1ms});
    ender.join();
    EXPECT_EQ(dialog.questions, 0);
    EXPECT_EQ(dialog.statuses.size(), 3u);
    EXPECT_EQ(run.CancelState.load(), CancelStep::Over);
}

// The single showing's wait loop ends at once because the run is already Over.
TEST(ProgressThread, RunAlreadyOverLeavesAtOnce) {
    AcquisitionRunState run;
    run.CancelState = CancelStep::Over;
    StepDialog dialog;
    ProgressThread(dialog, run, {1ms});
    EXPECT_EQ(dialog.statuses.size(), 1u); // the showing closes by itself
    EXPECT_EQ(run.CancelState.load(), CancelStep::Over);
}

} // namespace
} // namespace qivor::testing
