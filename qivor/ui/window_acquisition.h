#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qivor/app/collection.h"
#include "qivor/model/clock.h"
#include "qivor/ui/window_commands.h"

class QWidget;

namespace qivor {
struct ProgramState;
} // namespace qivor

namespace qivor::ui {

class WaitDialog;
class IpRange;
class DOSKAVConfig;
class CRepeat;
class QtProgressDialog;

// The window's side of the collections (its commands and the schedule's) and the
// two settings dialogs. A collection works on a thread of its own while the GUI
// thread shows its progress dialog and keeps the window painted; each command
// stays synchronous for its caller. While a collection works, the commands do
// nothing and a matching schedule tick is skipped.
class WindowAcquisition {
  public:
    // Works on the main window's collection context (its list window, user,
    // client and clock) and gives it the progress dialog. The dialogs are
    // children of parent; destroy this before parent.
    WindowAcquisition(ProgramState& state, CollectionContext& ctx, QWidget* parent);
    ~WindowAcquisition();
    WindowAcquisition(const WindowAcquisition&) = delete;
    WindowAcquisition& operator=(const WindowAcquisition&) = delete;

    // Fills the main window's command hooks with the commands below, the timer's
    // tick and the busy state.
    void Install(WindowCommands& commands);

    void AcquireAll();                                     // F5, 32774
    void AcquireSelected(const std::vector<int32_t>& ids); // 32812
    void AcquireRange();                                   // 32795
    void RepeatSettings();                                 // 32805
    void EnvironmentSettings();                            // 32807

    // One tick of the window's one-second timer: the schedule check against
    // clock, and on a match the scheduled collection (acquisition with its
    // progress dialog, list file, history, report mail). True when one ran.
    bool ScheduleTick(const LocalClock& clock);

    // True while a command or a collection works off the GUI thread.
    bool Busy() const { return m_busy > 0; }

    // The collections' context, for tests and benchmarks that shorten its pauses.
    CollectionContext& Context() { return m_ctx; }

    WaitDialog* ProgressWindow() const { return m_waitDialog; }
    IpRange* RangeDialog() const { return m_rangeDialog; }
    DOSKAVConfig* EnvironmentDialog() const { return m_environmentDialog; }
    CRepeat* RepeatDialog() const { return m_repeatDialog; }

  private:
    // Runs work off the GUI thread and returns when it is done; false (nothing
    // run) while a run or another command works.
    bool StartCommand(const std::function<void()>& work);
    void RunOffGui(const std::function<void()>& work);

    ProgramState& m_state;
    CollectionContext& m_ctx;
    WaitDialog* m_waitDialog;
    IpRange* m_rangeDialog;
    DOSKAVConfig* m_environmentDialog;
    CRepeat* m_repeatDialog;
    std::unique_ptr<QtProgressDialog> m_progress;
    int m_busy = 0;
};

} // namespace qivor::ui
