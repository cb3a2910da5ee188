#include "qivor/ui/window_acquisition.h"

#include "qivor/acquisition/range_scan.h"
#include "qivor/app/program_state.h"
#include "qivor/schedule/schedule.h"
#include "qivor/ui/environment_dialog.h"
#include "qivor/ui/gui_thread.h"
#include "qivor/ui/ip_range_dialog.h"
#include "qivor/ui/repeat_dialog.h"
#include "qivor/ui/wait_dialog.h"

namespace qivor::ui {

// A scheduled collection in the window: the check runs on the GUI thread inside
// the timer tick; the acquisition, the file and the mail each work off it while
// the window stays painted. Each of them holds the run state while it works, so
// that the window's commands leave the table alone; between them the GUI thread
// handles no events.
class WindowAcquisition::WindowCollectionSteps : public CollectionSteps {
  public:
    WindowCollectionSteps(WindowAcquisition& owner, AcquisitionContext& ctx)
        : m_owner(owner), m_ctx(ctx), m_steps(ctx) {}

    bool RunWorking() override { return m_steps.RunWorking(); }
    void AcquireAll() override {
        m_owner.RunOffGui([this] { m_steps.AcquireAll(); });
    }
    bool AutoSaveEnabled() override { return m_steps.AutoSaveEnabled(); }
    bool ReportEnabled() override { return m_steps.ReportEnabled(); }
    void MakeAutoSaveFileName() override { m_steps.MakeAutoSaveFileName(); }
    void WriteListFile(const std::string& path) override {
        m_owner.RunOffGui([this, &path] {
            RunWorkingClaim claim(m_ctx.run);
            if (claim)
                m_steps.WriteListFile(path);
        });
    }
    std::string AutoSaveFile() override { return m_steps.AutoSaveFile(); }
    void SendReport(const std::string& path) override {
        m_owner.RunOffGui([this, &path] {
            RunWorkingClaim claim(m_ctx.run);
            if (claim)
                m_steps.SendReport(path);
        });
    }

  private:
    WindowAcquisition& m_owner;
    AcquisitionContext& m_ctx;
    AcquisitionCollectionSteps m_steps;
};

WindowAcquisition::WindowAcquisition(ProgramState& state, AcquisitionContext& ctx, QWidget* parent)
    : m_state(state), m_ctx(ctx), m_waitDialog(new WaitDialog(parent)),
      m_rangeDialog(new IpRange(parent)),
      m_environmentDialog(new DOSKAVConfig(state.settings, ctx.ui, parent)),
      m_repeatDialog(new CRepeat(state.schedule, state.settings, ctx.ui, parent)),
      m_progress(std::make_unique<QtProgressDialog>(m_waitDialog)),
      m_steps(std::make_unique<WindowCollectionSteps>(*this, ctx)) {
    m_ctx.progress = m_progress.get();
}

WindowAcquisition::~WindowAcquisition() {
    m_ctx.progress = nullptr;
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
    ++m_busy;
    if (!RunOffGuiThread(work)) {
        // No thread for the work: it runs here, unseen, since the progress
        // dialog would wait for this very thread.
        ProgressDialog* progress = m_ctx.progress;
        m_ctx.progress = nullptr;
        work();
        m_ctx.progress = progress;
    }
    --m_busy;
}

bool WindowAcquisition::StartCommand(const std::function<void()>& work) {
    if (Busy() || m_state.run.RunWorking.load())
        return false;
    RunOffGui(work);
    return true;
}

void WindowAcquisition::AcquireAll() {
    StartCommand([this] { qivor::AcquireAll(m_ctx); });
}

void WindowAcquisition::AcquireSelected(const std::vector<int32_t>& ids) {
    StartCommand([this, ids] { qivor::AcquireSelected(m_ctx, ids); });
}

void WindowAcquisition::AcquireRange() {
    const AskRange ask = MakeAskRange(m_rangeDialog);
    StartCommand([this, &ask] { qivor::AcquireRange(m_ctx, m_state.range, ask); });
}

void WindowAcquisition::RepeatSettings() {
    m_repeatDialog->Open();
}

void WindowAcquisition::EnvironmentSettings() {
    m_environmentDialog->Open();
}

bool WindowAcquisition::ScheduleTick(const LocalClock& clock) {
    return CheckSchedule(m_state.schedule, clock, *m_steps);
}

} // namespace qivor::ui
