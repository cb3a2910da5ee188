/*
 * ByteLength measures text either as its file-system name bytes or as CP932 bytes. Each LimitBytes
 * overload keeps the last accepted text in a shared_ptr captured by its change handler. When a
 * change measures over maxBytes, the handler restores the accepted text and moves the cursor back.
 * The multi-line overload measures the text with CR LF line breaks, as it is stored.
 */
#include "qivor/ui/byte_limits.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "qivor/ui/qt_text.h"

namespace qivor::ui {

namespace {

// Large enough never to refuse on length: only representability is asked.
constexpr std::size_t kUnlimited = static_cast<std::size_t>(1) << 30;

} // namespace

std::ptrdiff_t ByteLength(const QString& text, ByteForm form) {
    if (form == ByteForm::FileName)
        return QFile::encodeName(text).size();
    // With a practically unlimited length, fit fails only on characters that have no CP932 form.
    const Cp932Conversion conversion = QStringToCp932(text, kUnlimited);
    if (conversion.fit != Cp932Fit::Fits)
        return -1;
    // Unrepresentable text gives -1, which never exceeds maxBytes, so LimitBytes lets it through
    // while typing.
    return static_cast<std::ptrdiff_t>(conversion.bytes.size());
}

QString WithCrLf(const QString& text) {
    // Removing every CR first keeps existing CR LF pairs from doubling: "a\r\nb" becomes "a\nb"
    // and then "a\r\nb", never "a\r\r\nb".
    QString plain = WithoutCr(text);
    plain.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return plain;
}

QString WithoutCr(const QString& text) {
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    return plain;
}

void LimitBytes(QLineEdit* edit, std::size_t maxBytes, ByteForm form) {
    // The shared_ptr lets every call of the lambda update one accepted text, which starts as the
    // field's text at connect time.
    auto accepted = std::make_shared<QString>(edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [edit, maxBytes, form, accepted](const QString& text) {
                         if (ByteLength(text, form) > static_cast<std::ptrdiff_t>(maxBytes)) {
                             const int cursor = edit->cursorPosition();
                             // The excess is the number of characters the edit added. With "abc"
                             // accepted and "xy" pasted at position 1, the text is "axybc" with
                             // the cursor at 3, the excess is 2, and the cursor returns to 1.
                             const int excess = static_cast<int>(text.size() - accepted->size());
                             // setText emits textChanged again, and that inner call accepts the
                             // restored text because it fits.
                             edit->setText(*accepted);
                             edit->setCursorPosition(std::max(0, cursor - excess));
                             return;
                         }
                         *accepted = text;
                     });
}

void LimitBytes(QPlainTextEdit* edit, std::size_t maxBytes) {
    auto accepted = std::make_shared<QString>(edit->toPlainText());
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxBytes, accepted] {
        const QString text = edit->toPlainText();
        // Each line break counts as two bytes here.
        if (ByteLength(WithCrLf(text), ByteForm::Cp932) > static_cast<std::ptrdiff_t>(maxBytes)) {
            const int cursor = edit->textCursor().position();
            const int excess = static_cast<int>(text.size() - accepted->size());
            // The blocker keeps setPlainText from re-entering this lambda.
            const QSignalBlocker block(edit);
            edit->setPlainText(*accepted);
            QTextCursor restored = edit->textCursor();
            restored.setPosition(
                std::clamp(cursor - excess, 0, static_cast<int>(accepted->size())));
            edit->setTextCursor(restored);
            return;
        }
        *accepted = text;
    });
}

} // namespace qivor::ui
