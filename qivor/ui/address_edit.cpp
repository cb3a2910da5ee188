/*
 * Four QLineEdit octets share one OctetValidator, and the widget watches them with its event
 * filter. The filter sends key presses to HandleKey and context menus to ShowContextMenu, and it
 * clears m_enteredByDigits on a mouse press. A user edit runs OnTextEdited, which moves on after a
 * third digit and records the new octet in m_enteredByDigits, so that HandleKey can swallow the
 * dot that may follow. Address and SetAddress convert between the fields and a 32-bit value.
 * PasteAddress serves both the paste key and the menu's Paste.
 */
#include "qivor/ui/address_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QValidator>

namespace qivor::ui {

namespace {

// One octet: up to three digits (leading zeros allowed: "010" is the octet 10)
// with a value of at most 255. Anything else is refused as typed.
class OctetValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // Returning Invalid rather than Intermediate drops the keystroke itself: with "25" typed, a
    // "6" would make "256" and is lost. An empty octet stays Acceptable, so it can be cleared.
    State validate(QString& input, int&) const override {
        if (input.size() > 3)
            return Invalid;
        for (QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        return input.isEmpty() || input.toInt() <= 255 ? Acceptable : Invalid;
    }
};

// Pasted parts go through the same rules as typing, so "" passes as a blank octet while "1a" or
// "300" fail. The copy is needed because validate takes a non-const reference.
bool IsOctetText(const QString& text) {
    int position = 0;
    QString copy = text;
    return OctetValidator().validate(copy, position) == QValidator::Acceptable;
}

} // namespace

AddressEdit::AddressEdit(ZeroShows zeroShows, QWidget* parent)
    : QWidget(parent), m_zeroShows(zeroShows) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // One validator, owned by the widget, serves all four octets.
    auto* validator = new OctetValidator(this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        auto* octet = new QLineEdit(this);
        octet->setObjectName(QStringLiteral("octet%1").arg(i));
        octet->setValidator(validator);
        octet->setMaxLength(3);
        octet->setAlignment(Qt::AlignCenter);
        octet->setFixedWidth(octet->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        // Tab enters the field at its first octet and leaves it from any octet.
        if (i > 0)
            octet->setFocusPolicy(Qt::ClickFocus);
        // The filter sees key, menu and mouse events before the line edit does.
        octet->installEventFilter(this);
        // textEdited fires only for user edits, not for setText, so SetAddress and PasteAddress
        // never trigger the move to the next octet.
        connect(octet, &QLineEdit::textEdited, this, [this, i] { OnTextEdited(i); });
        m_octets[static_cast<std::size_t>(i)] = octet;
        layout->addWidget(octet);
    }
    layout->addStretch();
    // Focusing the widget focuses octet0.
    setFocusProxy(m_octets[0]);
}

uint32_t AddressEdit::Address() const {
    uint32_t address = 0;
    for (QLineEdit* octet : m_octets) {
        // The validator lets nothing but 0..255 or blank through; blank is 0.
        const uint32_t value = octet->text().isEmpty() ? 0 : octet->text().toUInt();
        address = (address << 8) | (value & 0xFF);
    }
    return address;
}

void AddressEdit::SetAddress(uint32_t address) {
    const bool blank = address == 0 && m_zeroShows == ZeroShows::Blank;
    for (int i = 0; i < 4; ++i) {
        const uint32_t value = (address >> (8 * (3 - i))) & 0xFF;
        Octet(i)->setText(blank ? QString() : QString::number(value));
    }
    // An address set from code is not a three-digit entry, so a following dot must not be
    // swallowed.
    m_enteredByDigits = -1;
}

bool AddressEdit::PasteAddress(const QString& text) {
    // Text such as " 10.0..1 " splits into "10", "0", "" and "1", and the blank part becomes 0.
    // Three or five parts are refused.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    // Every part is checked before any octet is written, so a failure leaves all four as they
    // were.
    for (const QString& part : parts)
        if (!IsOctetText(part))
            return false;
    for (int i = 0; i < 4; ++i)
        Octet(i)->setText(parts[i]);
    MoveTo(3, static_cast<int>(Octet(3)->text().size()));
    return true;
}

int AddressEdit::IndexOf(QObject* watched) const {
    for (int i = 0; i < 4; ++i)
        if (watched == m_octets[static_cast<std::size_t>(i)])
            return i;
    return -1;
}

// Focus into an octet with the cursor at a position, or with the whole octet
// selected when cursor is -1 (so that typing replaces it).
void AddressEdit::MoveTo(int index, int cursor) {
    QLineEdit* octet = Octet(index);
    octet->setFocus(Qt::OtherFocusReason);
    if (cursor < 0)
        octet->selectAll();
    else
        octet->setCursorPosition(cursor);
}

void AddressEdit::OnTextEdited(int index) {
    QLineEdit* octet = Octet(index);
    // The cursor moves on only when the third digit lands at the end of the octet; editing inside
    // a full octet stays put. The last octet never moves on.
    if (index < 3 && octet->text().size() == 3 && octet->cursorPosition() == 3) {
        MoveTo(index + 1, -1);
        m_enteredByDigits = index + 1;
    }
}

bool AddressEdit::HandleKey(int index, QKeyEvent* key) {
    QLineEdit* octet = Octet(index);
    // The flag is read and then cleared, so any key after the move ends the chance to swallow a
    // dot.
    const bool justEntered = m_enteredByDigits == index;
    m_enteredByDigits = -1;
    // With a selection the cursor counts as neither at the start nor at the end, so Left, Right
    // and Backspace work on the selection inside the octet.
    const bool atStart = octet->cursorPosition() == 0 && !octet->hasSelectedText();
    const bool atEnd = octet->cursorPosition() == octet->text().size() && !octet->hasSelectedText();

    if (key->matches(QKeySequence::Paste)) {
        const QString text = QApplication::clipboard()->text();
        if (text.contains(QLatin1Char('.')) && !PasteAddress(text))
            QApplication::beep();
        // Text with a dot is consumed whether or not it pasted. Returning false for plain digits
        // lets the line edit paste them through the validator.
        return text.contains(QLatin1Char('.')); // plain digits go in as typed
    }
    if (key->text() == QStringLiteral(".")) {
        // The dot that ends an octet the user filled with three digits: the cursor
        // already moved on by itself.
        if (!justEntered && index < 3)
            MoveTo(index + 1, -1);
        // The dot is consumed in every case, including in the last octet where it does nothing.
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        // Requiring no modifiers leaves Shift+Left selection and Ctrl+Backspace to the octet
        // itself.
        if (atStart && index > 0 && key->modifiers() == Qt::NoModifier) {
            // The cursor lands at the end of the previous octet, and Backspace here moves without
            // deleting anything.
            MoveTo(index - 1, static_cast<int>(Octet(index - 1)->text().size()));
            return true;
        }
        break;
    case Qt::Key_Right:
        if (atEnd && index < 3 && key->modifiers() == Qt::NoModifier) {
            MoveTo(index + 1, 0);
            return true;
        }
        break;
    case Qt::Key_Backtab:
        // Leaves the whole field backwards, from whichever octet.
        if (index > 0) {
            Octet(0)->setFocus(Qt::OtherFocusReason);
            // Octet 0 is the one octet in the tab chain, so replaying the key there moves focus to
            // whatever precedes the field.
            QApplication::sendEvent(Octet(0), key);
            return true;
        }
        break;
    default:
        break;
    }
    // False lets the octet handle the key normally.
    return false;
}

void AddressEdit::ShowContextMenu(int index, const QPoint& globalPosition) {
    // The octet's own menu, with Paste taking a whole dotted address.
    QLineEdit* octet = Octet(index);
    QMenu* menu = octet->createStandardContextMenu();
    // The menu pops up without blocking, so it deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // When no action has this name, the menu keeps its standard Paste.
    if (auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        // Dropping the built-in connection makes the action run only the handler below.
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, [this, octet] {
            const QString text = QApplication::clipboard()->text();
            if (!text.contains(QLatin1Char('.')))
                octet->paste();
            else if (!PasteAddress(text))
                QApplication::beep();
        });
    }
    menu->popup(globalPosition);
}

bool AddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    // Events of objects other than the octets pass through unchanged.
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress)
        return HandleKey(index, static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::ContextMenu) {
        ShowContextMenu(index, static_cast<QContextMenuEvent*>(event)->globalPos());
        // Returning true keeps the octet from showing its own menu as well.
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress)
        m_enteredByDigits = -1;
    return QWidget::eventFilter(watched, event);
}

} // namespace qivor::ui
