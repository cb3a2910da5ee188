/*
 * Writes the usage file that a report sends, and records in the history that a report went out.
 * WriteReportUsage reads the history from the start the last noted report left, or over the
 * current month when none was noted, formats the rows as CSV and writes them into a newly created
 * file in the history folder. NoteReportSent appends the report time, which is the start the next
 * WriteReportUsage reads. Failures are shown through the UserInterface and given back as an empty
 * path or false.
 */
#include "qivor/history/report_usage.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <vector>

#include "qivor/history/history_database.h"
#include "qivor/history/history_recorder.h"
#include "qivor/history/usage.h"
#include "qivor/model/file_replace.h"
#include "qivor/model/list_file.h"
#include "qivor/model/user_interface.h"
#include "qivor/settings/settings.h"

namespace qivor {

namespace {

// The name holds fourteen digits of the local time, year first, so the names sort in time order; a
// folder that does not end in '/' gets one.
std::string UsageFileName(const Settings& settings, const LocalTime& now) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "QIVOR_usage_%04d%02d%02d%02d%02d%02d.csv", now.year,
                  now.month, now.day, now.hour, now.minute, now.second);
    std::string path = HistoryFolder(settings);
    if (path.back() != '/')
        path += '/';
    return path + stamp;
}

} // namespace

std::string WriteReportUsage(const Settings& settings, const LocalTime& now, UserInterface& ui) {
    const std::string historyPath = HistoryPath(settings);
    HistoryDatabase history;
    std::optional<std::string> start;
    std::vector<UsageRow> rows;
    // Reading fails when the history cannot be opened or its last report cannot be read; start
    // stays empty when no report has been noted yet.
    bool read = history.Open(historyPath, HistoryAccess::Read) && history.LastReportStart(start);
    if (read) {
        // Everything up to now: "~" sorts after every time of the same day.
        read = start ? ComputeUsage(history, *start, HistoryTimeText(now) + "~", rows)
                     : ComputeUsage(history, CurrentMonth(now), rows);
    }
    if (!read) {
        ShowAppMessage(ui, HistoryErrorMessage(kHistoryReadError, historyPath, history.Error()),
                       MessageButtons::OK, MessageIcon::Critical);
        return {};
    }
    // Another report of the same second keeps its own file.
    std::string path = UsageFileName(settings, now);
    int error = CreateNewFile(path, PATH_MAX - 1);
    if (error == 0) {
        error = ReplaceFileContents(path, FormatUsageCsv(rows));
        // The file was created but could not be filled, so it is removed and a failed report
        // leaves no file behind.
        if (error != 0)
            unlink(path.c_str());
    }
    if (error != 0) {
        ShowSystemError(ui, kListWriteErrorText, error, path);
        return {};
    }
    return path;
}

bool NoteReportSent(const Settings& settings, const LocalTime& now, UserInterface& ui) {
    // With the history off there is nothing to note, and that counts as success.
    if (!settings.HistoryEnabled)
        return true;
    const std::string path = HistoryPath(settings);
    HistoryDatabase history;
    if (history.Open(path, HistoryAccess::Append) && history.AppendReport(now))
        return true;
    ShowAppMessage(ui, HistoryErrorMessage(kHistoryWriteError, path, history.Error()),
                   MessageButtons::OK, MessageIcon::Critical);
    return false;
}

} // namespace qivor
