#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <QString>

#include "qivor/model/fixed_text.h"

namespace qivor::ui {

// The one crossing between the CP932 (Shift-JIS) bytes the model stores and the
// QString the widgets show. Everything in qivor/ui converts through here.

// Text for display. A byte that is not valid CP932 (or a lead byte without its
// trail byte) shows as U+FFFD, one per offending byte; the rest is unchanged.
QString Cp932ToQString(std::string_view cp932);

template <std::size_t N> QString FieldToQString(const char (&field)[N]) {
    return Cp932ToQString(FieldText(field));
}

enum class Cp932Fit {
    Fits,
    NotRepresentable, // a character has no CP932 form (an emoji, most of Unicode)
    TooLong,          // the CP932 form is longer than the byte limit
};

struct Cp932Conversion {
    Cp932Fit fit = Cp932Fit::Fits;
    std::string bytes;    // the whole CP932 form when fit is Fits, else empty
    QString offending;    // NotRepresentable: the first character that has no form
    std::size_t size = 0; // TooLong: bytes the whole text would need
};

// CP932 bytes of text, at most maxBytes of them (the terminating NUL not
// counted). Never cuts: a text that cannot be stored whole is reported.
Cp932Conversion QStringToCp932(const QString& text, std::size_t maxBytes);

// The message a dialog shows when a field's text was refused, naming the field.
QString Cp932RefusalMessage(const QString& fieldLabel, const Cp932Conversion& conversion,
                            std::size_t maxBytes);

} // namespace qivor::ui
