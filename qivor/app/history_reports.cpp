/*
 * Runs the command-line history reports --usage, --status and --metrics. Each Run function reads
 * the settings, opens the history database for reading through OpenForReading, and reads its data.
 * It then formats the data as CSV or JSON (metrics as UTF-8 text) and hands it to WriteReport,
 * which writes a file or the standard output. Failures are shown through the UserInterface and
 * give an exit code: kExitNotRun when settings or history fail, kExitWriteFailed when the output
 * cannot be written, and kExitDone otherwise.
 */
#include "qivor/app/history_reports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <memory>

#include "qivor/app/collect.h"
#include "qivor/app/command_io.h"
#include "qivor/history/history_database.h"
#include "qivor/history/history_recorder.h"
#include "qivor/history/metrics.h"
#include "qivor/history/supply_status.h"
#include "qivor/history/usage.h"
#include "qivor/model/file_replace.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/list_file.h"
#include "qivor/model/text_encoding.h"
#include "qivor/settings/settings.h"

namespace qivor {

namespace {

// The settings as a collection reads them; nothing (the reason shown) when the
// file is there but cannot be read, since its save folder names the history.
std::unique_ptr<Settings> ReadSettings(const HistoryReportEnvironment& env) {
    // The settings are kept on the heap, and a null pointer tells the caller they could not be
    // read.
    auto settings = std::make_unique<Settings>();
    if (!LoadCommandSettings(env.ui, env.settingsPath, *settings)) {
        return nullptr;
    }
    return settings;
}

bool OpenForReading(HistoryDatabase& history, const Settings& settings, UserInterface& ui) {
    const std::string path = HistoryPath(settings);
    // An empty report here would hide that the folder is most likely the wrong one.
    struct stat info {};
    // Only a missing file (ENOENT) gets the message naming the folder. Any other stat failure goes
    // on to Open, whose error is reported instead.
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        ShowAppMessage(
            ui, std::string(kHistoryMissingError) + "\n" + Cp932ToUtf8(HistoryFolder(settings)),
            MessageButtons::OK, MessageIcon::Critical);
        return false;
    }
    if (history.Open(path, HistoryAccess::Read)) {
        return true;
    }
    ShowAppMessage(ui, HistoryErrorMessage(kHistoryReadError, path, history.Error()),
                   MessageButtons::OK, MessageIcon::Critical);
    return false;
}

// A file gets the report's bytes as they are; the standard output gets them as
// WriteStandardOutput gives them.
bool WriteReport(const std::string& csv, const std::optional<std::string>& outputPath,
                 HistoryReportEnvironment& env, OutputText kind = OutputText::Cp932) {
    // "-" means the standard output, the same as giving no path. UTF-8 output goes through
    // ReplaceFileContentsReadable and Cp932 output through ReplaceFileContents. A nonzero result
    // is the error number that is shown.
    if (outputPath && *outputPath != "-") {
        const int error = kind == OutputText::Utf8 ? ReplaceFileContentsReadable(*outputPath, csv)
                                                   : ReplaceFileContents(*outputPath, csv);
        if (error != 0) {
            ShowSystemError(env.ui, kListWriteErrorText, error, *outputPath);
            return false;
        }
        return true;
    }
    std::FILE* stream = env.standardOutput;
    // Whether the stream is a terminal is passed on with the text and its kind.
    return WriteStandardOutput(env.ui, stream, isatty(fileno(stream)) != 0, csv, kind);
}

} // namespace

bool ReadUsage(const Settings& settings, const UsagePeriod& period, UserInterface& ui,
               std::vector<UsageRow>& rows) {
    HistoryDatabase history;
    if (!OpenForReading(history, settings, ui)) {
        return false;
    }
    // A failure while computing is reported with the history's path and the database's own error
    // text.
    if (!ComputeUsage(history, period, rows)) {
        ShowAppMessage(
            ui, HistoryErrorMessage(kHistoryReadError, HistoryPath(settings), history.Error()),
            MessageButtons::OK, MessageIcon::Critical);
        return false;
    }
    return true;
}

