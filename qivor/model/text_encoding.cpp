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

std::string Utf8ToCp932(std::string_view utf8) {
    return Convert(utf8, "CP932", "UTF-8");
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

} // namespace qivor
