#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qivor/model/clock.h"

namespace qivor::ui {

// The commands of the main window that open dialogs of their own (acquisition
// with its progress dialog, the address range, the repeat and environment
// settings). The main window owns the menu entries, keys and toolbar buttons and
// calls these when they are chosen; an entry whose hook is empty stays disabled.
// All are called on the GUI thread.
struct WindowCommands {
    std::function<void()> AcquireAll;                                     // 32774, F5 (32802)
    std::function<void(const std::vector<int32_t>& ids)> AcquireSelected; // 32812, IDs in row order
    std::function<void()> AcquireRange;                                   // 32795
    std::function<void()> RepeatSettings;                                 // 32805
    std::function<void()> EnvironmentSettings;                            // 32807
    // The one-second timer's schedule check. Without it the timer checks the
    // schedule itself and runs a due collection on the GUI thread.
    std::function<void(const LocalClock& clock)> ScheduleTick;
    // True while a command's work goes on off the GUI thread: the window's own
    // commands (file, editing, sort, Exit) do nothing until it is over.
    std::function<bool()> Busy;
};

} // namespace qivor::ui
