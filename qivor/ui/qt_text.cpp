#include "qivor/ui/qt_text.h"

#include <cerrno>
#include <iconv.h>

namespace qivor::ui {

namespace {

// An iconv descriptor for one conversion, closed on every way out.
class Converter {
  public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return m_cd; }

  private:
    iconv_t m_cd;
};

} // namespace

QString Cp932ToQString(std::string_view cp932) {
    QString result;
    if (cp932.empty())
        return result;
    // One descriptor per thread, reset before each use: opening one costs more
    // than converting a field.
    thread_local Converter converter("UTF-8", "CP932");
    iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
    if (!converter.Valid()) {
        // No CP932 tables at all: ASCII still reads, everything else is marked.
        for (unsigned char c : cp932)
            result += c < 0x80 ? QChar(c) : QChar(QChar::ReplacementCharacter);
        return result;
    }
    std::string utf8;
    char buffer[4096];
    char* in = const_cast<char*>(cp932.data());
    size_t inLeft = cp932.size();
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t done = iconv(converter.Handle(), &in, &inLeft, &out, &outLeft);
        utf8.append(buffer, static_cast<size_t>(out - buffer));
        if (done != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ or a lead byte cut off at the end: mark this one byte and go on
        // with the next, so that an ASCII byte after a bad lead byte still shows.
        utf8 += "\xEF\xBF\xBD";
        ++in;
        --inLeft;
        iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Cp932Conversion QStringToCp932(const QString& text, std::size_t maxBytes) {
    Cp932Conversion result;
    thread_local Converter converter("CP932", "UTF-8");
    std::string bytes;
    char buffer[4096];
    // One character at a time, so that the one without a CP932 form can be named.
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QString character = text.mid(i, length);
        i += length;
        QByteArray utf8 = character.toUtf8();
        bool ok = converter.Valid() && !character.contains(QChar::ReplacementCharacter) &&
                  !(length == 1 && character[0].isSurrogate());
        if (ok) {
            char* in = utf8.data();
            size_t inLeft = static_cast<size_t>(utf8.size());
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            ok = iconv(converter.Handle(), &in, &inLeft, &out, &outLeft) !=
                     static_cast<size_t>(-1) &&
                 inLeft == 0;
            if (ok)
                bytes.append(buffer, static_cast<size_t>(out - buffer));
            iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
        }
        if (!ok) {
            result.fit = Cp932Fit::NotRepresentable;
            result.offending = character;
            return result;
        }
    }
    if (bytes.size() > maxBytes) {
        result.fit = Cp932Fit::TooLong;
        result.size = bytes.size();
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

QString Cp932RefusalMessage(const QString& fieldLabel, const Cp932Conversion& conversion,
                            std::size_t maxBytes) {
    switch (conversion.fit) {
    case Cp932Fit::NotRepresentable:
        return QStringLiteral("%1に Shift-JIS で保存できない文字「%2」があります。")
            .arg(fieldLabel, conversion.offending);
    case Cp932Fit::TooLong:
        return QStringLiteral("%1が長すぎます（%2 バイト、最大 %3 バイト）。")
            .arg(fieldLabel)
            .arg(conversion.size)
            .arg(maxBytes);
    case Cp932Fit::Fits:
        break;
    }
    return QString();
}

} // namespace qivor::ui
