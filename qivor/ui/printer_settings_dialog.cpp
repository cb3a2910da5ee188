/*
 * Edits one printer entry in a modal dialog. SetValues must be called before exec: it keeps the
 * entry as both m_original and m_entry, fills the fields and puts the cursor in the first address
 * octet. accept converts the community and the comment to CP932 bytes; when either does not fit, a
 * message is shown, focus goes to that field and the dialog stays open. Only when both fit are the
 * address, community and comment written into m_entry, which Entry then returns.
 * QtPrinterEntryDialog::Show wraps this for the core, giving the entry on OK and nothing on
 * Cancel.
 */
#include "qivor/ui/printer_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "qivor/model/user_interface.h"
#include "qivor/ui/address_edit.h"
#include "qivor/ui/dialog_buttons.h"
#include "qivor/ui/qt_text.h"

namespace qivor::ui {

PrinterSettingsDialog::PrinterSettingsDialog(UserInterface& ui, QWidget* parent)
    : QDialog(parent), m_ui(ui) {
    setObjectName(QStringLiteral("printerSettingsDialog"));
    setWindowTitle(QStringLiteral("プリンタ情報"));
    m_id = new QLineEdit(this);
    m_id->setObjectName(QStringLiteral("idEdit"));
    m_id->setReadOnly(true);
    m_id->setAlignment(Qt::AlignRight);
    m_id->setFocusPolicy(Qt::NoFocus);
    // Wide enough for eight digits, plus 16 pixels for the frame and margins.
    m_id->setMaximumWidth(m_id->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 16);
    m_address = new AddressEdit(AddressEdit::ZeroShows::Zeros, this);
    m_address->setObjectName(QStringLiteral("addressField"));
    m_community = new QLineEdit(this);
    m_community->setObjectName(QStringLiteral("communityEdit"));
    m_comment = new QPlainTextEdit(this);
    m_comment->setObjectName(QStringLiteral("commentEdit"));
    m_comment->setTabChangesFocus(true);
    // The dialog sees the comment's key presses before the edit itself does.
    m_comment->installEventFilter(this); // Enter presses OK

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ID"), m_id);
    form->addRow(QStringLiteral("ＩＰアドレス"), m_address);
    form->addRow(QStringLiteral("コミュニティ名"), m_community);
    form->addRow(QStringLiteral("コメント"), m_comment);

    QDialogButtonBox* buttons = AddOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(460, 300);
}

bool PrinterSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the comment presses OK, as in the other fields; Ctrl+Enter starts
    // a new line of the comment.
    if (watched == m_comment && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ControlModifier)
                m_comment->insertPlainText(QStringLiteral("\n"));
            else
                accept();
            // Returning true keeps the edit from adding its own line break; every other key goes
            // on to the base class.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PrinterSettingsDialog::SetValues(int32_t id, const PrinterEntry& entry) {
    m_original = entry;
    m_entry = entry;
    m_id->setText(QString::number(id));
    m_address->SetAddress(entry.address);
    m_community->setText(Cp932ToQString(entry.community));
    m_comment->setPlainText(Cp932ToQString(entry.comment));
    m_address->Octet(0)->setFocus();
    m_address->Octet(0)->selectAll();
}

std::optional<std::string> PrinterSettingsDialog::FieldBytes(const QString& text,
                                                             const std::string& original,
                                                             const QString& label,
                                                             std::size_t limit) {
    // An unedited text keeps its stored bytes as they are, but only while they fit the limit; an
    // over-long original is converted again and so must fit or be refused.
    if (text == Cp932ToQString(original) && original.size() <= limit)
        return original;
    // Any result other than Fits is refused: the message names the field by label and the limit,
    // and nothing is returned.
    Cp932Conversion conversion = QStringToCp932(text, limit);
    if (conversion.fit == Cp932Fit::Fits)
        return conversion.bytes;
    QByteArray message = Cp932RefusalMessage(label, conversion, limit).toUtf8();
    ShowAppMessage(m_ui, std::string_view(message.constData(), static_cast<size_t>(message.size())),
                   MessageButtons::OK, MessageIcon::Critical);
    return std::nullopt;
}

void PrinterSettingsDialog::accept() {
    // The multi-line comment keeps its line breaks as the list file does: CR LF.
    QString comment = m_comment->toPlainText();
    // CR LF pairs are first folded to LF so that the second step cannot turn them into CR CR LF,
    // e.g. "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    comment.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    comment.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The community is checked before the comment; the first refusal returns at once, leaving
    // m_entry and the open dialog unchanged.
    std::optional<std::string> community =
        FieldBytes(m_community->text(), m_original.community, QStringLiteral("コミュニティ名"),
                   kCommunityLimit);
    if (!community) {
        m_community->setFocus();
        return;
    }
    std::optional<std::string> commentBytes =
        FieldBytes(comment, m_original.comment, QStringLiteral("コメント"), kCommentLimit);
    if (!commentBytes) {
        m_comment->setFocus();
        return;
    }
    // The address is taken as the address field gives it, with no check here.
    m_entry.address = m_address->Address();
    m_entry.community = std::move(*community);
    m_entry.comment = std::move(*commentBytes);
    QDialog::accept();
}

std::optional<PrinterEntry> QtPrinterEntryDialog::Show(int32_t id, const PrinterEntry& entry) {
    // A new dialog per call, so nothing from an earlier call is kept; exec blocks until OK or
    // Cancel.
    PrinterSettingsDialog dialog(m_ui, m_parent);
    dialog.SetValues(id, entry);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The entry is copied out before the dialog is destroyed at the end of the call.
    return dialog.Entry();
}

} // namespace qivor::ui