int RunUsage(const HistoryReportOptions& options, HistoryReportEnvironment& env) {
    std::unique_ptr<Settings> settings = ReadSettings(env);
    if (!settings) {
        return kExitNotRun;
    }
    UsagePeriod period;
    // Without --from or --to the period is the clock's current month. With only one given, the
    // other end stays open.
    if (!options.from && !options.to) {
        period = CurrentMonth(env.clock());
    } else {
        // An open end reaches to the first collection or to today.
        period.From = options.from.value_or("0000-01-01");
        period.To = options.to.value_or(DayText(env.clock()));
    }
    std::vector<UsageRow> rows;
    if (!ReadUsage(*settings, period, env.ui, rows)) {
        return kExitNotRun;
    }
    // JSON goes out as UTF-8, and CSV with the default Cp932 kind.
    const bool written =
        options.json ? WriteReport(FormatUsageJson(rows), options.outputPath, env, OutputText::Utf8)
                     : WriteReport(FormatUsageCsv(rows), options.outputPath, env);
    return written ? kExitDone : kExitWriteFailed;
}

int RunStatus(const HistoryReportOptions& options, HistoryReportEnvironment& env) {
    std::unique_ptr<Settings> settings = ReadSettings(env);
    if (!settings) {
        return kExitNotRun;
    }
    HistoryDatabase history;
    std::vector<HistoryReading> readings;
    if (!OpenForReading(history, *settings, env.ui)) {
        return kExitNotRun;
    }
    // Each step that reads the history shows the same read error, naming the path and the
    // database's error text.
    if (!history.ReadLatestReadings(readings)) {
        ShowAppMessage(
            env.ui, HistoryErrorMessage(kHistoryReadError, HistoryPath(*settings), history.Error()),
            MessageButtons::OK, MessageIcon::Critical);
        return kExitNotRun;
    }
    DaysLeftTable daysLeft;
    // The days left are worked out from the history together with the readings just read.
    if (!ComputeDaysLeft(history, readings, daysLeft)) {
        ShowAppMessage(
            env.ui, HistoryErrorMessage(kHistoryReadError, HistoryPath(*settings), history.Error()),
            MessageButtons::OK, MessageIcon::Critical);
        return kExitNotRun;
    }
    // A person at a terminal reads the conditions in Japanese; a file or a pipe
    // gets their names.
    const bool terminal = !(options.outputPath && *options.outputPath != "-") &&
                          isatty(fileno(env.standardOutput)) != 0;
    const bool written =
        options.json
            ? WriteReport(FormatStatusJson(readings, settings->SupplyWarnPercent, daysLeft),
                          options.outputPath, env, OutputText::Utf8)
            : WriteReport(
                  FormatStatusCsv(readings, settings->SupplyWarnPercent, daysLeft, terminal),
                  options.outputPath, env);
    return written ? kExitDone : kExitWriteFailed;
}

int RunMetrics(const HistoryReportOptions& options, HistoryReportEnvironment& env) {
    std::unique_ptr<Settings> settings = ReadSettings(env);
    if (!settings) {
        return kExitNotRun;
    }
    HistoryDatabase history;
    MetricsCollection collection;
    if (!OpenForReading(history, *settings, env.ui)) {
        return kExitNotRun;
    }
    // Only the latest collection is read, and a failure gives no output.
    if (!ReadLatestCollectionMetrics(history, collection)) {
        ShowAppMessage(
            env.ui, HistoryErrorMessage(kHistoryReadError, HistoryPath(*settings), history.Error()),
            MessageButtons::OK, MessageIcon::Critical);
        return kExitNotRun;
    }
    // The metrics text is always written as UTF-8, whether to a file or to the standard output.
    return WriteReport(FormatMetrics(collection), options.outputPath, env, OutputText::Utf8)
               ? kExitDone
               : kExitWriteFailed;
}

} // namespace qivor
