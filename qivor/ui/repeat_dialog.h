#pragma once

#include <QDialog>

#include "qivor/schedule/repeat_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qivor {
struct Settings;
class UserInterface;
} // namespace qivor

namespace qivor::ui {

// The repeat settings dialog: the schedule (cycle, day, hour, minute, weekdays)
// and the report mail that follows each scheduled collection. It draws the
// values, applies the enable rules and forwards OK and Cancel to the core.
class CRepeat : public QDialog {
    Q_OBJECT

  public:
    CRepeat(ScheduleState& schedule, Settings& settings, UserInterface& ui,
            QWidget* parent = nullptr);

    // Fills the controls from the working values in force and shows the dialog
    // modally; gives the dialog's result. GUI thread only.
    int Open();

    // OK: the core's steps, closing only when they went through.
    void accept() override;
    // Cancel (the button, Escape, the close box): puts back what OK would not.
    void reject() override;

    // 送信テスト: a short mail with the mail fields as they stand, the server's
    // answer shown. The mail goes out on a thread of its own while the dialog
    // waits, so that a slow server leaves the window painted.
    void SendTestMail();

  private:
    void ApplyEnables();
    // The values of the controls; false (after a message naming the field) when
    // a text has no Shift-JIS form.
    bool TakeValues(RepeatDialogValues& values);

    ScheduleState& m_schedule;
    Settings& m_settings;
    UserInterface& m_ui;
    RepeatCancelCopy m_kept;
    QComboBox* m_cycle;
    QComboBox* m_day;
    QComboBox* m_hour;
    QComboBox* m_minute;
    QCheckBox* m_weekdays[7];
    QCheckBox* m_mail;
    QLineEdit* m_server;
    QLineEdit* m_port;
    QLineEdit* m_from;
    QPlainTextEdit* m_to;
    QLineEdit* m_subject;
    QPlainTextEdit* m_body;
    QPushButton* m_testMail;
};

} // namespace qivor::ui
