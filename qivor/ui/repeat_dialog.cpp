/*
 * Builds the repeat-collection dialog: the cycle, day, hour and minute lists, seven weekday boxes,
 * the report-mail check box with its fields, and a test-mail button. Open fills the controls from
 * OpenRepeatSettings, keeps a cancel copy and runs the dialog modally. Choosing a cycle or
 * clicking the mail box writes straight into the schedule or the settings and reapplies the enable
 * rules; this is why reject hands the kept copy back to CancelRepeatSettings. OK and the test mail
 * both read the controls through TakeValues. TakeValues converts each text field to CP932 within
 * its byte limit and stops at the first field it refuses.
 */
#include "qivor/ui/repeat_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

#include "qivor/mail/mail_transaction.h"
#include "qivor/mail/test_mail.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/user_interface.h"
#include "qivor/settings/settings.h"
#include "qivor/ui/byte_limits.h"
#include "qivor/ui/dialog_buttons.h"
#include "qivor/ui/qt_text.h"

namespace qivor::ui {

namespace {

// Takes the view's size, so the text need not end in a NUL.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Items may be any range of things FromUtf8 accepts. An item's position is its index, and Open and
// TakeValues pass that index as the stored value.
template <typename Items>
QComboBox* DropDownList(QWidget* parent, const char* name, const Items& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    for (const auto& item : items)
        list->addItem(FromUtf8(item));
    return list;
}

// The byte limit is counted in CP932 bytes. This matches the conversion TakeValues applies to
// these fields.
QLineEdit* MailLine(QWidget* parent, const char* name, std::size_t maxBytes) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    LimitBytes(edit, maxBytes, ByteForm::Cp932);
    return edit;
}

QPlainTextEdit* MailText(QWidget* parent, const char* name, std::size_t maxBytes, int lines) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setTabChangesFocus(true);
    // The height fits the given number of lines plus 12 pixels. For example, a line spacing of 16
    // with 2 lines gives 44.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 12);
    LimitBytes(edit, maxBytes);
    return edit;
}

// The recipients field's lines as the one-line setting the mail client splits.
QString RecipientsText(const QString& lines) {
    // The joined line comes back as a QString; TakeValues then checks it against the byte limit in
    // its joined form.
    const QByteArray utf8 = lines.toUtf8();
    return FromUtf8(
        RecipientsFromLines(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))));
}

QLabel* Unit(QWidget* parent, const char* text) {
    return new QLabel(QString::fromUtf8(text), parent);
}

} // namespace

