#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qivor/history/history_database.h"
#include "qivor/model/clock.h"
#include "qivor/model/printer_table.h"

namespace qivor {

class UserInterface;
struct Settings;

// Shown, followed by the file and the reason, when a collection cannot be
// added to the history. The collection itself is unaffected.
constexpr std::string_view kHistoryWriteError = "収集履歴を保存できません。";
// The same when the history cannot be read for a report.
constexpr std::string_view kHistoryReadError = "収集履歴を読み込めません。";

// Shown, followed by the folder, when a report is asked of a folder that holds
// no history.
constexpr std::string_view kHistoryMissingError =
    "このフォルダには収集履歴 (QIVOR-history.db) がありません。収集すると作られます。";

// The message about a history that failed: text, the file, the reason.
std::string HistoryErrorMessage(std::string_view text, const std::string& path,
                                const std::string& reason);

// Appends every collection to the history database of the settings (unless
// AppParam/History is "NO"); a failure is shown once, with the error icon.
// RecordCollection gets the records at the queried indexes as they are now,
// collected at time, and gives false when they could not be kept.
class HistoryRecorder {
  public:
    HistoryRecorder(const Settings& settings, UserInterface& ui) : m_settings(settings), m_ui(ui) {}

    bool RecordCollection(const PrinterList& list, const std::vector<int>& queried,
                          const LocalTime& time, const CollectionSummary* summary = nullptr);

  private:
    const Settings& m_settings;
    UserInterface& m_ui;
};

} // namespace qivor
