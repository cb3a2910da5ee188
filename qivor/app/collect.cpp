#include "qivor/app/collect.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "qivor/acquisition/acquisition.h"
#include "qivor/acquisition/range_scan.h"
#include "qivor/app/collection_steps.h"
#include "qivor/history/history_recorder.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/text_encoding.h"

namespace qivor {

namespace {

void Note(const CollectEnvironment& env, std::string_view utf8) {
    if (env.notes == nullptr) {
        return;
    }
    std::string line = Utf8ToConsole(utf8);
    std::fprintf(env.notes, "QIVOR: %s\n", line.c_str());
    std::fflush(env.notes);
}

// The list goes to the stream as it would go to a file; a terminal cannot show
// Shift-JIS, so there it is shown in the terminal's character set.
bool WriteListToStream(PrinterList& list, UserInterface& ui, std::FILE* stream, bool terminal) {
    const std::string contents = ListFileContents(list);
    const std::string data = terminal ? Utf8ToConsole(Cp932ToUtf8(contents)) : contents;
    bool written = std::fwrite(data.data(), 1, data.size(), stream) == data.size();
    written = std::fflush(stream) == 0 && written;
    if (!written) {
        ShowSystemError(ui, kListWriteErrorText, errno, "-");
        return false;
    }
    list.ListModified = false;
    return true;
}

bool WriteOutput(PrinterList& list, const CollectEnvironment& env, const std::string& path) {
    if (path == "-") {
        return WriteListToStream(list, env.ui, env.standardOutput, env.standardOutputIsTerminal);
    }
    return WriteListFile(list, env.ui, path.c_str());
}

// The settings file is optional: without it every key has its default. Say so,
// since a missing file usually means the program runs in the wrong folder.
void NoteMissingSettings(const CollectEnvironment& env, const Settings& settings) {
    struct stat info {};
    if (env.settingsPath != nullptr || stat(settings.IniPath, &info) == 0) {
        return;
    }
    std::string folder(FieldText(settings.IniPath));
    std::size_t slash = folder.rfind('/');
    folder.resize(slash == std::string::npos ? 0 : slash);
    Note(env, "QIVOR.ini がフォルダ " + (folder.empty() ? std::string("/") : folder) +
                  " にありません。既定の設定で続けます。");
}

void AddTally(CollectSummary& summary, const AcquisitionRunState& run) {
    summary.queried = run.TargetCount;
    summary.answered = run.Tally.Answered;
    summary.noResponse = run.Tally.NoResponse;
    summary.refused = run.Tally.Refused;
    summary.notSupported = run.Tally.NotSupported;
}

} // namespace

std::string SummaryLine(const CollectSummary& s) {
    std::string line = "問い合わせ " + std::to_string(s.queried) + " 台: 応答あり " +
                       std::to_string(s.answered) + "、応答なし " + std::to_string(s.noResponse) +
                       "、機種フィルタで除外 " + std::to_string(s.refused) + "、未対応 " +
                       std::to_string(s.notSupported) + "。リストファイル: ";
    if (s.listFileFailed) {
        line += "書き込めませんでした";
    } else if (s.listFile.empty()) {
        line += "なし";
    } else {
        line += s.listFile;
    }
    line += "。レポートメール: ";
    if (!s.reportDue) {
        line += "なし";
    } else {
        line += s.reportSent ? "送信しました" : "送信できませんでした";
    }
    line += "。";
    return line;
}

int RunCollect(const CollectOptions& options, CollectEnvironment& env) {
    auto state = std::make_unique<ProgramState>();
    return RunCollect(options, env, *state);
}

int RunCollect(const CollectOptions& options, CollectEnvironment& env, ProgramState& state) {
    Settings* settings = &state.settings;
    int settingsError = env.settingsPath != nullptr ? LoadSettingsFrom(*settings, env.settingsPath)
                                                    : LoadSettings(*settings);
    if (settingsError != 0) {
        // Defaults in place of the user's settings would query the wrong port and
        // drop the report: nothing is queried.
        ShowSystemError(env.ui, kSettingsReadErrorText, settingsError,
                        FieldText(settings->IniPath));
        return kExitNotRun;
    }
    DeriveWorkingValues(*settings);
    NoteMissingSettings(env, *settings);

    PrinterList* list = &state.list;
    ResetList(*list);
    if (!ReadListFile(*list, env.ui, options.listPath.c_str())) {
        return kExitNotRun;
    }

    // A range scan mails nothing; a collection mails its list file.
    bool mails = !options.hasRange && settings->ReportEnabled;
    if (!settings->AutoSaveEnabled && !mails && !options.outputPath && !settings->HistoryEnabled) {
        Note(env, "自動保存 (Auto_Save) もレポートメールも --output もないため、"
                  "結果はどこにも残りません。");
    }

    AcquisitionRunState& run = state.run;
    HeadlessListWindow window(*list);
    AcquisitionContext ctx{*list, *settings, run, env.client, env.ui, window};
    ctx.progress = env.progress;
    ctx.clock = env.clock;
    HistoryRecorder history(*settings, env.ui);
    ctx.recorder = &history;

    CollectSummary summary;
    bool stopped = false;
    bool failed = false;
    if (options.hasRange) {
        std::optional<AcquisitionOutcome> outcome =
            ScanRange(ctx, state.range, options.rangeFirst, options.rangeLast);
        if (!outcome) {
            return kExitUsage;
        }
        stopped = outcome->stoppedAtAddressCheck;
        failed = outcome->saveFailed || outcome->historyFailed;
        summary.listFileFailed = outcome->saveFailed;
    } else {
        // The same steps as a scheduled collection, each whatever the one before gave.
        AcquisitionCollectionSteps steps(ctx);
        RunScheduledCollection(state.schedule, steps);
        stopped = steps.Outcome().stoppedAtAddressCheck;
        failed = steps.WriteFailed() || steps.ReportFailed() || steps.HistoryFailed();
        summary.listFileFailed = steps.WriteFailed();
        summary.reportSent = mails && !steps.ReportFailed();
    }
    AddTally(summary, run);
    summary.reportDue = mails;
    if (!summary.listFileFailed) {
        summary.listFile = FieldText(list->AutoSaveFile);
    }

    if (options.outputPath) {
        failed = !WriteOutput(*list, env, *options.outputPath) || failed;
    }
    Note(env, SummaryLine(summary));
    if (stopped) {
        return kExitNotRun;
    }
    return failed ? kExitWriteFailed : kExitDone;
}

} // namespace qivor
