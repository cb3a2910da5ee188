#include "qivor/acquisition/acquisition.h"

#include <system_error>

#include "qivor/acquisition/wide_queries.h"
#include "qivor/model/fixed_text.h"
#include "qivor/snmp/printer_query.h"
#include "qivor/snmp/snmp_target.h"
#include "qivor/snmp/wide_client.h"

namespace qivor {

namespace {

enum class AddressCheck { None, Valid, Invalid };

// Checks every record's address up to the end mark, rewriting valid ones into
// their normal form and marking the others. One entry per index before the end.
std::vector<AddressCheck> CheckAddresses(PrinterList& list, int& valid, int& invalid) {
    std::vector<AddressCheck> checks;
    valid = 0;
    invalid = 0;
    for (int i = 0; i < kTableSize; ++i) {
        PrinterRecord& record = list.PrinterTable[i];
        if (record.ID == kEndMarkId) {
            break;
        }
        if (record.ID == kDeadSlotId) {
            checks.push_back(AddressCheck::None);
        } else if (CheckIpAddress(record.IPAddress)) {
            checks.push_back(AddressCheck::Valid);
            ++valid;
        } else {
            checks.push_back(AddressCheck::Invalid);
            ++invalid;
            CopyText(record.Model, kInvalidIpAddress);
        }
    }
    return checks;
}

bool IsTarget(const PrinterList& list, const std::vector<AddressCheck>& checks, int index) {
    return checks[index] == AddressCheck::Valid && list.PrinterTable[index].QueryFlag != 0;
}

struct Batch {
    std::vector<std::thread> workers;
    int started = 0; // records taken up, with or without a thread of their own
};

// Starts the workers of one batch from position on; moves position to where the
// next batch begins. A worker that cannot be started is queried here, on the
// run's own thread, so its record is complete like every other and nothing waits
// for a thread that does not exist.
Batch StartBatch(AcquisitionContext& ctx, const PrinterQueryContext& query,
                 const std::vector<AddressCheck>& checks, size_t& position) {
    Batch batch;
    // The starts keep to one schedule from the batch's beginning, 10 ms apart, so
    // that oversleeping one pause on a busy machine does not delay every start
    // after it.
    const auto batchStart = std::chrono::steady_clock::now();
    while (position < checks.size() && batch.started < kBatchSize) {
        int index = static_cast<int>(position);
        ++position;
        if (!IsTarget(ctx.list, checks, index)) {
            continue;
        }
        PrinterRecord& record = ctx.list.PrinterTable[index];
        record.WorkID = index;
        ctx.run.QueriedIndexes.push_back(index);
        std::thread worker;
        if (ctx.startWorker(worker, [&record, &query] { QueryPrinter(record, query); })) {
            batch.workers.push_back(std::move(worker));
        } else {
            QueryPrinter(record, query);
        }
        ++batch.started;
        std::this_thread::sleep_until(batchStart + batch.started * ctx.timing.startPause);
    }
    return batch;
}

// At the end of a batch: when the progress side asked to cancel, tell it the
// batch is over and wait for the user's answer. True when the cancel is confirmed.
bool CancelConfirmed(AcquisitionContext& ctx) {
    CancelStep step = ctx.run.CancelState.load();
    // Only a pending request is answered; if the progress side withdrew it in the
    // meantime the exchange fails and the run goes on.
    if (step == CancelStep::Running || step == CancelStep::Confirmed ||
        !ctx.run.CancelState.compare_exchange_strong(step, CancelStep::Seen)) {
        return ctx.run.CancelState.load() == CancelStep::Confirmed;
    }
    for (;;) {
        step = ctx.run.CancelState.load();
        if (step == CancelStep::Running || step == CancelStep::Confirmed) {
            return step == CancelStep::Confirmed;
        }
        std::this_thread::sleep_for(ctx.timing.handshakePoll);
    }
}

// With Parallel above ten, and a client that has the wide exchanges, every
// printer goes through the wide collection (v1, v2c and v3 alike); they are
// taken out of checks, so that no batch follows. False when the batches are to
// stop: a cancel was confirmed.
bool RunWide(AcquisitionContext& ctx, std::vector<AddressCheck>& checks) {
    if (ctx.settings.ParallelCount <= kBatchSize)
        return true;
    std::unique_ptr<WideClient> wide = ctx.client.OpenWideClient();
    if (wide == nullptr)
        return true;
    std::vector<int> targets;
    for (size_t i = 0; i < checks.size(); ++i) {
        const int index = static_cast<int>(i);
        if (IsTarget(ctx.list, checks, index)) {
            targets.push_back(index);
            checks[i] = AddressCheck::None;
        }
    }
    if (targets.empty())
        return true;
    const PrinterQueryContext query = MakePrinterQueryContext(ctx.settings, ctx.client, ctx.run);
    RunWideQueries(ctx.list, targets, query, ctx.run, *wide,
                   WideLimits{ctx.settings.ParallelCount, ctx.settings.RequestsPerSecond});
    return ctx.run.CancelState.load() != CancelStep::Confirmed;
}

void RunBatches(AcquisitionContext& ctx, const std::vector<AddressCheck>& allChecks) {
    std::vector<AddressCheck> checks = allChecks;
    if (!RunWide(ctx, checks))
        return;
    const PrinterQueryContext query = MakePrinterQueryContext(ctx.settings, ctx.client, ctx.run);
    size_t position = 0;
    for (;;) {
        Batch batch = StartBatch(ctx, query, checks, position);
        if (batch.started == 0) {
            break;
        }
        for (std::thread& worker : batch.workers) {
            worker.join();
        }
        if (CancelConfirmed(ctx)) {
            break;
        }
    }
}

} // namespace

bool StartWorkerThread(std::thread& worker, std::function<void()> work) {
    try {
        worker = std::thread(std::move(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

QueryReport RunQueries(AcquisitionContext& ctx) {
    QueryReport report;
    AcquisitionRunState& run = ctx.run;
    run.DoneCount = 0;
    run.TargetCount = 0;
    run.CancelState = CancelStep::Running;
    run.Tally.Clear();
    run.QueriedIndexes.clear();

    int valid = 0;
    int invalid = 0;
    std::vector<AddressCheck> checks = CheckAddresses(ctx.list, valid, invalid);
    if (valid == 0) {
        ShowAppMessage(ctx.ui, kNoValidAddressMessage, MessageButtons::OK, MessageIcon::Warning);
        report.stoppedAtAddressCheck = true;
        return report;
    }
    if (invalid > 0 && ShowAppMessage(ctx.ui, kSomeInvalidAddressQuestion, MessageButtons::OKCancel,
                                      MessageIcon::Warning) == MessageResult::Cancel) {
        report.stoppedAtAddressCheck = true;
        return report;
    }

    int32_t targets = 0;
    for (size_t i = 0; i < checks.size(); ++i) {
        targets += IsTarget(ctx.list, checks, static_cast<int>(i)) ? 1 : 0;
    }
    run.TargetCount = targets;

    // Without a thread for it the run goes on unseen rather than not at all.
    std::thread progress;
    ProgressDialog* dialog = ctx.progress;
    if (dialog != nullptr) {
        ProgressTiming timing = ctx.progressTiming;
        if (!ctx.startWorker(progress,
                             [dialog, &run, timing] { ProgressThread(*dialog, run, timing); })) {
            dialog = nullptr;
        }
    }

    RunBatches(ctx, checks);

    // The last pause keeps the progress's final text readable; without a progress
    // display there is nothing to read and the run ends at once.
    if (dialog != nullptr) {
        std::this_thread::sleep_for(run.CancelState != CancelStep::Running
                                        ? ctx.timing.cancelledPause
                                        : ctx.timing.endPause);
    }
    run.CancelState = CancelStep::Over;
    if (dialog != nullptr) {
        dialog->CloseByRun();
        progress.join();
    }
    report.queried = run.TargetCount;
    report.answered = run.Tally.Answered;
    report.noResponse = run.Tally.NoResponse;
    report.refused = run.Tally.Refused;
    report.notSupported = run.Tally.NotSupported;
    report.queriedIndexes = run.QueriedIndexes;
    return report;
}

void MarkAllRecords(PrinterList& list) {
    for (int i = 0; i < kTableSize; ++i) {
        list.PrinterTable[i].QueryFlag = 1;
        if (list.PrinterTable[i].ID == kEndMarkId) {
            break;
        }
    }
}

void MarkSelectedRecords(PrinterList& list, const std::vector<int32_t>& ids) {
    int end = EndIndex(list);
    for (int i = 0; i <= end && i < kTableSize; ++i) {
        list.PrinterTable[i].QueryFlag = 0;
    }
    for (int32_t id : ids) {
        for (int i = 0; i < end; ++i) {
            if (list.PrinterTable[i].ID == id) {
                list.PrinterTable[i].QueryFlag = 1;
                break;
            }
        }
    }
}

} // namespace qivor
