/*
 * Tests for RunQueries, driven through RunFixture with a scripted SNMP client, a scripted user and
 * a scripted progress dialog. The tests cover batches of at most ten concurrent workers, the
 * progress counters, the cancel question when it is confirmed and when it is withdrawn, the checks
 * on invalid and unusable addresses, worker threads that fail to start, and dead slots. A logging
 * worker starter records the done count at each start, so the tests can check that a batch starts
 * only after the one before it has ended.
 */
#include "qivor/acquisition/acquisition.h"

#include <chrono>
#include <mutex>
#include <utility>

#include <gtest/gtest.h>

#include "tests/qivor/acquisition/run_fixture.h"

namespace qivor::testing {
namespace {

using namespace std::chrono_literals;

// Records, for every worker start, how many queries were done at that moment.
struct StartLog {
    // Serialises the appends the starter makes to doneAtStart, since the starter may be called
    // while workers are finishing.
    std::mutex mutex;
    std::vector<int> doneAtStart;
    std::vector<int> indexes;
};

// The queries of a collection of every record.
QueryReport QueryAll(RunFixture& f) {
    // RunQueries alone queries nothing (see NothingFlaggedRunsThroughWithTargetCountZero), so
    // every record is marked first.
    MarkAllRecords(*f.list);
    return RunQueries(f.ctx);
}

// Wraps StartWorkerThread so the run's DoneCount is logged before each start; its result passes
// through unchanged, so a start failure still reaches the run.
WorkerStarter LoggingStarter(RunFixture& f, StartLog& log) {
    return [&f, &log](std::thread& worker, std::function<void()> work) {
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            log.doneAtStart.push_back(f.run.DoneCount);
        }
        return StartWorkerThread(worker, std::move(work));
    };
}

TEST(AcquisitionRun, TwentyFiveTargetsRunInBatchesOfTenTenAndFive) {
    RunFixture f;
    f.AddPrinters(25);
    for (int i = 1; i <= 25; ++i) {
        f.client.SetDelay("127.0.1." + std::to_string(i), 2ms);
    }
    StartLog log;
    f.ctx.startWorker = LoggingStarter(f, log);
    f.ctx.progress = nullptr; // only the workers go through the starter then

    QueryReport outcome = QueryAll(f);

    EXPECT_FALSE(outcome.stoppedAtAddressCheck);
    EXPECT_EQ(f.run.DoneCount, 25);
    EXPECT_EQ(f.run.TargetCount, 25);
    EXPECT_EQ(f.run.CancelState.load(), CancelStep::Over);
    ASSERT_EQ(log.doneAtStart.size(), 25u);
    // A batch starts only when the one before has ended completely.
    EXPECT_EQ(log.doneAtStart[10], 10);
    EXPECT_EQ(log.doneAtStart[20], 20);
    for (int k = 0; k < 25; ++k) {
        EXPECT_LE(log.doneAtStart[k], k);
        EXPECT_GE(log.doneAtStart[k], k / 10 * 10);
    }
    // At most the batch size at once, but more than one, so the workers in a batch do overlap.
    EXPECT_LE(f.client.MaxConcurrent(), 10);
    EXPECT_GT(f.client.MaxConcurrent(), 1);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(f.Model(i), "KORVELT KP-" + std::to_string(i + 1));
    }
    EXPECT_EQ(outcome.queried, 25);
    EXPECT_EQ(outcome.answered, 25);
    EXPECT_EQ(outcome.queriedIndexes.size(), 25u);
}

// One showing covers the whole run: its counter reads 1/25 at the start and 25/25 when the run
// closes it, and no question is asked.
TEST(AcquisitionRun, ProgressShowsTheCounterFromOneToTheEnd) {
    RunFixture f;
    f.AddPrinters(25);
    QueryAll(f);

    auto showings = f.dialog.Showings();
    ASSERT_EQ(showings.size(), 1u);
    EXPECT_EQ(showings[0].status, "情報取得中");
    EXPECT_TRUE(showings[0].cancelButton);
    EXPECT_EQ(showings[0].firstCounter, "1/25");
    EXPECT_EQ(showings[0].lastCounter, "25/25");
    EXPECT_EQ(showings[0].closedBy, ProgressClose::ByRun);
    EXPECT_TRUE(f.dialog.Questions().empty());
}

