/*
 * Converts UTF-8 messages to the locale's character set through iconv in 256-byte output chunks,
 * turning each character that cannot be converted into one question mark.
 */
#include "ipsetup/window/console_text.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <string_view>

namespace ipsetup {

namespace {

bool IsUtf8OrAscii(std::string_view codeset) {
    // An empty codeset name is treated like UTF-8, so the text passes through unchanged.
    return codeset.empty() || codeset == "UTF-8" || codeset == "utf8" ||
           codeset == "ANSI_X3.4-1968" || codeset == "ASCII";
}

} // namespace

std::string ToConsoleText(const std::string& utf8) {
    const std::string codeset = nl_langinfo(CODESET);
    if (IsUtf8OrAscii(codeset))
        return utf8;
    iconv_t converter = iconv_open(codeset.c_str(), "UTF-8");
    // A set iconv cannot convert to leaves the text as UTF-8.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return utf8;

    std::string output;
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char chunk[256];
    while (inLeft > 0) {
        char* out = chunk;
        std::size_t outLeft = sizeof chunk;
        const std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
        output.append(chunk, static_cast<std::size_t>(out - chunk));
        // E2BIG only means the chunk filled up; it has already been appended, so the loop carries
        // on.
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // A character the set cannot hold (or broken input): mark it and go on.
        output += '?';
        ++in;
        --inLeft;
        // Skips the continuation bytes (10xxxxxx), so a multi-byte character yields a single '?'.
        while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return output;
}

} // namespace ipsetup
