/*
 * Builds and runs the environment settings dialog. The constructor lays out four group boxes of
 * drop-down lists, path fields with browse buttons, check boxes and numeric fields. Open fills
 * them from OpenEnvironmentSettings and runs the dialog modally. accept reads them back into an
 * EnvironmentDialogValues, refuses a warning level, an offline count or a recipient list that does
 * not parse or fit, and otherwise hands the values to ApplyEnvironmentSettings before closing.
 * Paths travel as bytes through QFile::encodeName and decodeName, the recipients as CP932 bytes,
 * and the filter text is carried from Open to accept untouched.
 */
#include "qivor/ui/environment_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "qivor/model/list_file.h"
#include "qivor/model/user_interface.h"
#include "qivor/settings/environment_settings.h"
#include "qivor/ui/byte_limits.h"
#include "qivor/ui/dialog_buttons.h"
#include "qivor/ui/qt_text.h"

namespace qivor::ui {

namespace {

// The explicit length means the view need not be NUL-terminated; only its size bytes are read, as
// UTF-8.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Items are added in array order, and that position is the index Open and accept exchange with the
// settings, so each item array's order must match the index its setting stores.
template <std::size_t N>
QComboBox* DropDownList(QWidget* parent, const char* name,
                        const std::array<std::string_view, N>& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    for (std::string_view item : items)
        list->addItem(FromUtf8(item));
    return list;
}

// With autoDefault off the button never takes the default role when it has focus, so Enter in the
// dialog keeps going to OK, which AddOkCancelButtons made the default.
QPushButton* BrowseButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(QStringLiteral("参照..."), parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// The folder browser starts at the desktop, or the home folder where there is none.
std::string DesktopFolder() {
    QDir home = QDir::home();
    const QString desktop = home.filePath(QStringLiteral("Desktop"));
    // The result is in the file system's 8-bit form from QFile::encodeName, the same byte form the
    // path fields use; for a home of /home/a without a Desktop folder it gives /home/a.
    return QFile::encodeName(QDir(desktop).exists() ? desktop : home.path()).toStdString();
}

} // namespace

// Every widget is parented to the dialog or to its group box, so Qt deletes them with the dialog;
// the constructor only builds and lays them out, and the values arrive in Open.
DOSKAVConfig::DOSKAVConfig(Settings& settings, UserInterface& ui, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_ui(ui) {
    setObjectName(QStringLiteral("environmentDialog"));
    setWindowTitle(QStringLiteral("環境設定"));

    m_timeout = DropDownList(this, "timeoutList", kTimeoutItems);
    m_retry = DropDownList(this, "retryList", kRetryItems);
    m_autoSave = DropDownList(this, "autoSaveList", kAutoSaveItems);
    m_snmpVersion = DropDownList(this, "snmpVersionList", kSnmpVersionItems);
    m_snmpVersion->setToolTip(
        QStringLiteral("コミュニティ名だけのプリンタに使うSNMPのバージョン。\n"
                       "コミュニティ名を v2c:名前 とすればv2c、v3:プロファイル名 とすれば\n"
                       "QIVOR-snmpv3.ini のプロファイルでv3になります。"));
    auto* query = new QGroupBox(QStringLiteral("情報取得設定"), this);
    auto* queryLayout = new QGridLayout(query);
    queryLayout->addWidget(new QLabel(QStringLiteral("タイムアウト時間："), query), 0, 0);
    queryLayout->addWidget(m_timeout, 0, 1);
    queryLayout->addWidget(new QLabel(QStringLiteral("秒"), query), 0, 2);
    queryLayout->addWidget(new QLabel(QStringLiteral("リトライ回数："), query), 1, 0);
    queryLayout->addWidget(m_retry, 1, 1);
    queryLayout->addWidget(new QLabel(QStringLiteral("回"), query), 1, 2);
    queryLayout->addWidget(new QLabel(QStringLiteral("情報取得後の自動保存："), query), 2, 0);
    queryLayout->addWidget(m_autoSave, 2, 1);
    queryLayout->addWidget(new QLabel(QStringLiteral("SNMPバージョン："), query), 3, 0);
    queryLayout->addWidget(m_snmpVersion, 3, 1);
    // Column 3 holds nothing and takes the spare width, keeping the lists and their unit labels
    // packed at the left.
    queryLayout->setColumnStretch(3, 1);

    m_startupFile = new QLineEdit(this);
    m_startupFile->setObjectName(QStringLiteral("startupFile"));
    // The cap counts bytes in the file-name form rather than characters, the form accept stores
    // the paths in.
    LimitBytes(m_startupFile, kPathFieldLimit, ByteForm::FileName);
    m_saveFolder = new QLineEdit(this);
    m_saveFolder->setObjectName(QStringLiteral("saveFolder"));
    LimitBytes(m_saveFolder, kPathFieldLimit, ByteForm::FileName);
    QPushButton* browseFile = BrowseButton(this, "browseStartupFile");
    QPushButton* browseFolder = BrowseButton(this, "browseSaveFolder");
    // The browse slots only fill the fields; nothing reaches the settings until accept.
    connect(browseFile, &QPushButton::clicked, this, &DOSKAVConfig::BrowseStartupFile);
    connect(browseFolder, &QPushButton::clicked, this, &DOSKAVConfig::BrowseSaveFolder);
    auto* paths = new QGroupBox(QStringLiteral("パス設定"), this);
    auto* pathLayout = new QGridLayout(paths);
    // Each label spans both columns above its row of field and browse button.
    pathLayout->addWidget(new QLabel(QStringLiteral("起動時の呼び出しCSVファイル"), paths), 0, 0, 1,
                          2);
    pathLayout->addWidget(m_startupFile, 1, 0);
    pathLayout->addWidget(browseFile, 1, 1);
    pathLayout->addWidget(new QLabel(QStringLiteral("自動保存先パス"), paths), 2, 0, 1, 2);
    pathLayout->addWidget(m_saveFolder, 3, 0);
    pathLayout->addWidget(browseFolder, 3, 1);

    m_supplies = new QCheckBox(QStringLiteral("消耗品の残量と印刷枚数の内訳も取得する"), this);
    m_supplies->setObjectName(QStringLiteral("suppliesBox"));
    m_history = new QCheckBox(QStringLiteral("収集履歴に記録する (QIVOR-history.db)"), this);
    m_history->setObjectName(QStringLiteral("historyBox"));
    m_supplyWarnPercent = new QLineEdit(this);
    m_supplyWarnPercent->setObjectName(QStringLiteral("supplyWarnPercent"));
    // The validator admits only digits, the empty text included, and the maximum length caps how
    // many; whether the number is acceptable is decided in accept by ParseSupplyWarnPercent.
    m_supplyWarnPercent->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), m_supplyWarnPercent));
    m_supplyWarnPercent->setMaxLength(static_cast<int>(kSupplyWarnPercentLimit));
    // The field is sized to five zeros plus 12 pixels for frame and padding instead of stretching
    // across the row.
    m_supplyWarnPercent->setMaximumWidth(
        m_supplyWarnPercent->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    auto* attention = new QGroupBox(QStringLiteral("履歴と消耗品"), this);
    auto* attentionLayout = new QGridLayout(attention);
    attentionLayout->addWidget(m_history, 0, 0, 1, 3);
    attentionLayout->addWidget(m_supplies, 1, 0, 1, 3);
    attentionLayout->addWidget(new QLabel(QStringLiteral("残量の警告："), attention), 2, 0);
    attentionLayout->addWidget(m_supplyWarnPercent, 2, 1);
    attentionLayout->addWidget(new QLabel(QStringLiteral("% 以下"), attention), 2, 2);
    attentionLayout->setColumnStretch(3, 1);

    m_alert = new QCheckBox(QStringLiteral("状態が変わったら警告メールを送る"), this);
    m_alert->setObjectName(QStringLiteral("alertBox"));
    m_alertTo = new QLineEdit(this);
    m_alertTo->setObjectName(QStringLiteral("alertTo"));
    m_alertTo->setPlaceholderText(QStringLiteral("空ならレポートの宛先"));
    // The recipients are limited in CP932 bytes because accept stores them in that form; accept
    // still converts and checks them before storing.
    LimitBytes(m_alertTo, kAlertToLimit, ByteForm::Cp932);
    m_offlineAfter = new QLineEdit(this);
    m_offlineAfter->setObjectName(QStringLiteral("offlineAfter"));
    m_offlineAfter->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), m_offlineAfter));
    m_offlineAfter->setMaxLength(static_cast<int>(kOfflineAfterLimit));
    m_offlineAfter->setMaximumWidth(
        m_offlineAfter->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    auto* alerts = new QGroupBox(QStringLiteral("警告メール"), this);
    auto* alertLayout = new QGridLayout(alerts);
    alertLayout->addWidget(m_alert, 0, 0, 1, 3);
    alertLayout->addWidget(new QLabel(QStringLiteral("宛先："), alerts), 1, 0);
    alertLayout->addWidget(m_alertTo, 1, 1, 1, 2);
    alertLayout->addWidget(new QLabel(QStringLiteral("オフライン："), alerts), 2, 0);
    alertLayout->addWidget(m_offlineAfter, 2, 1);
    alertLayout->addWidget(new QLabel(QStringLiteral("回続けて応答がないとき"), alerts), 2, 2);
    // Here column 2 stretches, so the recipient field, spanning columns 1 and 2, takes the spare
    // width.
    alertLayout->setColumnStretch(2, 1);

    QDialogButtonBox* buttons = AddOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(query);
    layout->addWidget(paths);
    layout->addWidget(attention);
    layout->addWidget(alerts);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

// Focus starts on the timeout list; the return value is exec's result, which is QDialog::Accepted
// only after accept below has applied the values.
int DOSKAVConfig::Open() {
    const EnvironmentDialogValues values = OpenEnvironmentSettings(m_settings);
    m_timeout->setCurrentIndex(values.timeoutIndex);
    m_retry->setCurrentIndex(values.retryIndex);
    m_autoSave->setCurrentIndex(values.autoSaveIndex);
    m_snmpVersion->setCurrentIndex(values.snmpVersionIndex);
    m_startupFile->setText(QFile::decodeName(QByteArray::fromStdString(values.startupFile)));
    m_saveFolder->setText(QFile::decodeName(QByteArray::fromStdString(values.saveFolder)));
    // The filter text has no widget; keeping it here lets accept hand it back unchanged, so
    // applying the dialog does not clear it.
    m_filterText = values.filterText;
    m_history->setChecked(values.history);
    m_supplies->setChecked(values.supplies);
    m_supplyWarnPercent->setText(QString::fromStdString(values.supplyWarnPercent));
    m_alert->setChecked(values.alert);
    m_alertTo->setText(Cp932ToQString(values.alertTo));
    m_offlineAfter->setText(QString::fromStdString(values.offlineAfter));
    m_timeout->setFocus();
    return exec();
}

// Checks run in field order and stop at the first refusal: the warning level, then the offline
// count, then recipients that fail CP932 conversion or exceed kAlertToLimit. Each refusal shows a
// warning and returns without QDialog::accept, so the dialog stays open with what was typed.
void DOSKAVConfig::accept() {
    EnvironmentDialogValues values;
    values.timeoutIndex = m_timeout->currentIndex();
    values.retryIndex = m_retry->currentIndex();
    values.autoSaveIndex = m_autoSave->currentIndex();
    values.snmpVersionIndex = m_snmpVersion->currentIndex();
    values.startupFile = QFile::encodeName(m_startupFile->text()).toStdString();
    values.saveFolder = QFile::encodeName(m_saveFolder->text()).toStdString();
    values.filterText = m_filterText;
    values.history = m_history->isChecked();
    values.supplies = m_supplies->isChecked();
    // The digits-only validator lets an empty field through, so whether an empty text or a large
    // number is accepted is left to ParseSupplyWarnPercent.
    values.supplyWarnPercent = m_supplyWarnPercent->text().toStdString();
    // A refused warning level keeps the dialog open on its field.
    if (!ParseSupplyWarnPercent(values.supplyWarnPercent)) {
        ShowAppMessage(m_ui, kSupplyWarnPercentRefusal, MessageButtons::OK, MessageIcon::Warning);
        m_supplyWarnPercent->setFocus();
        // Selecting the refused text lets the user overwrite it at once.
        m_supplyWarnPercent->selectAll();
        return;
    }
    values.alert = m_alert->isChecked();
    values.offlineAfter = m_offlineAfter->text().toStdString();
    // The offline count follows the same refusal path as the warning level: a warning, focus and
    // selection on the field, and the dialog left open.
    if (!ParseOfflineAfter(values.offlineAfter)) {
        ShowAppMessage(m_ui, kOfflineAfterRefusal, MessageButtons::OK, MessageIcon::Warning);
        m_offlineAfter->setFocus();
        m_offlineAfter->selectAll();
        return;
    }
    // Passing the byte limit makes one call give both the CP932 bytes and whether they fit; the
    // same result feeds the refusal message.
    Cp932Conversion recipients = QStringToCp932(m_alertTo->text(), kAlertToLimit);
    if (recipients.fit != Cp932Fit::Fits) {
        ShowAppMessage(
            m_ui,
            Cp932RefusalMessage(QStringLiteral("警告メールの宛先"), recipients, kAlertToLimit)
                .toStdString(),
            MessageButtons::OK, MessageIcon::Warning);
        return;
    }
    values.alertTo = std::move(recipients.bytes);
    // A failed write has been shown; the values are in force and the dialog closes.
    ApplyEnvironmentSettings(m_settings, m_ui, values);
    // Only the base accept closes the dialog and makes Open's exec return Accepted, so every
    // refusal above must return before it.
    QDialog::accept();
}

// A cancelled chooser gives no path and leaves the field as it was; a chosen path comes back as
// bytes and is decoded with QFile::decodeName, the inverse of the encoding accept applies.
void DOSKAVConfig::BrowseStartupFile() {
    FileDialogRequest request;
    request.mode = FileDialogMode::Open;
    request.defaultExtension = "csv";
    request.filters = {kCsvFileFilter};
    if (std::optional<std::string> path = m_ui.ChooseFile(request))
        m_startupFile->setText(QFile::decodeName(QByteArray::fromStdString(*path)));
}

// The folder chooser starts at DesktopFolder on each call, whatever the field already holds.
void DOSKAVConfig::BrowseSaveFolder() {
    FileDialogRequest request;
    request.mode = FileDialogMode::Folder;
    request.initialPath = DesktopFolder();
    if (std::optional<std::string> path = m_ui.ChooseFile(request))
        m_saveFolder->setText(QFile::decodeName(QByteArray::fromStdString(*path)));
}

} // namespace qivor::ui
