/*
 * WindowAcquisition connects the main window's commands to the collection functions. Each command
 * or schedule tick does its work through RunOffGui, and m_busy counts the calls in progress. The
 * progress adapter is placed in ctx.queries.progress for as long as this object lives. The dialogs
 * have parent as their Qt parent but are deleted here explicitly.
 */
#include "qivor/ui/window_acquisition.h"

#include "qivor/app/program_state.h"
#include "qivor/schedule/schedule.h"
#include "qivor/ui/environment_dialog.h"
#include "qivor/ui/gui_thread.h"
#include "qivor/ui/ip_range_dialog.h"
#include "qivor/ui/repeat_dialog.h"
#include "qivor/ui/wait_dialog.h"

namespace qivor::ui {

WindowAcquisition::WindowAcquisition(ProgramState& state, CollectionContext& ctx, QWidget* parent)
    : m_state(state), m_ctx(ctx), m_waitDialog(new WaitDialog(parent)),
      m_rangeDialog(new IpRange(parent)),
      m_environmentDialog(new DOSKAVConfig(state.settings, ctx.queries.ui, parent)),
      m_repeatDialog(new CRepeat(state.schedule, state.settings, ctx.queries.ui, parent)),
      m_progress(std::make_unique<QtProgressDialog>(m_waitDialog)) {
    // Collections reach the WaitDialog through this pointer; the destructor takes it away before
    // anything is deleted.
    m_ctx.queries.progress = m_progress.get();
}

WindowAcquisition::~WindowAcquisition() {
    m_ctx.queries.progress = nullptr;
    // Deleting a child removes it from its parent, so the parent will not delete these a second
    // time.
    delete m_repeatDialog;
    delete m_environmentDialog;
    delete m_rangeDialog;
    delete m_waitDialog;
}

void WindowAcquisition::Install(WindowCommands& commands) {
    commands.AcquireAll = [this] { AcquireAll(); };
    commands.AcquireSelected = [this](const std::vector<int32_t>& ids) { AcquireSelected(ids); };
    commands.AcquireRange = [this] { AcquireRange(); };
    commands.RepeatSettings = [this] { RepeatSettings(); };
    commands.EnvironmentSettings = [this] { EnvironmentSettings(); };
    commands.ScheduleTick = [this](const LocalClock& clock) { ScheduleTick(clock); };
    commands.Busy = [this] { return Busy(); };
}

void WindowAcquisition::RunOffGui(const std::function<void()>& work) {
    // A counter rather than a flag, so each call undoes only its own increment.
    ++m_busy;
    if (!RunOffGuiThread(work)) {
        // No thread for the work: it runs here, unseen, since the progress
        // dialog would wait for this very thread.
        ProgressDialog* progress = m_ctx.queries.progress;
        // With no progress dialog, the collection runs without one; the previous pointer is put
        // back afterwards.
        m_ctx.queries.progress = nullptr;
        work();
        m_ctx.queries.progress = progress;
    }
    --m_busy;
}

bool WindowAcquisition::StartCommand(const std::function<void()>& work) {
    // A run already working also refuses the command, even when no command of this object is busy.
    if (Busy() || m_state.run.RunWorking.load())
        return false;
    RunOffGui(work);
    return true;
}

void WindowAcquisition::AcquireAll() {
    StartCommand([this] { Collect(m_ctx, CommandPlan(m_state.settings, CollectionTargets::All)); });
}

void WindowAcquisition::AcquireSelected(const std::vector<int32_t>& ids) {
    StartCommand([this, ids] {
        CollectionPlan plan = CommandPlan(m_state.settings, CollectionTargets::Selected);
        plan.selectedIds = ids;
        Collect(m_ctx, plan);
    });
}

void WindowAcquisition::AcquireRange() {
    const AskRange ask = MakeAskRange(m_rangeDialog);
    // Capturing ask by reference is fine only because RunOffGui returns after the work is done.
    StartCommand([this, &ask] {
        CollectAskedRange(m_ctx, CommandPlan(m_state.settings, CollectionTargets::Range), ask);
    });
}

void WindowAcquisition::RepeatSettings() {
    m_repeatDialog->Open();
}

void WindowAcquisition::EnvironmentSettings() {
    m_environmentDialog->Open();
}

bool WindowAcquisition::ScheduleTick(const LocalClock& clock) {
    // A tick that comes while busy is dropped, not queued; the next one-second tick checks again.
    if (!ScheduledCollectionDue(m_ctx, m_state.schedule, clock()) || Busy())
        return false;
    RunOffGui([this] { Collect(m_ctx, ScheduledPlan(m_state.settings)); });
    return true;
}

} // namespace qivor::ui
