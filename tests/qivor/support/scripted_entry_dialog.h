#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "qivor/app/edit_commands.h"

namespace qivor::testing {

// The printer settings dialog, answered from a queue (Cancel once it is empty);
// records what it was shown.
class ScriptedEntryDialog : public PrinterEntryDialog {
  public:
    struct Shown {
        int32_t id;
        PrinterEntry entry;
    };

    std::optional<PrinterEntry> Show(int32_t id, const PrinterEntry& entry) override;
    // The IDs it was shown with, in order.
    std::vector<int32_t> ShownIds() const;

    std::vector<Shown> shown;
    std::deque<std::optional<PrinterEntry>> answers;
};

} // namespace qivor::testing
