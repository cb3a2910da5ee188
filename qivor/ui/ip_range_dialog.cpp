/*
 * Implements the address range dialog and a callback that asks it from any thread. Ask loads the
 * offered range and community, runs the dialog modally and reads back the entered values. accept
 * refuses a community that does not convert to CP932 within 255 bytes. MakeAskRange wraps the
 * dialog in a callback that hops to the GUI thread for each question and answers nothing once the
 * dialog is gone.
 */
#include "qivor/ui/ip_range_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "qivor/ui/address_edit.h"
#include "qivor/ui/byte_limits.h"
#include "qivor/ui/dialog_buttons.h"
#include "qivor/ui/gui_thread.h"
#include "qivor/ui/qt_text.h"

namespace qivor::ui {

namespace {

// A community as a record holds it, without its NUL.
constexpr std::size_t kCommunityBytes = 255;

} // namespace

IpRange::IpRange(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ipRangeDialog"));
    setWindowTitle(QStringLiteral("IPアドレス範囲で情報取得"));
    m_start = new AddressEdit(AddressEdit::ZeroShows::Blank, this);
    m_start->setObjectName(QStringLiteral("startAddress"));
    m_end = new AddressEdit(AddressEdit::ZeroShows::Blank, this);
    m_end->setObjectName(QStringLiteral("endAddress"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("開始IPアドレス"), m_start);
    form->addRow(QStringLiteral("終了IPアドレス"), m_end);
    m_community = new QLineEdit(this);
    m_community->setObjectName(QStringLiteral("rangeCommunity"));
    // The field is limited to the 255 CP932 bytes a record holds; accept checks the conversion
    // again before the dialog may close.
    LimitBytes(m_community, kCommunityBytes, ByteForm::Cp932);
    form->addRow(QStringLiteral("コミュニティ名"), m_community);
    auto* note =
        new QLabel(QStringLiteral("新しく見つかったアドレスに使います。リストにあるアドレスは\n"
                                  "リストのコミュニティ名で問い合わせます。\n"
                                  "v2c:名前 で SNMP v2c、v3:プロファイル名 で SNMP v3"),
                   this);
    note->setObjectName(QStringLiteral("communityNote"));

    QDialogButtonBox* buttons = AddOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

std::optional<RangeEntry> IpRange::Ask(const RangeEntry& offered) {
    m_start->SetAddress(offered.start);
    m_end->SetAddress(offered.end);
    m_community->setText(Cp932ToQString(offered.community));
    // Focus and selection go to the first octet of the start address, so typing replaces it at
    // once.
    m_start->Octet(0)->setFocus();
    m_start->Octet(0)->selectAll();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    RangeEntry entered;
    entered.start = m_start->Address();
    entered.end = m_end->Address();
    // exec returns Accepted only through accept, which has already checked this conversion, so the
    // bytes here are the whole community.
    entered.community = QStringToCp932(m_community->text(), kCommunityBytes).bytes;
    return entered;
}

void IpRange::accept() {
    const Cp932Conversion conversion = QStringToCp932(m_community->text(), kCommunityBytes);
    if (conversion.fit != Cp932Fit::Fits) {
        QMessageBox::warning(
            this, QStringLiteral("QIVOR"),
            Cp932RefusalMessage(QStringLiteral("コミュニティ名"), conversion, kCommunityBytes));
        m_community->setFocus();
        return;
    }
    QDialog::accept();
}

// The QPointer becomes null when the dialog is deleted, so a question asked after that gives
// nullopt, the same answer as a cancel.
AskRange MakeAskRange(IpRange* dialog) {
    QPointer<IpRange> guarded(dialog);
    return [guarded](const RangeEntry& offered) {
        std::optional<RangeEntry> entered;
        RunOnGuiThread([&] {
            if (guarded)
                entered = guarded->Ask(offered);
        });
        return entered;
    };
}

} // namespace qivor::ui
