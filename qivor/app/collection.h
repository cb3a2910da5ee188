#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qivor/acquisition/acquisition.h"
#include "qivor/acquisition/range_scan.h"
#include "qivor/app/list_window.h"
#include "qivor/model/clock.h"

namespace qivor {

struct ScheduleState;

// Said when the report mail is to carry the usage (AttachUsage) but this
// collection wrote no history to compute it from: the mail goes without it.
constexpr std::string_view kUsageWithoutHistoryOff =
    "収集履歴をとらない設定 (History=NO) のため、レポートメールに印刷枚数 (AttachUsage) "
    "を添付しません。";
constexpr std::string_view kUsageWithoutHistoryFailed =
    "この収集を収集履歴に書き込めなかったため、レポートメールに印刷枚数 (AttachUsage) "
    "を添付しません。";
// Said when alerts are on but the attention states cannot be kept this time.
constexpr std::string_view kAlertWithoutHistoryOff =
    "収集履歴をとらない設定 (History=NO) のため、アラートメール (Alert) を送りません。"
    "状態は収集履歴に残すためです。";
constexpr std::string_view kAlertWithoutHistoryFailed =
    "この収集を収集履歴に書き込めなかったため、アラートメールの状態を比べませんでした。"
    "変化は次の収集で知らせます。";
constexpr std::string_view kAlertMailUnsent =
    "アラートメールを送信できませんでした。変化は次の収集のアラートメールで送ります。";

// A list with no window: FillList only counts the rows, there is no title.
class HeadlessListWindow : public ListWindow {
  public:
    explicit HeadlessListWindow(PrinterList& list) : m_list(list) {}
    void FillList() override;
    void SetListTitle(const char*) override {}

  private:
    PrinterList& m_list;
};

// The step a collection works on, for a window that waits for it.
enum class CollectionStage { Idle, Queries, ListFile, History, UsageFile, Mail, AlertMail };

// What the window waits for while a collection is at stage (UTF-8).
std::string_view CollectionStageText(CollectionStage stage);

// Everything a collection works on. The program owns one for the whole run (the
// window one for its commands and its schedule, the command line one for its
// collection); tests make their own.
struct CollectionContext {
    AcquisitionContext queries; // the list, settings, run, client and user of the queries
    ListWindow& window;         // the rows and the title
    RangeScanState& range;      // the last accepted range, offered again
    // The time of the automatic file name, the history, the usage file and the mail.
    LocalClock clock = ReadSystemLocalTime;
    // Set by the collection's own thread, read by the window's.
    std::atomic<CollectionStage> stage{CollectionStage::Idle};
};

enum class CollectionTargets {
    All,      // every record of the list
    Selected, // the records behind the selected rows
    Range,    // the list's records in a range of addresses and a candidate for every other
};

// What one collection does.
struct CollectionPlan {
    CollectionTargets targets = CollectionTargets::All;
    // Selected: the IDs shown in the first column of the selected rows, in row
    // order; the first is 0 when nothing is selected.
    std::vector<int32_t> selectedIds;
    // Range: the two addresses, first octet most significant.
    uint32_t rangeFirst = 0;
    uint32_t rangeLast = 0;
    // Range: the community of the new candidates (CP932, prefixes allowed).
    std::string rangeCommunity = std::string(kCandidateCommunity);
    // The list goes to a new automatic file named in the title.
    bool automaticFile = false;
    // The report mail goes out with the list file (written for it when there is
    // no automatic file).
    bool mail = false;
    bool usageAttached = false; // the mail carries the usage since the last report
    bool history = false;       // the collection goes into the history
    // Each printer's attention state is compared with the one the history keeps,
    // and a change is mailed (AlertParam).
    bool alert = false;
    // The metrics file written after the collection; empty: none.
    std::string metricsFile;
};

// A command of the window or the command line: the automatic file and the
// history as the settings say, no mail.
CollectionPlan CommandPlan(const Settings& settings, CollectionTargets targets);
// A collection of the schedule (or the command line's): every record, and the
// report mail as the settings say.
CollectionPlan ScheduledPlan(const Settings& settings);

// How one step of a collection ended.
enum class StepOutcome {
    NotDue, // the plan did not ask for it, or a step it needs failed
    Done,
    Failed, // the failure has been shown to the user
};

// Everything a collection did, each outcome apart.
struct CollectionResult {
    // The plan was refused before anything ran (no selection, a refused range);
    // the reason has been shown.
    bool refused = false;
    // Another run was working: nothing was touched.
    bool notStarted = false;
    QueryReport queries;
    StepOutcome listFile = StepOutcome::NotDue;
    std::string listFilePath; // the list file written; empty when none
    StepOutcome history = StepOutcome::NotDue;
    StepOutcome usageFile = StepOutcome::NotDue;
    std::string usageFilePath;
    StepOutcome mail = StepOutcome::NotDue;
    StepOutcome reportNote = StepOutcome::NotDue; // the report noted in the history
    StepOutcome metricsFile = StepOutcome::NotDue;
    // The alert mail: Done also when nothing changed (the states were kept).
    StepOutcome alertMail = StepOutcome::NotDue;
    int alertChanges = 0; // printers with a change this collection (sent or not)

    // A file, the history or the mail that was due did not succeed.
    bool Failed() const;
};

// Runs one collection in this order: the queries, the list refill, the list file
// (the automatic one named in the title, or the mail's), the history, the metrics
// file, the usage file, the mail, the report's note in the history and the alert
// mail. Each step runs whatever the one before gave, except where it needs what
// failed. Holds the run state throughout: while another run holds it nothing
// happens (notStarted). Called on one thread, which the window keeps off its GUI
// thread.
CollectionResult Collect(CollectionContext& ctx, const CollectionPlan& plan);

// The range dialog's fields: the two addresses (first octet most significant) and
// the community the new candidates get (CP932; "v2c:NAME" and "v3:PROFILE"
// allowed).
struct RangeEntry {
    uint32_t start = 0;
    uint32_t end = 0;
    std::string community;
};

// The range dialog as the command handler sees it: shown with the values to
// offer, it gives those entered on OK, or nothing when cancelled. Called on the
// GUI thread by the range command.
using AskRange = std::function<std::optional<RangeEntry>(const RangeEntry& offered)>;

// The window's range command: offers the last accepted range, asks again with the
// values as entered while they are refused, and collects the accepted range.
// Nothing when the dialog is cancelled.
std::optional<CollectionResult> CollectAskedRange(CollectionContext& ctx, CollectionPlan plan,
                                                  const AskRange& askRange);

// A timer tick at now is due for the scheduled collection when the schedule
// matches and no run works (a tick meanwhile is skipped, not postponed).
bool ScheduledCollectionDue(const CollectionContext& ctx, const ScheduleState& schedule,
                            const LocalTime& now);

} // namespace qivor
