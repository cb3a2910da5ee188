// Helper of scripts/benchmark-window: one F5 acquisition in the window, offscreen.
//
//     window_run_time LIST.csv
//
// Reads "QIVOR.ini" of the current folder and the list, runs the acquisition as
// the window's F5 does (the run on its own thread, the progress dialog on the GUI
// thread) and prints two numbers: the run's wall time in milliseconds and the
// longest gap between two repaints of the progress dialog in milliseconds. The
// dialog is asked to repaint every 16 ms, as a display would; a gap longer than
// that is time the GUI thread could not paint.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "qivor/app/program_state.h"
#include "qivor/model/list_file.h"
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/ui/qt_user_interface.h"
#include "qivor/ui/wait_dialog.h"
#include "qivor/ui/window_acquisition.h"

namespace {

class PaintClock : public QObject {
  public:
    explicit PaintClock(QElapsedTimer& clock) : m_clock(clock) {}
    qint64 longestGap = 0;
    int paints = 0;

    void Reset() { m_last = -1; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                longestGap = std::max(longestGap, now - m_last);
            m_last = now;
            ++paints;
        } else if (event->type() == QEvent::Hide) {
            m_last = -1; // a gap while the dialog is not shown is no lag
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QElapsedTimer& m_clock;
    qint64 m_last = -1;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: window_run_time LIST.csv\n", stderr);
        return 2;
    }
    auto state = std::make_unique<qivor::ProgramState>();
    qivor::ui::QtUserInterface ui;
    qivor::LoadSettings(state->settings);
    qivor::DeriveWorkingValues(state->settings);
    qivor::ResetList(state->list);
    if (!qivor::ReadListFile(state->list, ui, argv[1]))
        return 1;

    qivor::NetSnmpClient client;
    qivor::HeadlessListWindow window(state->list);
    qivor::CollectionContext ctx{
        {state->list, state->settings, state->run, client, ui}, window, state->range};
    qivor::ui::WindowAcquisition acquisition(*state, ctx, nullptr);

    QElapsedTimer clock;
    clock.start();
    PaintClock paints(clock);
    qivor::ui::WaitDialog* dialog = acquisition.ProgressWindow();
    dialog->installEventFilter(&paints);
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, dialog, [dialog] {
        if (dialog->isVisible())
            dialog->update();
    });
    refresh.start(16);

    const auto start = std::chrono::steady_clock::now();
    acquisition.AcquireAll();
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("%.1f %.1f %d\n", std::chrono::duration<double, std::milli>(took).count(),
                static_cast<double>(paints.longestGap) / 1e6, paints.paints);
    return 0;
}
