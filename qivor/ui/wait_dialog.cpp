/*
 * WaitDialog shows an acquisition run's progress modally and learns about the run by polling its
 * shared state every 100 ms, not through signals. Show records the run in m_run, starts the timer
 * and blocks in exec(). Each tick, Refresh updates the bar and counter and calls CloseByRun once
 * CancelState reaches Over. QtProgressDialog carries calls from other threads onto the GUI thread:
 * ShowModal and AskCancel run there synchronously, while CloseByRun is posted and checks first
 * that the dialog still exists. m_run and m_closedByRun are what Show, Refresh and CloseByRun
 * share.
 */
#include "qivor/ui/wait_dialog.h"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "qivor/acquisition/progress.h"
#include "qivor/acquisition/run_state.h"
#include "qivor/ui/gui_thread.h"

namespace qivor::ui {

namespace {

// How often the dialog looks at the run: the bar, the counter and whether the
// run is over. Short enough that the bar moves smoothly.
constexpr int kPollMilliseconds = 100;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Read-only and without focus, so Tab skips these lines; maxLength caps the text length that
// setText can leave in them.
QLineEdit* ReadOnlyLine(QWidget* parent, const char* name, int maxLength) {
    auto* line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    line->setReadOnly(true);
    line->setFocusPolicy(Qt::NoFocus);
    line->setMaxLength(maxLength);
    return line;
}

} // namespace

WaitDialog::WaitDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("waitDialog"));
    setWindowTitle(QStringLiteral("プリンター情報取得状況"));
    // A caption bar without a close box or system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    m_status = ReadOnlyLine(this, "statusLine", 100);
    m_counter = ReadOnlyLine(this, "counter", 30);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_thirdLine = ReadOnlyLine(this, "thirdLine", 100);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &WaitDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_status, 0, 0);
    layout->addWidget(m_counter, 0, 1);
    layout->addWidget(m_thirdLine, 1, 0, 1, 2);
    layout->addWidget(m_bar, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons, 3, 0, 1, 2);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    setMinimumWidth(320);

    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMilliseconds);
    connect(m_poll, &QTimer::timeout, this, &WaitDialog::Refresh);
}

ProgressClose WaitDialog::Show(const AcquisitionRunState& run, const QString& status,
                               bool cancelButton) {
    // Refresh below runs before exec(), while the dialog is not visible, so its CloseByRun would
    // do nothing; without this check a finished run would still show the dialog until the first
    // tick.
    if (run.CancelState.load() == CancelStep::Over)
        return ProgressClose::ByRun;
    m_run = &run;
    m_closedByRun = false;
    m_status->setText(status);
    m_cancel->setVisible(cancelButton);
    // Every run fits a 16-bit range (the table holds 1023 printers); an empty run
    // keeps an empty bar rather than Qt's busy animation.
    m_bar->setRange(0, std::clamp(run.TargetCount, 1, 0xFFFF));
    m_counter->clear();
    // Fills the counter at once instead of after the first 100 ms tick.
    Refresh();
    m_poll->start();
    const int result = exec();
    m_poll->stop();
    m_run = nullptr;
    // CloseByRun ends exec() through accept(), so the flag, not the result code, tells ByRun apart
    // from Other.
    if (m_closedByRun)
        return ProgressClose::ByRun;
    return result == QDialog::Rejected ? ProgressClose::Cancel : ProgressClose::Other;
}

void WaitDialog::Refresh() {
    if (m_run == nullptr)
        return;
    const int done = m_run->DoneCount.load();
    // The clamp in Show can make the maximum smaller than the count, e.g. a maximum of 1 for a
    // TargetCount of 0, so the value is capped to it.
    m_bar->setValue(std::min(done, m_bar->maximum()));
    const QString counter = FromUtf8(CounterText(done, m_run->TargetCount));
    // The signal fires only when the text changes, not on every 100 ms tick.
    if (counter != m_counter->text()) {
        m_counter->setText(counter);
        emit counterChanged(counter);
    }
    if (m_run->CancelState.load() == CancelStep::Over)
        CloseByRun();
}

void WaitDialog::CloseByRun() {
    if (!isVisible() || m_run == nullptr)
        return;
    // The last count is shown before the dialog goes.
    const AcquisitionRunState* run = m_run;
    m_run = nullptr;
    // DoneCount is read again because the run may have counted more since the last tick.
    m_bar->setValue(std::min(run->DoneCount.load(), m_bar->maximum()));
    const QString counter = FromUtf8(CounterText(run->DoneCount.load(), run->TargetCount));
    if (counter != m_counter->text()) {
        m_counter->setText(counter);
        emit counterChanged(counter);
    }
    m_closedByRun = true;
    accept();
}

void WaitDialog::reject() {
    // In the cancelling phase there is no Cancel and Escape does nothing: only
    // the run closes the dialog.
    if (m_cancel->isHidden())
        return;
    QDialog::reject();
}

bool WaitDialog::AskCancel(const AcquisitionRunState& run, const QString& question) {
    // A finished run gets no question and counts as a No.
    if (run.CancelState.load() == CancelStep::Over)
        return false;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("QIVOR"), question,
                    QMessageBox::Yes | QMessageBox::No, parentWidget());
    box.setObjectName(QStringLiteral("cancelQuestion"));
    // The timer is declared after box, so it is destroyed first and its lambda never reaches a
    // destroyed box.
    QTimer poll;
    poll.setInterval(kPollMilliseconds);
    connect(&poll, &QTimer::timeout, &box, [&box, &run] {
        if (run.CancelState.load() == CancelStep::Over)
            box.done(QMessageBox::No);
    });
    poll.start();
    return box.exec() == QMessageBox::Yes;
}

ProgressClose QtProgressDialog::ShowModal(const AcquisitionRunState& run, std::string_view status,
                                          bool cancelButton) {
    // If the dialog is already gone, the caller gets ByRun, as if the run had closed it.
    ProgressClose how = ProgressClose::ByRun;
    const QString text = FromUtf8(status);
    // The lambda captures by reference; this relies on the call waiting for the GUI thread, as the
    // header describes.
    RunOnGuiThread([&] {
        if (m_dialog)
            how = m_dialog->Show(run, text, cancelButton);
    });
    return how;
}

void QtProgressDialog::CloseByRun() {
    // The QPointer copy goes into the posted call, so a dialog deleted before the call runs is
    // skipped.
    QPointer<WaitDialog> dialog = m_dialog;
    PostToGuiThread([dialog] {
        if (dialog)
            dialog->CloseByRun();
    });
}

bool QtProgressDialog::AskCancel(const AcquisitionRunState& run, std::string_view question) {
    // False when there is no dialog, so a missing dialog never cancels the run.
    bool yes = false;
    const QString text = FromUtf8(question);
    RunOnGuiThread([&] {
        if (m_dialog)
            yes = m_dialog->AskCancel(run, text);
    });
    return yes;
}

} // namespace qivor::ui
