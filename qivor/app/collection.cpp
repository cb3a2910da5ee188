#include "qivor/app/collection.h"

#include <algorithm>
#include <chrono>
#include <unistd.h>

#include <tuple>
#include <utility>

#include "qivor/history/attention.h"
#include "qivor/history/history_database.h"
#include "qivor/history/history_recorder.h"
#include "qivor/history/metrics.h"
#include "qivor/history/report_usage.h"
#include "qivor/history/supply_status.h"
#include "qivor/mail/mail_transaction.h"
#include "qivor/mail/send_report.h"
#include "qivor/model/file_replace.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/schedule/schedule.h"

namespace qivor {

namespace {

StepOutcome Outcome(bool succeeded) {
    return succeeded ? StepOutcome::Done : StepOutcome::Failed;
}

// The refusals a plan gets before anything is touched: no selection, a range
// the input check refuses.
bool PlanAccepted(CollectionContext& ctx, const CollectionPlan& plan) {
    UserInterface& ui = ctx.queries.ui;
    if (plan.targets == CollectionTargets::Selected &&
        (plan.selectedIds.empty() || plan.selectedIds.front() == 0)) {
        ShowAppMessage(ui, kSelectPrinterMessage, MessageButtons::OK, MessageIcon::Critical);
        return false;
    }
    if (plan.targets == CollectionTargets::Range) {
        std::optional<std::string_view> refusal = CheckRange(plan.rangeFirst, plan.rangeLast);
        if (!refusal)
            refusal = CheckCandidateCommunity(plan.rangeCommunity);
        if (refusal) {
            ShowAppMessage(ui, *refusal, MessageButtons::OK, MessageIcon::Critical);
            return false;
        }
    }
    return true;
}

// The query marks are the running run's targets: they are set only once this
// collection holds the run state.
void MarkTargets(CollectionContext& ctx, const CollectionPlan& plan) {
    PrinterList& list = ctx.queries.list;
    switch (plan.targets) {
    case CollectionTargets::All:
        MarkAllRecords(list);
        break;
    case CollectionTargets::Selected:
        MarkSelectedRecords(list, plan.selectedIds);
        break;
    case CollectionTargets::Range:
        ctx.range.LastRangeStart = plan.rangeFirst;
        ctx.range.LastRangeEnd = plan.rangeLast;
        ctx.range.LastCommunity = plan.rangeCommunity;
        ExpandRange(list, ctx.queries.ui, plan.rangeFirst, plan.rangeLast, plan.rangeCommunity);
        break;
    }
}

void QueryPrinters(CollectionContext& ctx, const CollectionPlan& plan, CollectionResult& result) {
    AcquisitionRunState& run = ctx.queries.run;
    run.RangeScanActive = plan.targets == CollectionTargets::Range;
    result.queries = RunQueries(ctx.queries);
    run.RangeScanActive = false;
}

void RefillList(CollectionContext& ctx) {
    ctx.window.FillList();
}

// The automatic file, named in the title; without it, the file the mail needs.
// Either is written however the queries ended.
void WriteCollectionListFile(CollectionContext& ctx, const CollectionPlan& plan,
                             CollectionResult& result) {
    if (!plan.automaticFile && !plan.mail) {
        return;
    }
    PrinterList& list = ctx.queries.list;
    UserInterface& ui = ctx.queries.ui;
    // A file that could not be made has been reported already; nothing is written then.
    if (!CreateAutoSaveFile(list, ui, SaveFolder(ctx.queries.settings).c_str(), ctx.clock())) {
        result.listFile = StepOutcome::Failed;
        return;
    }
    result.listFile = Outcome(WriteListFile(list, ui, list.AutoSaveFile));
    if (result.listFile == StepOutcome::Failed) {
        unlink(list.AutoSaveFile); // the empty file made for it
    }
    if (plan.automaticFile) {
        ctx.window.SetListTitle(list.AutoSaveFile);
    }
    if (result.listFile == StepOutcome::Done) {
        result.listFilePath = std::string(FieldText(list.AutoSaveFile));
    }
}

// After the list file, so that a message about the history holds up nothing else.
// With it go how the queries ended and how long they took, for --metrics.
void RecordHistory(CollectionContext& ctx, const CollectionPlan& plan, CollectionResult& result,
                   std::chrono::steady_clock::duration queryTime) {
    if (!plan.history || result.queries.queriedIndexes.empty()) {
        return;
    }
    const QueryReport& q = result.queries;
    const CollectionSummary summary{std::chrono::duration<double>(queryTime).count(), q.answered,
                                    q.noResponse, q.refused, q.notSupported};
    HistoryRecorder recorder(ctx.queries.settings, ctx.queries.ui);
    result.history = Outcome(
        recorder.RecordCollection(ctx.queries.list, q.queriedIndexes, ctx.clock(), &summary));
}

// The printers just queried, as the metrics file shows them, written whole over
// the last file.
void WriteMetricsFile(CollectionContext& ctx, const CollectionPlan& plan, CollectionResult& result,
                      std::chrono::steady_clock::duration queryTime) {
    if (plan.metricsFile.empty()) {
        return;
    }
    MetricsCollection collection;
    collection.TimestampSeconds = UnixSeconds(ctx.clock());
    collection.DurationSeconds = std::chrono::duration<double>(queryTime).count();
    const QueryReport& q = result.queries;
    collection.Results = MetricsResults{q.answered, q.noResponse, q.refused, q.notSupported};
    for (int index : q.queriedIndexes) {
        const PrinterRecord& record = ctx.queries.list.PrinterTable[index];
        // A range candidate that did not answer is gone already.
        if (record.ID > 0) {
            collection.Printers.push_back(MetricsPrinterFromRecord(record));
        }
    }
    std::stable_sort(collection.Printers.begin(), collection.Printers.end(),
                     [](const MetricsPrinter& a, const MetricsPrinter& b) {
                         return AddressBefore(a.Address, b.Address);
                     });
    KeepOnePerAddress(collection.Printers);
    // The days left come from the course the history keeps, this collection
    // included; without that history the file goes without them.
    bool daysLeftRead = true;
    if (result.history == StepOutcome::Done) {
        const std::string path = HistoryPath(ctx.queries.settings);
        HistoryDatabase history;
        daysLeftRead =
            history.Open(path, HistoryAccess::Read) && AddDaysLeft(history, collection.Printers);
        if (!daysLeftRead) {
            ShowAppMessage(ctx.queries.ui,
                           HistoryErrorMessage(kHistoryReadError, path, history.Error()),
                           MessageButtons::OK, MessageIcon::Critical);
            for (MetricsPrinter& printer : collection.Printers) {
                printer.DaysLeft.clear();
            }
        }
    }
    const int error = ReplaceFileContentsReadable(plan.metricsFile, FormatMetrics(collection));
    if (error != 0) {
        ShowSystemError(ctx.queries.ui, kMetricsWriteErrorText, error, plan.metricsFile);
    }
    result.metricsFile = Outcome(error == 0 && daysLeftRead);
}

// Cuts the list after a range scan: what did not answer goes, the rest is
// renumbered and shown.
void FinishRange(CollectionContext& ctx, const CollectionPlan& plan) {
    if (plan.targets == CollectionTargets::Range) {
        FinishRangeScan(ctx.queries.list);
        RefillList(ctx);
    }
}

// A history that failed for this collection has been reported once already; the
// report then goes without anything from it.
bool HistoryUsable(const CollectionPlan& plan, const CollectionResult& result) {
    return plan.history && result.history != StepOutcome::Failed;
}

// The usage comes from the history this collection wrote, or from nothing: an
// old history would give pages that stopped moving, none a bare header line.
void WriteUsageFile(CollectionContext& ctx, const CollectionPlan& plan, CollectionResult& result) {
    if (!plan.mail || !plan.usageAttached) {
        return;
    }
    if (result.history != StepOutcome::Done) {
        ShowAppMessage(ctx.queries.ui,
                       plan.history ? kUsageWithoutHistoryFailed : kUsageWithoutHistoryOff,
                       MessageButtons::OK, MessageIcon::Information);
        return;
    }
    result.usageFilePath = WriteReportUsage(ctx.queries.settings, ctx.clock(), ctx.queries.ui);
    result.usageFile = Outcome(!result.usageFilePath.empty());
}

// The list file of this collection, and the usage file when there is one: without
// it the report still goes out, with the list alone.
void SendReportMail(CollectionContext& ctx, const CollectionPlan& plan, CollectionResult& result) {
    if (!plan.mail) {
        return;
    }
    std::vector<std::string> attachments{std::string(FieldText(ctx.queries.list.AutoSaveFile))};
    if (result.usageFile == StepOutcome::Done) {
        attachments.push_back(result.usageFilePath);
    }
    result.mail =
        Outcome(SendReport(ctx.queries.settings, attachments, ctx.clock(), ctx.queries.ui));
}

// The report sent starts the next report's period.
void NoteReport(CollectionContext& ctx, const CollectionPlan& plan, CollectionResult& result) {
    if (result.mail != StepOutcome::Done || !HistoryUsable(plan, result)) {
        return;
    }
    // A report that went without the usage it was to carry starts no period: the
    // next one's usage still reaches back to the last report that carried it.
    if (plan.usageAttached && result.usageFile != StepOutcome::Done) {
        return;
    }
    result.reportNote = Outcome(NoteReportSent(ctx.queries.settings, ctx.clock(), ctx.queries.ui));
}

void ShowHistoryError(UserInterface& ui, const std::string& path, const HistoryDatabase& history) {
    ShowAppMessage(ui, HistoryErrorMessage(kHistoryWriteError, path, history.Error()),
                   MessageButtons::OK, MessageIcon::Critical);
}

// Each printer of this collection against the attention state the history
// keeps: worked out before a range scan cuts the list, sent at the end.
struct AlertWork {
    bool compared = false;
    AttentionUpdate update;
};

void CompareAttentionStates(CollectionContext& ctx, const CollectionPlan& plan,
                            CollectionResult& result, AlertWork& work) {
    if (!plan.alert || result.queries.queriedIndexes.empty()) {
        return;
    }
    UserInterface& ui = ctx.queries.ui;
    if (result.history != StepOutcome::Done) {
        // Without the states of this collection kept, nothing is compared: the
        // kept states stay as they are and a change goes out next time.
        ShowAppMessage(ui, plan.history ? kAlertWithoutHistoryFailed : kAlertWithoutHistoryOff,
                       MessageButtons::OK, MessageIcon::Information);
        return;
    }
    const Settings& settings = ctx.queries.settings;
    HistoryDatabase history;
    std::vector<std::pair<std::string, AttentionState>> kept;
    if (!history.Open(HistoryPath(settings), HistoryAccess::Read) || !history.ReadAttention(kept)) {
        ShowHistoryError(ui, HistoryPath(settings), history);
        result.alertMail = StepOutcome::Failed;
        return;
    }
    work.update = CompareAttention(ctx.queries.list, result.queries.queriedIndexes, kept,
                                   settings.SupplyWarnPercent, settings.OfflineAfter);
    work.compared = true;
}

// One mail for every change of the collection; the states it told are kept, or,
// when it could not go out, the states told before, so that the changes go with
// the next mail.
void SendAlertMail(CollectionContext& ctx, CollectionResult& result, const AlertWork& work) {
    if (!work.compared) {
        return;
    }
    const Settings& settings = ctx.queries.settings;
    UserInterface& ui = ctx.queries.ui;
    const LocalTime now = ctx.clock();
    result.alertChanges = static_cast<int>(work.update.Changes.size());
    bool sent = true;
    if (!work.update.Changes.empty()) {
        ReportMail mail = ReportMailFromSettings(settings);
        mail.ReportEnabled = true;
        if (settings.AlertToAdd[0] != '\0') {
            mail.ToAdd = RemoveControlCharacters(FieldText(settings.AlertToAdd));
        }
        mail.Subject = AlertMailSubject();
        mail.ReportBody = AlertMailBody(work.update.Changes, HistoryTimeText(now));
        sent = SendReport(mail, {}, now, ui);
        if (!sent) {
            ShowAppMessage(ui, kAlertMailUnsent, MessageButtons::OK, MessageIcon::Warning);
        }
    }
    HistoryDatabase history;
    if (!history.Open(HistoryPath(settings), HistoryAccess::Append) ||
        !history.WriteAttention(sent ? work.update.Sent : work.update.Unsent)) {
        ShowHistoryError(ui, HistoryPath(settings), history);
        result.alertMail = StepOutcome::Failed;
        return;
    }
    result.alertMail = Outcome(sent);
}

// The stage of the running collection, back to Idle when it ends.
class StageMark {
  public:
    explicit StageMark(std::atomic<CollectionStage>& stage) : m_stage(stage) {}
    ~StageMark() { m_stage = CollectionStage::Idle; }
    StageMark(const StageMark&) = delete;
    StageMark& operator=(const StageMark&) = delete;
    void Set(CollectionStage stage) { m_stage = stage; }

