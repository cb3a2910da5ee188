#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include "qivor/acquisition/progress.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qivor::ui {

// The progress dialog of an acquisition run: status line, counter, an empty
// third line, the bar and Cancel, in a caption bar without a close box. It lives
// on the GUI thread; the run and its progress logic reach it through
// QtProgressDialog below from their own threads.
class WaitDialog : public QDialog {
    Q_OBJECT

  public:
    explicit WaitDialog(QWidget* parent = nullptr);

    // Shows the dialog modally until it closes: Cancel (the button or Escape)
    // gives Cancel, the run being over gives ByRun. Returns ByRun at once when
    // the run is already over. GUI thread only.
    ProgressClose Show(const AcquisitionRunState& run, const QString& status, bool cancelButton);

    // Closes a shown dialog because the run is over. GUI thread only.
    void CloseByRun();

    // The Yes/No question after a Cancel, over this dialog's parent. It goes away
    // by itself with No once the run is over, since the answer no longer counts.
    bool AskCancel(const AcquisitionRunState& run, const QString& question);

  signals:
    // The counter text each time it changes, for whoever watches the run.
    void counterChanged(const QString& text);

  protected:
    void reject() override;

  private:
    void Refresh();

    QLineEdit* m_status;
    QLineEdit* m_counter;
    QLineEdit* m_thirdLine;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QTimer* m_poll;
    const AcquisitionRunState* m_run = nullptr;
    bool m_closedByRun = false;
};

// The seam the progress logic draws through, carrying each call to the GUI
// thread: ShowModal and AskCancel wait there for their answer, CloseByRun is
// queued since the run need not wait for the window.
class QtProgressDialog : public ProgressDialog {
  public:
    explicit QtProgressDialog(WaitDialog* dialog) : m_dialog(dialog) {}

    ProgressClose ShowModal(const AcquisitionRunState& run, std::string_view status,
                            bool cancelButton) override;
    void CloseByRun() override;
    bool AskCancel(const AcquisitionRunState& run, std::string_view question) override;

  private:
    QPointer<WaitDialog> m_dialog;
};

} // namespace qivor::ui
