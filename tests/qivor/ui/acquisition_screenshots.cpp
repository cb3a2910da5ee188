/*
 * Opens each acquisition and settings dialog in its modal loop with prepared example data, saves a
 * picture of it, closes it, and reports each written or failed file on stderr. GrabModal sets a
 * timer, then starts the loop. The timer fires inside that loop, grabs the painted widget and
 * calls the callback that ends the loop. The settings and schedule dialogs share one ProgramState,
 * filled in before they open.
 */
#include "tests/qivor/ui/acquisition_screenshots.h"

#include <cstdio>
#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPixmap>
#include <QTimer>

#include "qivor/acquisition/run_state.h"
#include "qivor/app/program_state.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/text_encoding.h"
#include "qivor/ui/environment_dialog.h"
#include "qivor/ui/ip_range_dialog.h"
#include "qivor/ui/qt_user_interface.h"
#include "qivor/ui/repeat_dialog.h"
#include "qivor/ui/wait_dialog.h"

namespace qivor::ui {

namespace {

// Grabs widget once its modal loop (started by show) has painted it, then
// closes it with close.
bool GrabModal(QWidget& widget, const QString& path, const std::function<void()>& show,
               const std::function<void()>& close) {
    bool saved = false;
    // The widget is the timer's context, so the capture is dropped if the widget is destroyed
    // first. processEvents lets pending paints finish before the grab. Capturing by reference
    // works because show blocks until close ends the modal loop.
    QTimer::singleShot(300, &widget, [&] {
        QApplication::processEvents();
        saved = widget.grab().save(path);
        close();
    });
    show();
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

bool SaveAcquisitionScreenshots(const QDir& out, QWidget* parent) {
    bool ok = true;
    QtUserInterface ui(parent);

    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built.
        WaitDialog dialog(parent);
        AcquisitionRunState run;
        run.TargetCount = 100;
        run.DoneCount = 37;
        run.CancelState = CancelStep::Running;
        // ok comes last in each expression so that every grab runs even after an earlier one
        // failed. Setting CancelState to Over is what ends this dialog's loop; the other dialogs
        // are rejected instead.
        ok = GrabModal(
                 dialog, out.filePath(QStringLiteral("progress.png")),
                 [&] { dialog.Show(run, QStringLiteral("情報取得中"), true); },
                 [&] { run.CancelState = CancelStep::Over; }) &&
             ok;
        // The same dialog is reused, with the run advanced to a confirmed cancel, for the second
        // picture.
        run.DoneCount = 40;
        run.CancelState = CancelStep::Confirmed;
        ok = GrabModal(
                 dialog, out.filePath(QStringLiteral("progress-cancelling.png")),
                 [&] { dialog.Show(run, QStringLiteral("キャンセル中"), false); },
                 [&] { run.CancelState = CancelStep::Over; }) &&
             ok;
    }

    {
        IpRange dialog(parent);
        ok = GrabModal(
                 dialog, out.filePath(QStringLiteral("ip-range.png")),
                 [&] {
                     dialog.Ask({0xC0A80101u, 0xC0A801FEu, "v2c:public"});
                 },
                 [&] { dialog.reject(); }) &&
             ok;
    }

    auto state = std::make_unique<ProgramState>();
    Settings& s = state->settings;
    // Every key at the value a missing QIVOR.ini reads as (supplies warning,
    // offline count...); the file is shown only, never written.
    LoadSettingsFrom(s, "/nonexistent/QIVOR.ini");
    CopyText(s.Auto_Save, "ON");
    CopyText(s.DefalutCSV, "/home/soumu/printers/本社プリンタ一覧.csv");
    CopyText(s.DefalutSavePath, "/home/soumu/printers/自動保存");
    CopyText(s.Filter_Enable, "ON");
    DeriveWorkingValues(s);
    s.TimeoutSeconds = std::chrono::seconds(3);
    s.RetryCount = 1;
    // The path texts are the file system's own bytes (UTF-8 here).
    {
        DOSKAVConfig dialog(s, ui, parent);
        ok = GrabModal(
                 dialog, out.filePath(QStringLiteral("environment.png")), [&] { dialog.Open(); },
                 [&] { dialog.reject(); }) &&
             ok;
    }

    ScheduleState& schedule = state->schedule;
    // The schedule is set to weekly, on Monday and Thursday, at hour 9.
    schedule.ScheduleCycle = kCycleWeekly;
    schedule.ScheduleWeekdayFlags[kMonday] = true;
    schedule.ScheduleWeekdayFlags[kThursday] = true;
    schedule.ScheduleHour = 9;
    schedule.ScheduleMinuteIndex = 6;
    s.ReportEnabled = true;
    CopyText(s.MailServerName, "mail.example.co.jp");
    s.MailPort = 25;
    CopyText(s.MailFrom, "qivor@example.co.jp");
    CopyText(s.MailTo, "soumu@example.co.jp;jouhou@example.co.jp");
    // The subject and body are stored converted to CP932, unlike the paths above.
    CopyText(s.MailSubject, Utf8ToCp932("[QIVOR]週次プリンタ報告"));
    CopyText(s.ReportBody, Utf8ToCp932("今週のプリンタ情報を添付します。\r\n総務部"));
    {
        CRepeat dialog(schedule, s, ui, parent);
        ok = GrabModal(
                 dialog, out.filePath(QStringLiteral("repeat.png")), [&] { dialog.Open(); },
                 [&] { dialog.reject(); }) &&
             ok;
    }
    return ok;
}

} // namespace qivor::ui
