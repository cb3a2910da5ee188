/*
 * Shows UTF-8 messages in the locale's character set through iconv, converting one character at a
 * time, and reads answers from standard input byte by byte with read(). TerminalConsole picks the
 * target character set once, at construction. WaitKey switches a terminal to non-canonical,
 * no-echo input for one byte and then restores it, while ReadChar and ReadWord consume input by
 * lines and by words.
 */
#include "zorp/console.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

namespace zorp {
namespace {

std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    // Continuation bytes and other invalid lead bytes count as one byte each, so each becomes one
    // failed conversion and one '?'.
    return 1;
}

bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

void PrintWithName(Console& console, std::string_view utf8Format, std::string_view name) {
    // Only the first "%s" is replaced and nothing else is interpreted, so a name holding "%" is
    // printed as it is.
    const std::size_t at = utf8Format.find("%s");
    if (at == std::string_view::npos) {
        console.Print(utf8Format);
        return;
    }
    console.Print(utf8Format.substr(0, at));
    console.PrintBytes(name);
    console.Print(utf8Format.substr(at + 2));
}

std::string ConvertFromUtf8(std::string_view utf8, const char* codeset) {
    iconv_t cd = iconv_open(codeset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter, the text goes out as UTF-8.
        return std::string(utf8);
    }
    std::string result;
    char buffer[256];
    std::size_t at = 0;
    while (at < utf8.size()) {
        // One character at a time, so that a character the target lacks costs only itself.
        const std::size_t length =
            std::min(Utf8SequenceLength(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
        char* in = const_cast<char*>(utf8.data() + at);
        std::size_t inLeft = length;
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            // Resets the converter after a failure, so the next character starts from the initial
            // state.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            result += '?';
        } else {
            result.append(buffer, sizeof buffer - outLeft);
        }
        at += length;
    }
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    // With no input, iconv writes any bytes that return a stateful encoding to its initial state.
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    result.append(buffer, sizeof buffer - outLeft);
    iconv_close(cd);
    return result;
}

TerminalConsole::TerminalConsole() {
    // Without setlocale, nl_langinfo reports the C locale's codeset rather than the user's.
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    // The C locale reports plain ASCII; Japanese text then goes out as UTF-8.
    if (codeset != nullptr && std::strcmp(codeset, "UTF-8") != 0 &&
        std::strcmp(codeset, "ANSI_X3.4-1968") != 0 && std::strcmp(codeset, "ASCII") != 0) {
        m_codeset = codeset;
    }
}

TerminalConsole::~TerminalConsole() {
    std::fflush(stdout);
}

void TerminalConsole::Print(std::string_view utf8) {
    if (m_codeset.empty()) {
        PrintBytes(utf8);
    } else {
        PrintBytes(ConvertFromUtf8(utf8, m_codeset.c_str()));
    }
}

void TerminalConsole::PrintBytes(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

int TerminalConsole::NextByte() {
    // Flushes so that a prompt is visible before the read blocks.
    std::fflush(stdout);
    unsigned char c = 0;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 1) {
            return c;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return -1;
    }
}

void TerminalConsole::WaitKey() {
    termios saved{};
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // read() returns as soon as one byte is there, with no timeout.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        NextByte();
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        return;
    }
    NextByte();
}

int TerminalConsole::ReadChar() {
    const int first = NextByte();
    // The rest of the line is drained so the next answer starts on a new line; an empty line
    // returns '\n' itself.
    for (int c = first; c != -1 && c != '\n';) {
        c = NextByte();
    }
    return first;
}

std::string TerminalConsole::ReadWord() {
    int c = NextByte();
    while (c != -1 && IsBlank(c)) {
        c = NextByte();
    }
    std::string word;
    while (c != -1 && !IsBlank(c)) {
        // Characters past the limit are still consumed, just not kept.
        if (word.size() < kMaxWordLength) {
            word += static_cast<char>(c);
        }
        c = NextByte();
    }
    return word;
}

} // namespace zorp
