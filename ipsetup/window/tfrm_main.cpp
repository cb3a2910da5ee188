/*
 * Builds the fixed-size main window and fills its list with the MAC addresses found by a search
 * run during construction. Choosing a list entry reads that server's settings, and the buttons
 * write or restart the server named by m_selectedMac. Each exchange runs inside an ExchangeScope.
 * While an exchange waits, the idle handler keeps events flowing, so clicks and close requests can
 * arrive mid-exchange, and closeEvent holds any close until the outermost scope ends. Boxes go
 * through the UserPrompts passed in.
 */
#include "ipsetup/window/tfrm_main.h"

#include "ipsetup/window/setup_flows.h"
#include "ipsetup/window/user_prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace ipsetup {

namespace {

// Letters typed into the address field turn to upper case.
class UpperCaseValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // Every text is accepted after it is upper-cased, so typing is never rejected; only the case
    // changes.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
}

QLineEdit* AddressEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // With the input method disabled, keys go straight into the field instead of through
    // composition.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    return edit;
}

} // namespace

// Counts nested exchanges. A click handled during another exchange's wait raises the depth to 2,
// and a close deferred meanwhile is carried out only when both have finished; by then the depth is
// zero, so that close passes through closeEvent.
class TfrmMain::ExchangeScope {
  public:
    explicit ExchangeScope(TfrmMain& window) : m_window(window) { ++m_window.m_exchangeDepth; }
    ~ExchangeScope() {
        if (--m_window.m_exchangeDepth == 0 && m_window.m_closePending) {
            m_window.m_closePending = false;
            m_window.close();
        }
    }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;

  private:
    TfrmMain& m_window;
};

TfrmMain::TfrmMain(const EndpointSettings& endpoint, UserPrompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_endpoint(endpoint), m_prompts(prompts) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf8(text::kCaption));
    setFixedSize(293, 264);
    BuildControls();

    // Runs pending events while an exchange waits, which is what lets clicks and closes reach the
    // window mid-exchange.
    m_endpoint.SetIdleHandler([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    // Override cursors stack, so every busy(true) must be matched by a busy(false) to bring the
    // normal cursor back.
    m_hooks.busy = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };

    // activated fires only for a user's choice, so the index changes made in AddServer start no
    // read.
    connect(m_comboBox1, &QComboBox::activated, this, &TfrmMain::ComboBox1Change);
    connect(m_button1, &QPushButton::clicked, this, &TfrmMain::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &TfrmMain::Button2Click);
    connect(m_button3, &QPushButton::clicked, this, &TfrmMain::Button3Click);

    // Runs after the controls and connections exist, because found addresses go straight into the
    // list.
    FormCreate();
}

