#include "qivor/ui/ip_range_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "qivor/ui/address_edit.h"
#include "qivor/ui/dialog_buttons.h"
#include "qivor/ui/gui_thread.h"

namespace qivor::ui {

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
    auto* note = new QLabel(QStringLiteral("注意：コミュニティ名は、\"public\" 固定です"), this);
    note->setObjectName(QStringLiteral("communityNote"));

    QDialogButtonBox* buttons = AddOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

std::optional<std::pair<uint32_t, uint32_t>> IpRange::Ask(uint32_t start, uint32_t end) {
    m_start->SetAddress(start);
    m_end->SetAddress(end);
    m_start->Octet(0)->setFocus();
    m_start->Octet(0)->selectAll();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return std::make_pair(m_start->Address(), m_end->Address());
}

AskRange MakeAskRange(IpRange* dialog) {
    QPointer<IpRange> guarded(dialog);
    return [guarded](uint32_t start, uint32_t end) {
        std::optional<std::pair<uint32_t, uint32_t>> entered;
        RunOnGuiThread([&] {
            if (guarded)
                entered = guarded->Ask(start, end);
        });
        return entered;
    };
}

} // namespace qivor::ui
