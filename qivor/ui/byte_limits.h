#pragma once

#include <cstddef>
#include <string>

#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace qivor::ui {

// The settings keep texts in fields of a fixed number of bytes, so the edit
// fields refuse typing beyond that number of bytes (not characters): what the
// user sees in a field is always what is kept, never a text cut later.

enum class ByteForm {
    Cp932,    // texts of the settings file and the mail
    FileName, // paths: the file system's own bytes
};

// The bytes text takes in form; -1 when it has no CP932 form (it is refused at
// OK with a message that names the field, not while typing).
std::ptrdiff_t ByteLength(const QString& text, ByteForm form);

// Keeps the field within maxBytes: an edit that would go beyond is undone.
void LimitBytes(QLineEdit* edit, std::size_t maxBytes, ByteForm form);
// The same for a multi-line field, a line break counting as CR LF.
void LimitBytes(QPlainTextEdit* edit, std::size_t maxBytes);

// A multi-line field's text with CR LF line breaks, as the settings and the mail
// keep it, and back.
QString WithCrLf(const QString& text);
QString WithoutCr(const QString& text);

} // namespace qivor::ui