// Cancel is pressed once eleven are done, inside the second batch. HoldUntilCancel keeps hosts 15
// to 20 waiting, so that batch is still running when the request arrives. The batch still
// finishes, which gives 20 done; the question therefore reads 20/25, and Yes means the third batch
// never starts.
TEST(AcquisitionRun, CancelConfirmedDuringSecondBatchStartsNoThird) {
    RunFixture f;
    f.AddPrinters(25);
    for (int i = 0; i < 25; ++i) {
        CopyText(f.list->PrinterTable[i].Model, "before");
        f.client.SetDelay("127.0.1." + std::to_string(i + 1), 3ms);
    }
    f.dialog.pressCancel = [](const AcquisitionRunState& run, int showing) {
        return showing == 0 && run.DoneCount >= 11;
    };
    f.dialog.answers = {true};
    f.HoldUntilCancel(15, 20);

    QueryAll(f);

    EXPECT_EQ(f.run.DoneCount, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(f.Model(i), "KORVELT KP-" + std::to_string(i + 1)) << i;
    }
    for (int i = 20; i < 25; ++i) {
        EXPECT_EQ(f.Model(i), "before") << i; // never taken up: keeps its old values
    }
    EXPECT_EQ(f.dialog.Questions(), std::vector<std::string>{"キャンセルしますか？(20/25)"});
    auto showings = f.dialog.Showings();
    ASSERT_EQ(showings.size(), 2u);
    EXPECT_EQ(showings[0].closedBy, ProgressClose::Cancel);
    // After a confirmed cancel, a second showing waits, without a cancel button, until the run
    // closes it.
    EXPECT_EQ(showings[1].status, "キャンセル中");
    EXPECT_FALSE(showings[1].cancelButton);
    EXPECT_EQ(showings[1].closedBy, ProgressClose::ByRun);
    EXPECT_EQ(f.run.CancelState.load(), CancelStep::Over);
}

// Cancel is pressed during the first batch while hosts 5 to 10 are held, and the answer is No. The
// question shows 10/25, taken at the batch's end, and a second showing with the normal status and
// a cancel button runs to 25/25.
TEST(AcquisitionRun, CancelWithdrawnGoesOnWithTheNextBatch) {
    RunFixture f;
    f.AddPrinters(25);
    for (int i = 1; i <= 25; ++i) {
        f.client.SetDelay("127.0.1." + std::to_string(i), 3ms);
    }
    f.dialog.pressCancel = [](const AcquisitionRunState& run, int showing) {
        return showing == 0 && run.DoneCount >= 3;
    };
    f.dialog.answers = {false};
    f.HoldUntilCancel(5, 10);

    QueryAll(f);

    EXPECT_EQ(f.run.DoneCount, 25);
    EXPECT_EQ(f.Model(24), "KORVELT KP-25");
    auto showings = f.dialog.Showings();
    ASSERT_EQ(showings.size(), 2u);
    EXPECT_EQ(showings[1].status, "情報取得中");
    EXPECT_TRUE(showings[1].cancelButton);
    EXPECT_EQ(showings[1].lastCounter, "25/25");
    ASSERT_EQ(f.dialog.Questions().size(), 1u);
    EXPECT_EQ(f.dialog.Questions()[0], "キャンセルしますか？(10/25)");
}

TEST(AcquisitionRun, RunEndingWhileCancelIsPendingEndsTheProgressSide) {
    RunFixture f;
    f.AddPrinters(3);
    // Cancel pressed after the only batch: the run still answers the request,
    // and the question's answer (none: No) lets it end normally.
    f.dialog.pressCancel = [](const AcquisitionRunState& run, int showing) {
        return showing == 0 && run.DoneCount >= 1;
    };
    QueryAll(f);
    EXPECT_EQ(f.run.DoneCount, 3);
    EXPECT_EQ(f.run.CancelState.load(), CancelStep::Over);
    // The run closes the dialog exactly once, even with a cancel pending.
    EXPECT_EQ(f.dialog.ClosesByRun(), 1);
}

// One case for each answer to the invalid-address warning: which answer is given and whether the
// valid record is queried afterwards.
struct AddressCase {
    const char* name;
    MessageResult answer;
    bool queried;
};

class InvalidAndValidAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(InvalidAndValidAddress, QuestionDecidesWhetherTheValidOneIsQueried) {
    RunFixture f;
    f.client.AddPrinter("127.0.1.1", "KORVELT A");
    // An address ending in 255 is rejected, while one with zero-padded parts is accepted and
    // stored in its normal form.
    f.Add("192.168.1.255");
    f.Add("127.000.001.001");
    f.ui.answers = {GetParam().answer};

