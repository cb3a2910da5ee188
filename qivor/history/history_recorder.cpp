/*
 * Stores one finished collection in the history file named by the settings. When that fails, it
 * shows the user a single critical message made of a fixed text, the file path and the database's
 * own error.
 */
#include "qivor/history/history_recorder.h"

#include "qivor/history/history_database.h"
#include "qivor/model/text_encoding.h"
#include "qivor/model/user_interface.h"
#include "qivor/settings/settings.h"

namespace qivor {

std::string HistoryErrorMessage(std::string_view text, const std::string& path,
                                const std::string& reason) {
    std::string message(text);
    message += "\n";
    message += Cp932ToUtf8(path);
    message += "\n";
    message += reason;
    return message;
}

bool HistoryRecorder::RecordCollection(const PrinterList& list, const std::vector<int>& queried,
                                       const LocalTime& time, const CollectionSummary* summary) {
    if (!m_settings.HistoryEnabled)
        return true;
    const std::string path = HistoryPath(m_settings);
    HistoryDatabase history;
    // A fresh HistoryDatabase is opened for each call and closed when it leaves scope. The message
    // is shown only when opening or appending fails.
    if (history.Open(path, HistoryAccess::Append) &&
        history.AppendCollection(time, list, queried, summary))
        return true;
    ShowAppMessage(m_ui, HistoryErrorMessage(kHistoryWriteError, path, history.Error()),
                   MessageButtons::OK, MessageIcon::Critical);
    return false;
}

} // namespace qivor