// The three references are kept for the dialog's whole life. Every widget is parented to the
// dialog, so Qt deletes them with it.
CRepeat::CRepeat(ScheduleState& schedule, Settings& settings, UserInterface& ui, QWidget* parent)
    : QDialog(parent), m_schedule(schedule), m_settings(settings), m_ui(ui) {
    setObjectName(QStringLiteral("repeatDialog"));
    setWindowTitle(QStringLiteral("繰り返し取得設定"));

    m_cycle = DropDownList(this, "cycleList", kCycleItems);
    m_day = DropDownList(this, "dayList", DayItems());
    m_hour = DropDownList(this, "hourList", HourItems());
    m_minute = DropDownList(this, "minuteList", MinuteItems());
    // The cycle takes effect (and the enabling follows) when the user chooses one.
    connect(m_cycle, &QComboBox::activated, this, [this](int index) {
        m_schedule.ScheduleCycle = index;
        ApplyEnables();
    });
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel(QStringLiteral("繰り返し登録"), this));
    timeRow->addWidget(m_cycle);
    timeRow->addSpacing(12);
    timeRow->addWidget(m_day);
    timeRow->addWidget(Unit(this, "日"));
    timeRow->addWidget(m_hour);
    timeRow->addWidget(Unit(this, "時"));
    timeRow->addWidget(m_minute);
    timeRow->addWidget(Unit(this, "分"));
    timeRow->addStretch();

    // Monday first, as the working values keep them.
    auto* weekRow = new QGridLayout;
    // The column index is also the index into m_weekdays and into the values' weekdays. The
    // stretch in column 7 keeps the seven columns packed to the left.
    for (int day = 0; day < 7; ++day) {
        QLabel* label = new QLabel(FromUtf8(kWeekdayLabels[day]), this);
        label->setAlignment(Qt::AlignCenter);
        m_weekdays[day] = new QCheckBox(this);
        m_weekdays[day]->setObjectName(QStringLiteral("weekday%1").arg(day));
        weekRow->addWidget(label, 0, day, Qt::AlignCenter);
        weekRow->addWidget(m_weekdays[day], 1, day, Qt::AlignCenter);
    }
    weekRow->setColumnStretch(7, 1);

    m_mail = new QCheckBox(QStringLiteral("メール送信(SMTP)"), this);
    m_mail->setObjectName(QStringLiteral("mailBox"));
    // clicked, unlike toggled, is not sent by setChecked in Open, so only the user's click writes
    // ReportEnabled.
    connect(m_mail, &QCheckBox::clicked, this, [this](bool checked) {
        m_settings.ReportEnabled = checked;
        ApplyEnables();
    });
    auto* caution = new QLabel(QStringLiteral("※注意：メール送信機能を使用する場合、ネットワーク"
                                              "管理者に確認してからチェックしてください。"),
                               this);
    caution->setWordWrap(true);
    auto* mailRow = new QHBoxLayout;
    mailRow->addWidget(m_mail, 0, Qt::AlignTop);
    mailRow->addWidget(caution, 1);

    m_server = MailLine(this, "serverField", kMailFieldLimit);
    m_port = MailLine(this, "portField", kPortFieldLimit);
    // The validator allows digits only, including none at all. Because digits are one byte each,
    // the character limit below equals the byte limit.
    m_port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_port));
    m_port->setMaxLength(static_cast<int>(kPortFieldLimit));
    // The width allows six zero digits plus 12 pixels of frame.
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    m_from = MailLine(this, "fromField", kMailFieldLimit);
    m_to = MailText(this, "toField", kMailFieldLimit, 2);
    m_subject = MailLine(this, "subjectField", kMailFieldLimit);
    m_body = MailText(this, "bodyField", kBodyFieldLimit, 4);
    // In the body, Tab types a tab; in the recipients field, Tab still moves the focus.
    m_body->setTabChangesFocus(false);
    auto* mailForm = new QFormLayout;
    mailForm->addRow(QStringLiteral("サーバ名:"), m_server);
    mailForm->addRow(QStringLiteral("ポート番号:"), m_port);
    mailForm->addRow(QStringLiteral("差出人:"), m_from);
    mailForm->addRow(QStringLiteral("宛先:"), m_to);
    mailForm->addRow(QStringLiteral("件名:"), m_subject);
    mailForm->addRow(QStringLiteral("本文:"), m_body);
    m_testMail = new QPushButton(QStringLiteral("送信テスト(&T)"), this);
    m_testMail->setObjectName(QStringLiteral("testMailButton"));
    // Without auto-default the button never becomes the dialog's default, so Enter in a field
    // cannot send a test mail.
    m_testMail->setAutoDefault(false);
    m_testMail->setToolTip(
        QStringLiteral("入力中の設定で短いテストメールを送ります（設定は保存しません）"));
    connect(m_testMail, &QPushButton::clicked, this, &CRepeat::SendTestMail);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(m_testMail);
    testRow->addStretch();
    mailForm->addRow(QString(), testRow);

    QDialogButtonBox* buttons = AddOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(timeRow);
    layout->addLayout(weekRow);
    layout->addSpacing(8);
    layout->addLayout(mailRow);
    layout->addLayout(mailForm);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

// The order matters. ApplyEnables reads the cycle and mail box only once they are filled.
// KeepForCancel copies the working values before any user change can write into them. exec then
// blocks until accept or reject.
int CRepeat::Open() {
    const RepeatDialogValues v = OpenRepeatSettings(m_schedule, m_settings);
    m_cycle->setCurrentIndex(v.cycle);
    m_day->setCurrentIndex(v.dayIndex);
    m_hour->setCurrentIndex(v.hour);
    m_minute->setCurrentIndex(v.minuteIndex);
    for (int day = 0; day < 7; ++day)
        m_weekdays[day]->setChecked(v.weekdays[day]);
    m_mail->setChecked(v.report);
    m_server->setText(Cp932ToQString(v.server));
    m_port->setText(QString::fromStdString(v.port));
    m_from->setText(Cp932ToQString(v.from));
    // One recipient a line; the setting keeps them on one line.
    m_to->setPlainText(WithoutCr(Cp932ToQString(RecipientLines(v.to))));
    m_subject->setText(Cp932ToQString(v.subject));
    // WithoutCr leaves plain newlines in the editor; TakeValues puts CRLF back into the body with
    // WithCrLf.
    m_body->setPlainText(WithoutCr(Cp932ToQString(v.body)));
    ApplyEnables();
    m_kept = KeepForCancel(m_schedule, m_settings);
    m_cycle->setFocus();
    return exec();
}