    QueryReport outcome = QueryAll(f);

    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].text, "無効なＩＰアドレスの指定がありました。処理を続けますか。");
    EXPECT_EQ(f.ui.messages[0].buttons, MessageButtons::OKCancel);
    EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(f.Model(0), "Invalid IP Address");
    EXPECT_EQ(FieldText(f.list->PrinterTable[1].IPAddress), "127.0.1.1"); // normal form kept
    EXPECT_EQ(outcome.stoppedAtAddressCheck, !GetParam().queried);
    EXPECT_EQ(f.client.TotalCount() > 0, GetParam().queried);
    EXPECT_EQ(f.Model(1), GetParam().queried ? "KORVELT A" : "");
    // The invalid address is never sent a request, whatever the answer.
    EXPECT_EQ(f.client.CountFor("192.168.1.255"), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, InvalidAndValidAddress,
                         ::testing::Values(AddressCase{"Cancel", MessageResult::Cancel, false},
                                           AddressCase{"OK", MessageResult::OK, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AcquisitionRun, NoUsableAddressStopsWithItsMessage) {
    // An empty list and a list of only unusable addresses must both end with the same message,
    // before any query and without a progress dialog.
    for (bool empty : {true, false}) {
        RunFixture f;
        if (!empty) {
            f.Add("0.0.0.0");
            f.Add("1.2.3");
        }
        QueryReport outcome = QueryAll(f);
        EXPECT_TRUE(outcome.stoppedAtAddressCheck);
        ASSERT_EQ(f.ui.messages.size(), 1u);
        EXPECT_EQ(f.ui.messages[0].text,
                  "有効なＩＰアドレスの指定がありません。処理を中止します。");
        EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(f.client.TotalCount(), 0);
        EXPECT_TRUE(f.dialog.Showings().empty());
    }
}

TEST(AcquisitionRun, NothingFlaggedRunsThroughWithTargetCountZero) {
    RunFixture f;
    f.AddPrinters(2);
    f.Add("300.1.1.1");                      // checked and marked although not queried
    QueryReport outcome = RunQueries(f.ctx); // no QueryFlag set anywhere

    EXPECT_FALSE(outcome.stoppedAtAddressCheck);
    EXPECT_EQ(f.run.TargetCount, 0);
    EXPECT_EQ(f.client.TotalCount(), 0);
    EXPECT_EQ(f.Model(2), "Invalid IP Address");
    auto showings = f.dialog.Showings();
    if (!showings.empty()) { // the run may end before the dialog is shown
        // When the target count is zero, the counter still reads 1 for the current item: "1/0".
        EXPECT_EQ(showings[0].firstCounter, "1/0");
    }
    EXPECT_EQ(f.run.CancelState.load(), CancelStep::Over);
}

TEST(AcquisitionRun, WorkerThatCannotStartIsQueriedOnTheRunsThread) {
    RunFixture f;
    f.AddPrinters(12);
    f.ctx.startWorker = [](std::thread& worker, std::function<void()> work) {
        // Counts across all starts in the run, so starts 4, 8 and 12 fail; all twelve records must
        // still be queried.
        static std::atomic<int> calls{0};
        if (++calls % 4 == 0) {
            return false; // every fourth start fails
        }
        return StartWorkerThread(worker, std::move(work));
    };
    QueryAll(f);
    EXPECT_EQ(f.run.DoneCount, 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(f.Model(i), "KORVELT KP-" + std::to_string(i + 1));
    }
}

// The first start call is for the progress side. When it fails, no dialog is shown or closed, yet
// the run queries every record and still reaches Over.
TEST(AcquisitionRun, ProgressThatCannotStartLeavesTheRunUnseen) {
    RunFixture f;
    f.AddPrinters(3);
    bool first = true;
    f.ctx.startWorker = [&first](std::thread& worker, std::function<void()> work) {
        if (std::exchange(first, false)) {
            return false; // the progress side is started first
        }
        return StartWorkerThread(worker, std::move(work));
    };
    QueryAll(f);
    EXPECT_EQ(f.run.DoneCount, 3);
    EXPECT_TRUE(f.dialog.Showings().empty());
    EXPECT_EQ(f.dialog.ClosesByRun(), 0);
    EXPECT_EQ(f.run.CancelState.load(), CancelStep::Over);
}

TEST(AcquisitionRun, DeadSlotsAreNeitherCheckedNorQueried) {
    RunFixture f;
    f.AddPrinters(3);
    // ID 0 marks a dead slot. It is left out of TargetCount and the address check, so its bad
    // address raises no warning.
    f.list->PrinterTable[1].ID = 0;
    CopyText(f.list->PrinterTable[1].IPAddress, "bad");
    QueryAll(f);
    EXPECT_EQ(f.run.TargetCount, 2);
    EXPECT_EQ(f.client.CountFor("127.0.1.2"), 0);
    EXPECT_EQ(f.Model(1), "");
    EXPECT_TRUE(f.ui.messages.empty());
}

} // namespace
} // namespace qivor::testing
