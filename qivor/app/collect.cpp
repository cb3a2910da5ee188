/*
 * Runs the command-line collection end to end: loads the settings, checks the parallel width,
 * reads the list file, builds a plan and hands it to Collect through a window that only counts
 * live records, then writes --output and prints a summary. RunCollect turns the result into an
 * exit status: refused plans give kExitUsage, a stop at the address check kExitNotRun, any failed
 * step or output kExitWriteFailed. Notes go to env.notes in the console's character set, and only
 * when that stream is set.
 */
#include "qivor/app/collect.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "qivor/app/command_io.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/text_encoding.h"

namespace qivor {

namespace {

// With no notes stream every note is dropped; otherwise each one is flushed at once, so it shows
// even if the program stops before exiting normally.
void Note(const CollectEnvironment& env, std::string_view utf8) {
    if (env.notes == nullptr) {
        return;
    }
    std::string line = Utf8ToConsole(utf8);
    std::fprintf(env.notes, "QIVOR: %s\n", line.c_str());
    std::fflush(env.notes);
}

// The list goes to the standard output as it would go to a file.
bool WriteOutput(PrinterList& list, const CollectEnvironment& env, const std::string& path) {
    // Only the exact path "-" means standard output; every other path goes through the ordinary
    // list-file writer.
    if (path != "-") {
        return WriteListFile(list, env.ui, path.c_str());
    }
    // Standard output gets the list file's contents as CP932 text. ListModified is cleared only
    // after that write succeeds, as it would be after writing a file.
    if (!WriteStandardOutput(env.ui, env.standardOutput, env.standardOutputIsTerminal,
                             ListFileContents(list), OutputText::Cp932)) {
        return false;
    }
    list.ListModified = false;
    return true;
}

// The settings file is optional: without it every key has its default. Say so,
// since a missing file usually means the program runs in the wrong folder.
void NoteMissingSettings(const CollectEnvironment& env, const Settings& settings) {
    struct stat info {};
    // The note is given only when no settings path was passed and the default IniPath cannot be
    // found.
    if (env.settingsPath != nullptr || stat(settings.IniPath, &info) == 0) {
        return;
    }
    std::string folder(FieldText(settings.IniPath));
    std::size_t slash = folder.rfind('/');
    // The folder is the text before the last slash: "/opt/q/QIVOR.ini" gives "/opt/q", while
    // "/QIVOR.ini" or a name with no slash gives an empty folder, which is shown as "/".
    folder.resize(slash == std::string::npos ? 0 : slash);
    Note(env, "QIVOR.ini がフォルダ " + (folder.empty() ? std::string("/") : folder) +
                  " にありません。既定の設定で続けます。");
}

// The settings of the file given or of the current folder; a failure is shown.
bool LoadCollectSettings(const CollectEnvironment& env, Settings& settings) {
    if (!LoadCommandSettings(env.ui, env.settingsPath, settings)) {
        return false;
    }
    NoteMissingSettings(env, settings);
    return true;
}

// A range scan mails nothing; a collection is the schedule's, with its mail.
CollectionPlan CollectPlan(const CollectOptions& options, const Settings& settings) {
    // Without a range the scheduled plan is used, with all printers and the report mail as set. A
    // range plan has no mail, and it takes the command's community only when one was given.
    if (!options.hasRange) {
        return ScheduledPlan(settings);
    }
    CollectionPlan plan = CommandPlan(settings, CollectionTargets::Range);
    plan.rangeFirst = options.rangeFirst;
    plan.rangeLast = options.rangeLast;
    if (options.rangeCommunity)
        plan.rangeCommunity = *options.rangeCommunity;
    return plan;
}

void NoteNothingKeepsTheResult(const CollectEnvironment& env, const CollectOptions& options,
                               const CollectionPlan& plan) {
    // The warning appears only when none of the four places to keep a result is in use.
    if (!plan.automaticFile && !plan.mail && !options.outputPath && !plan.history) {
        Note(env, "自動保存 (Auto_Save) もレポートメールも --output もないため、"
                  "結果はどこにも残りません。");
    }
}

} // namespace

std::string SummaryLine(const CollectionResult& result) {
    const QueryReport& q = result.queries;
    std::string line = "問い合わせ " + std::to_string(q.queried) + " 台: 応答あり " +
                       std::to_string(q.answered) + "、応答なし " + std::to_string(q.noResponse) +
                       "、機種フィルタで除外 " + std::to_string(q.refused) + "、未対応 " +
                       std::to_string(q.notSupported) + "。リストファイル: ";
    switch (result.listFile) {
    case StepOutcome::NotDue:
        line += "なし";
        break;
    case StepOutcome::Done:
        line += result.listFilePath;
        break;
    case StepOutcome::Failed:
        line += "書き込めませんでした";
        break;
    }
    line += "。収集履歴: ";
    switch (result.history) {
    case StepOutcome::NotDue:
        line += "なし";
        break;
    case StepOutcome::Done:
        line += "追記しました";
        break;
    case StepOutcome::Failed:
        line += "書き込めませんでした";
        break;
    }
    line += "。レポートメール: ";
    switch (result.mail) {
    case StepOutcome::NotDue:
        line += "なし";
        break;
    case StepOutcome::Done:
        line += "送信しました";
        break;
    case StepOutcome::Failed:
        line += "送信できませんでした";
        break;
    }
    line += "。";
    // The alert part appears only when an alert step was due. A failure says the changes go with
    // the next collection, and zero changes reads as no change.
    if (result.alertMail != StepOutcome::NotDue) {
        line += "アラートメール: ";
        if (result.alertMail == StepOutcome::Failed) {
            line += "送信できませんでした (変化は次の収集で送ります)";
        } else if (result.alertChanges > 0) {
            line += "送信しました (" + std::to_string(result.alertChanges) + " 台の変化)";
        } else {
            line += "変化なし";
        }
        line += "。";
    }
    return line;
}

int RunCollect(const CollectOptions& options, CollectEnvironment& env) {
    auto state = std::make_unique<ProgramState>();
    return RunCollect(options, env, *state);
}

int RunCollect(const CollectOptions& options, CollectEnvironment& env, ProgramState& state) {
    if (!LoadCollectSettings(env, state.settings)) {
        return kExitNotRun;
    }
    // A width the collection cannot use is said, not replaced by another.
    std::string wideProblem = WideSettingsProblem(state.settings, options.parallel.has_value());
    if (!wideProblem.empty()) {
        ShowAppMessage(env.ui, wideProblem, MessageButtons::OK, MessageIcon::Critical);
        return kExitUsage;
    }
    if (options.parallel) {
        state.settings.ParallelCount = *options.parallel;
    }
    // The list is cleared before reading, so no record from an earlier use of the same state
    // remains.
    ResetList(state.list);
    if (!ReadListFile(state.list, env.ui, options.listPath.c_str())) {
        return kExitNotRun;
    }
    const CollectionPlan plan = CollectPlan(options, state.settings);
    NoteNothingKeepsTheResult(env, options, plan);

    HeadlessListWindow window(state.list);
    CollectionContext ctx{{state.list, state.settings, state.run, env.client, env.ui},
                          window,
                          state.range,
                          env.clock};
    // Progress is attached after the context is built, so a null dialog simply means no progress.
    ctx.queries.progress = env.progress;
    const CollectionResult result = Collect(ctx, plan);
    // A refused plan returns before --output is written or a summary is noted.
    if (result.refused) {
        return kExitUsage;
    }

    bool failed = result.Failed();
    if (options.outputPath) {
        // WriteOutput is the left operand, so it runs even when a collection step has already
        // failed.
        failed = !WriteOutput(state.list, env, *options.outputPath) || failed;
    }
    Note(env, SummaryLine(result));
    // A stop at the address check outranks a write failure, but only after the output and the
    // summary have gone out.
    if (result.queries.stoppedAtAddressCheck) {
        return kExitNotRun;
    }
    return failed ? kExitWriteFailed : kExitDone;
}

} // namespace qivor