void CRepeat::ApplyEnables() {
    // Goes by the controls as they stand, not by the working values.
    const RepeatEnables enables = RepeatEnableRules(m_cycle->currentIndex(), m_mail->isChecked());
    m_day->setEnabled(enables.day);
    for (QCheckBox* box : m_weekdays)
        box->setEnabled(enables.weekdays);
    m_hour->setEnabled(enables.timeAndMail);
    m_minute->setEnabled(enables.timeAndMail);
    m_mail->setEnabled(enables.timeAndMail);
    // All the mail fields and the test button share one enable flag.
    for (QWidget* field : {static_cast<QWidget*>(m_server), static_cast<QWidget*>(m_port),
                           static_cast<QWidget*>(m_from), static_cast<QWidget*>(m_to),
                           static_cast<QWidget*>(m_subject), static_cast<QWidget*>(m_body),
                           static_cast<QWidget*>(m_testMail)})
        field->setEnabled(enables.mailFields);
}

// Nothing is written to the settings. A refused field stops the test before anything is sent. An
// empty port is sent as 0. ReportEnabled is set regardless of the check box.
void CRepeat::SendTestMail() {
    RepeatDialogValues values;
    if (!TakeValues(values))
        return;
    ReportMail mail;
    mail.ReportEnabled = true;
    mail.MailServer = values.server;
    mail.Port = values.port.empty() ? 0 : ParseDecimalClamped(values.port);
    mail.FromAdd = values.from;
    mail.ToAdd = values.to;
    mail.AllowPlainAuth = m_settings.PlainAuthAllowed;

    TestMailResult result;
    // done is atomic because the worker sets it while the GUI thread's timer reads it. result is
    // read only after join, so it needs no guard.
    std::atomic<bool> done{false};
    const LocalTime now = ReadSystemLocalTime();
    m_ui.SetWaitCursor(true);
    // The disabled dialog takes no second test, OK or Cancel while the local loop below keeps it
    // painting.
    setEnabled(false);
    std::thread worker([&] {
        result = qivor::SendTestMail(mail, now);
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    // Every 20 milliseconds the timer checks done and quits the loop once the worker has finished;
    // the check before exec skips the loop if the mail already went.
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(20);
    if (!done)
        loop.exec();
    // The worker captures these locals by reference, so it must be joined before they go out of
    // scope. A joinable std::thread would also terminate the program on destruction.
    worker.join();
    setEnabled(true);
    m_ui.SetWaitCursor(false);
    ShowAppMessage(m_ui, result.message, MessageButtons::OK,
                   result.sent ? MessageIcon::Information : MessageIcon::Warning);
}

// The lists give indices and the port gives its text unchecked. The text fields are converted in
// the order listed below. The first refusal returns false with the earlier fields already written;
// for example, an emoji in the subject leaves the server, sender and recipients filled but not the
// subject or body.
bool CRepeat::TakeValues(RepeatDialogValues& v) {
    v.cycle = m_cycle->currentIndex();
    v.dayIndex = m_day->currentIndex();
    v.hour = m_hour->currentIndex();
    v.minuteIndex = m_minute->currentIndex();
    for (int day = 0; day < 7; ++day)
        v.weekdays[day] = m_weekdays[day]->isChecked();
    v.report = m_mail->isChecked();
    v.port = m_port->text().toStdString();
    struct Field {
        const char* label;
        QString text;
        std::size_t limit;
        std::string* out;
    } fields[] = {
        {"サーバ名", m_server->text(), kMailFieldLimit, &v.server},
        {"差出人", m_from->text(), kMailFieldLimit, &v.from},
        {"宛先", RecipientsText(m_to->toPlainText()), kMailFieldLimit, &v.to},
        {"件名", m_subject->text(), kMailFieldLimit, &v.subject},
        {"本文", WithCrLf(m_body->toPlainText()), kBodyFieldLimit, &v.body},
    };
    for (Field& field : fields) {
        Cp932Conversion conversion = QStringToCp932(field.text, field.limit);
        if (conversion.fit != Cp932Fit::Fits) {
            const QString message =
                Cp932RefusalMessage(QString::fromUtf8(field.label), conversion, field.limit);
            ShowAppMessage(m_ui, message.toStdString(), MessageButtons::OK, MessageIcon::Warning);
            return false;
        }
        *field.out = std::move(conversion.bytes);
    }
    return true;
}

// If ApplyRepeatSettings refuses, the dialog stays open with the user's input as typed.
void CRepeat::accept() {
    RepeatDialogValues values;
    if (!TakeValues(values))
        return;
    if (ApplyRepeatSettings(m_schedule, m_settings, m_ui, values))
        QDialog::accept();
}

// Undoes the direct writes from the cycle list and the mail box, using the copy Open took.
void CRepeat::reject() {
    CancelRepeatSettings(m_schedule, m_settings, m_kept);
    QDialog::reject();
}

} // namespace qivor::ui