void TfrmMain::BuildControls() {
    m_label1 = new QLabel(QStringLiteral("MACアドレス"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    Place(m_label1, 48, 24, 88, 16);

    m_comboBox1 = new QComboBox(this);
    m_comboBox1->setObjectName(QStringLiteral("ComboBox1"));
    m_comboBox1->setEditable(false);
    m_comboBox1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_comboBox1->setToolTip(QStringLiteral("MACアドレスを選択してください。"));
    Place(m_comboBox1, 48, 48, 185, 24);

    m_label2 = new QLabel(QStringLiteral("IPアドレス"), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    Place(m_label2, 24, 112, 60, 12);
    m_edit1 = AddressEdit(this, "Edit1");
    // Only the address field upper-cases its input; mask and gateway keep what is typed.
    m_edit1->setValidator(new UpperCaseValidator(m_edit1));
    Place(m_edit1, 152, 104, 113, 21);

    m_label3 = new QLabel(QStringLiteral("サブネットマスク"), this);
    m_label3->setObjectName(QStringLiteral("Label3"));
    Place(m_label3, 24, 152, 96, 12);
    m_edit2 = AddressEdit(this, "Edit2");
    Place(m_edit2, 152, 144, 113, 21);

    m_label4 = new QLabel(QStringLiteral("ゲートウエイアドレス"), this);
    m_label4->setObjectName(QStringLiteral("Label4"));
    Place(m_label4, 24, 192, 120, 12);
    m_edit3 = AddressEdit(this, "Edit3");
    Place(m_edit3, 152, 184, 113, 21);

    m_button1 = new QPushButton(QStringLiteral("IP設定"), this);
    m_button1->setObjectName(QStringLiteral("Button1"));
    m_button1->setToolTip(QStringLiteral("プリントサーバーのIPアドレスを設定します。"));
    Place(m_button1, 24, 224, 65, 25);

    m_button2 = new QPushButton(QStringLiteral("終了"), this);
    m_button2->setObjectName(QStringLiteral("Button2"));
    Place(m_button2, 112, 224, 65, 25);

    m_button3 = new QPushButton(QStringLiteral("リスタート"), this);
    m_button3->setObjectName(QStringLiteral("Button3"));
    m_button3->setToolTip(QStringLiteral("プリントサーバーをリセットします。"));
    Place(m_button3, 200, 224, 65, 25);

    m_panel1 = new QLabel(QStringLiteral("Version 1.0"), this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_panel1->setAlignment(Qt::AlignCenter);
    Place(m_panel1, 208, 8, 81, 17);
}

void TfrmMain::FormCreate() {
    ExchangeScope scope(*this);
    const SearchResult result = SearchServers(
        m_endpoint, m_hooks, [this](const std::string& mac) { AddServer(FromStd(mac)); });
    if (!result.error.empty())
        ReportError(result.error);
}

void TfrmMain::AddServer(const QString& mac) {
    // The list is kept sorted; an entry already there is added again.
    int position = 0;
    // Finds the first entry greater than mac, passing equal ones, so a repeated MAC lands after
    // its twin. With [A, C] and mac B, position ends at 1.
    while (position < m_comboBox1->count() && m_comboBox1->itemText(position) <= mac)
        ++position;
    const int current = m_comboBox1->currentIndex();
    m_comboBox1->insertItem(position, mac);
    // Until the user has chosen, nothing is shown as selected, whatever the insert did to the
    // index. Otherwise the chosen entry is kept: with C current at 1 and B inserted at 1, the
    // index becomes 2, still C.
    if (m_selectedMac.empty())
        m_comboBox1->setCurrentIndex(-1);
    else if (current >= position)
        m_comboBox1->setCurrentIndex(current + 1);
}

void TfrmMain::ComboBox1Change(int index) {
    // Index -1 means no item, so no read is started.
    if (index < 0)
        return;
    // Stored before the read, so it stays the target of setting and restart even when the read
    // fails.
    m_selectedMac = m_comboBox1->itemText(index).toStdString();
    ExchangeScope scope(*this);
    const ReadResult result =
        ReadServerSettings(m_endpoint, m_selectedMac, m_hooks,
                           [this](const ServerAddresses& fields) { SetFields(fields); });
    if (!result.error.empty())
        ReportError(result.error);
}

void TfrmMain::Button1Click() {
    // Empty fields are refused before asking, but the address texts are checked only after the
    // user answers Yes.
    const ServerAddresses typed = Fields();
    if (AnyFieldEmpty(typed)) {
        m_prompts.ShowError(this, QString::fromUtf8(text::kSettingFieldEmpty));
        return;
    }
    if (!m_prompts.AskWarning(this, QString::fromUtf8(text::kSettingQuestion)))
        return;
    if (Refused(CheckSettingTexts(typed)))
        return;

    ExchangeScope scope(*this);
    // m_selectedMac is empty until the user has picked an entry.
    const WriteResult result = WriteServerSettings(m_endpoint, m_selectedMac, typed, m_hooks);
    switch (result.outcome) {
    case WriteOutcome::NoReply:
        m_prompts.ShowError(this, QString::fromUtf8(text::kTimedOut));
        // On timeout all three fields are emptied, so what the user typed is lost.
        SetFields({});
        return;
    case WriteOutcome::Updated:
        SetFields(result.reply);
        m_prompts.ShowInformation(this, QString::fromUtf8(text::kUpdated));
        return;
    case WriteOutcome::NotUpdated:
        // The fields are rewritten only when the reply carried values; otherwise the typed ones
        // stay.
        if (result.fieldsFromReply)
            SetFields(result.reply);
        m_prompts.ShowError(this, QString::fromUtf8(text::kNotUpdated));
        return;
    case WriteOutcome::Ended:
        return;
    case WriteOutcome::ConversionError:
        m_prompts.ShowError(this, FromStd(ConversionErrorMessage(result.badPart)));
        return;
    case WriteOutcome::Failed:
        ReportError(result.error);
        return;
    }
}

void TfrmMain::Button2Click() {
    close();
}

void TfrmMain::Button3Click() {
    const ServerAddresses shown = Fields();
    if (AnyFieldEmpty(shown)) {
        m_prompts.ShowError(this, QString::fromUtf8(text::kRestartFieldEmpty));
        return;
    }
    // The question names the address from the field, not a value read from the server.
    if (!m_prompts.AskWarning(this, FromStd(RestartQuestion(shown.address))))
        return;
    if (Refused(CheckRestartTexts(shown)))
        return;

    ExchangeScope scope(*this);
    const RestartResult result =
        RestartServer(m_endpoint, m_selectedMac, shown, m_hooks, [this] { SetFields({}); });
    if (result.outcome == RestartOutcome::ConversionError)
        m_prompts.ShowError(this, FromStd(ConversionErrorMessage(result.badPart)));
    else if (result.outcome == RestartOutcome::Failed)
        ReportError(result.error);
}

// True stops the flow. Failed shows the bad-address text, and any other non-passing verdict shows
// the conversion message for check.badPart.
bool TfrmMain::Refused(const AddressCheck& check) {
    if (check.verdict == CheckVerdict::Passed)
        return false;
    if (check.verdict == CheckVerdict::Failed)
        m_prompts.ShowError(this, QString::fromUtf8(text::kBadAddress));
    else
        m_prompts.ShowError(this, FromStd(ConversionErrorMessage(check.badPart)));
    return true;
}

ServerAddresses TfrmMain::Fields() const {
    return {m_edit1->text().toStdString(), m_edit2->text().toStdString(),
            m_edit3->text().toStdString()};
}

void TfrmMain::SetFields(const ServerAddresses& fields) {
    m_edit1->setText(FromStd(fields.address));
    m_edit2->setText(FromStd(fields.mask));
    m_edit3->setText(FromStd(fields.gateway));
}

void TfrmMain::ReportError(const std::string& error) {
    m_prompts.ShowError(this, FromStd(error));
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // During an exchange the close is ignored and remembered; ExchangeScope's destructor repeats
    // it once the depth falls to zero.
    if (m_exchangeDepth > 0) {
        m_closePending = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace ipsetup
