#include "qivor/ui/ip_range_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "qivor/ui/dialog_buttons.h"
#include "qivor/ui/gui_thread.h"

namespace qivor::ui {

Ipv4AddressEdit::Ipv4AddressEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* validator = new QIntValidator(0, 255, this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        QLineEdit* octet = new QLineEdit(this);
        octet->setObjectName(QStringLiteral("octet%1").arg(i));
        octet->setValidator(validator);
        octet->setMaxLength(3);
        octet->setAlignment(Qt::AlignCenter);
        octet->setFixedWidth(octet->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        octet->installEventFilter(this);
        if (i < 3) {
            connect(octet, &QLineEdit::textEdited, this, [this, i](const QString& text) {
                if (text.size() == 3)
                    m_octets[i + 1]->setFocus();
            });
        }
        m_octets[i] = octet;
        layout->addWidget(octet);
    }
    layout->addStretch();
    setFocusProxy(m_octets[0]);
}

uint32_t Ipv4AddressEdit::Address() const {
    uint32_t address = 0;
    for (QLineEdit* octet : m_octets) {
        // The validator lets a three-digit value above 255 through while typing.
        const uint32_t value = std::min(octet->text().toUInt(), 255u);
        address = (address << 8) | value;
    }
    return address;
}

void Ipv4AddressEdit::SetAddress(uint32_t address) {
    for (int i = 0; i < 4; ++i) {
        const uint32_t value = (address >> (8 * (3 - i))) & 0xFF;
        m_octets[i]->setText(address == 0 ? QString() : QString::number(value));
    }
}

bool Ipv4AddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    for (int i = 0; i < 4; ++i) {
        if (watched != m_octets[i])
            continue;
        if ((key->key() == Qt::Key_Period || key->key() == Qt::Key_Space) && i < 3) {
            m_octets[i + 1]->setFocus();
            m_octets[i + 1]->selectAll();
            return true;
        }
        if (key->key() == Qt::Key_Backspace && i > 0 && m_octets[i]->text().isEmpty()) {
            m_octets[i - 1]->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

IpRange::IpRange(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ipRangeDialog"));
    setWindowTitle(QStringLiteral("IPアドレス範囲で情報取得"));
    m_start = new Ipv4AddressEdit(this);
    m_start->setObjectName(QStringLiteral("startAddress"));
    m_end = new Ipv4AddressEdit(this);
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
    m_start->setFocus();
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