  private:
    std::atomic<CollectionStage>& m_stage;
};

} // namespace

std::string_view CollectionStageText(CollectionStage stage) {
    switch (stage) {
    case CollectionStage::Queries:
        return "プリンタに問い合わせています。";
    case CollectionStage::ListFile:
        return "リストファイルを書き込んでいます。";
    case CollectionStage::History:
        return "収集履歴に書き込んでいます (ほかの QIVOR が使っていれば、空くまで最大 30 秒"
               "待ちます)。";
    case CollectionStage::UsageFile:
        return "印刷枚数のファイルを作っています。";
    case CollectionStage::Mail:
        return "レポートメールを送っています。";
    case CollectionStage::AlertMail:
        return "アラートメールを送っています。";
    case CollectionStage::Idle:
        break;
    }
    return "収集を終えています。";
}

void HeadlessListWindow::FillList() {
    m_list.PrinterCount = CountLiveRecords(m_list);
}

CollectionPlan CommandPlan(const Settings& settings, CollectionTargets targets) {
    CollectionPlan plan;
    plan.targets = targets;
    plan.automaticFile = settings.AutoSaveEnabled;
    plan.history = settings.HistoryEnabled;
    plan.alert = settings.AlertEnabled;
    plan.metricsFile = std::string(FieldText(settings.MetricsFile));
    return plan;
}

CollectionPlan ScheduledPlan(const Settings& settings) {
    CollectionPlan plan = CommandPlan(settings, CollectionTargets::All);
    plan.mail = settings.ReportEnabled;
    plan.usageAttached = settings.UsageAttached;
    return plan;
}

bool CollectionResult::Failed() const {
    for (StepOutcome step :
         {listFile, history, usageFile, mail, reportNote, metricsFile, alertMail}) {
        if (step == StepOutcome::Failed) {
            return true;
        }
    }
    return false;
}

CollectionResult Collect(CollectionContext& ctx, const CollectionPlan& plan) {
    CollectionResult result;
    if (!PlanAccepted(ctx, plan)) {
        result.refused = true;
        return result;
    }
    RunWorkingClaim claim(ctx.queries.run);
    if (!claim) {
        result.notStarted = true;
        return result;
    }
    MarkTargets(ctx, plan);
    ctx.queries.list.ListModified = true;
    StageMark stage(ctx.stage);
    AlertWork alert;
    {
        WaitCursor cursor(ctx.queries.ui);
        const auto queryStart = std::chrono::steady_clock::now();
        stage.Set(CollectionStage::Queries);
        QueryPrinters(ctx, plan, result);
        const auto queryTime = std::chrono::steady_clock::now() - queryStart;
        RefillList(ctx);
        stage.Set(CollectionStage::ListFile);
        WriteCollectionListFile(ctx, plan, result);
        stage.Set(CollectionStage::History);
        RecordHistory(ctx, plan, result, queryTime);
        WriteMetricsFile(ctx, plan, result, queryTime);
        CompareAttentionStates(ctx, plan, result, alert);
    }
    FinishRange(ctx, plan);
    stage.Set(CollectionStage::UsageFile);
    WriteUsageFile(ctx, plan, result);
    stage.Set(CollectionStage::Mail);
    SendReportMail(ctx, plan, result);
    stage.Set(CollectionStage::History);
    NoteReport(ctx, plan, result);
    stage.Set(CollectionStage::AlertMail);
    SendAlertMail(ctx, result, alert);
    return result;
}

std::optional<CollectionResult> CollectAskedRange(CollectionContext& ctx, CollectionPlan plan,
                                                  const AskRange& askRange) {
    plan.targets = CollectionTargets::Range;
    RangeEntry offered{ctx.range.LastRangeStart, ctx.range.LastRangeEnd, ctx.range.LastCommunity};
    for (;;) {
        std::optional<RangeEntry> entered = askRange(offered);
        if (!entered) {
            return std::nullopt;
        }
        offered = *entered;
        plan.rangeFirst = offered.start;
        plan.rangeLast = offered.end;
        plan.rangeCommunity = offered.community;
        CollectionResult result = Collect(ctx, plan);
        if (!result.refused) {
            return result;
        }
    }
}

bool ScheduledCollectionDue(const CollectionContext& ctx, const ScheduleState& schedule,
                            const LocalTime& now) {
    return ScheduleMatches(schedule, now) && !ctx.queries.run.RunWorking.load();
}

} // namespace qivor
