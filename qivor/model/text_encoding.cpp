#include "qivor/model/text_encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>

namespace qivor {

namespace {

// Converts with iconv; an invalid or unconvertible input byte becomes "?" and
// the conversion goes on behind it. Falls back to the bytes unchanged when the
// conversion itself is not available.
std::string Convert(std::string_view input, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    const bool fromUtf8 = std::strcmp(from, "UTF-8") == 0;
    const bool fromBig5 = std::strcmp(from, "BIG5") == 0;
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(input);

    std::string output;
    output.reserve(input.size() * 2 + 8);
    char buffer[1024];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    bool flushing = false;
    while (true) {
        char* out = buffer;
        std::size_t outLeft = sizeof(buffer);
        std::size_t rc = flushing ? iconv(cd, nullptr, nullptr, &out, &outLeft)
                                  : iconv(cd, &in, &inLeft, &out, &outLeft);
        int error = errno;
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        if (rc != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            flushing = true; // all input taken: emit any closing shift sequence
            continue;
        }
        if (error == E2BIG)
            continue;
        if (error == EILSEQ || error == EINVAL) {
            // A bad, unmappable or truncated sequence: replace it and go on. In
            // UTF-8 the whole sequence goes, so one character gives one "?".
            output.push_back('?');
            std::size_t skip = 1;
            if (fromUtf8) {
                while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80)
                    ++skip;
            } else if (fromBig5 && inLeft > 1 && static_cast<unsigned char>(in[0]) >= 0x81) {
                // A double-byte character without a form: both of its bytes go.
                const auto trail = static_cast<unsigned char>(in[1]);
                if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE))
                    skip = 2;
            }
            in += skip;
            inLeft -= skip;
            if (inLeft == 0)
                flushing = true;
            continue;
        }
        break;
    }
    iconv_close(cd);
    return output;
}

bool IsUtf8Charset(const char* charset) {
    return charset == nullptr || *charset == '\0' || std::strcmp(charset, "UTF-8") == 0 ||
           std::strcmp(charset, "utf8") == 0 || std::strcmp(charset, "ANSI_X3.4-1968") == 0;
}

} // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    return Convert(cp932, "UTF-8", "CP932");
}

std::string CharsetToUtf8(std::string_view text, const char* charset) {
    return Convert(text, "UTF-8", charset);
}

std::string Utf8ToCp932(std::string_view utf8) {
    return Convert(utf8, "CP932", "UTF-8");
}

bool Utf8ToCp932Exact(std::string_view utf8, std::string& cp932) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // A CP932 character never takes more bytes than its UTF-8 form.
    cp932.assign(utf8.size() + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* out = cp932.data();
    std::size_t outLeft = cp932.size();
    bool converted = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                     iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    cp932.resize(cp932.size() - outLeft);
    return converted && inLeft == 0;
}

bool IsCp932Text(std::string_view text) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    bool valid = true;
    char buffer[1024];
    while (valid && inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
            valid = errno == E2BIG;
    }
    iconv_close(cd);
    return valid;
}

void Utf8Scan::Feed(std::string_view bytes) {
    for (char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (!m_valid)
            return;
        if (m_pending > 0) {
            if (c < m_lower || c > m_upper) {
                m_valid = false;
                return;
            }
            m_lower = 0x80;
            m_upper = 0xBF;
            --m_pending;
            continue;
        }
        if (c < 0x80)
            continue;
        m_nonAscii = true;
        // The first byte fixes the length and, for the edge cases, the range of
        // the byte after it (RFC 3629).
        if (c >= 0xC2 && c <= 0xDF) {
            m_pending = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            m_pending = 2;
            m_lower = c == 0xE0 ? 0xA0 : 0x80;
            m_upper = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            m_pending = 3;
            m_lower = c == 0xF0 ? 0x90 : 0x80;
            m_upper = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            m_valid = false;
        }
    }
}

std::string Utf8ToCharset(std::string_view utf8, const char* charset) {
    if (IsUtf8Charset(charset))
        return std::string(utf8);
    return Convert(utf8, charset, "UTF-8");
}

std::string Utf8ToConsole(std::string_view utf8) {
    // The locale is looked at once; nl_langinfo's text is copied because a later
    // setlocale may overwrite it.
    static const std::string charset = [] {
        std::setlocale(LC_ALL, "");
        const char* name = nl_langinfo(CODESET);
        return std::string(name ? name : "");
    }();
    return Utf8ToCharset(utf8, charset.c_str());
}

std::size_t Utf8CharLength(std::string_view text) {
    if (text.empty())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lower = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        upper = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < lower || byte(1) > upper)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace qivor
