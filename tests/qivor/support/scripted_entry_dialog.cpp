/*
 * Records each Show call and returns the queued answers in order; a queued nullopt or an empty
 * queue gives nullopt.
 */
#include "tests/qivor/support/scripted_entry_dialog.h"

namespace qivor::testing {

std::optional<PrinterEntry> ScriptedEntryDialog::Show(int32_t id, const PrinterEntry& entry) {
    shown.push_back({id, entry});
    if (answers.empty())
        return std::nullopt;
    std::optional<PrinterEntry> answer = answers.front();
    answers.pop_front();
    return answer;
}

std::vector<int32_t> ScriptedEntryDialog::ShownIds() const {
    std::vector<int32_t> ids;
    for (const Shown& s : shown)
        ids.push_back(s.id);
    return ids;
}

} // namespace qivor::testing
