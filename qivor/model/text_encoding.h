#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qivor {

// Conversions between the CP932 (Shift-JIS) bytes the model stores and UTF-8.
// Bytes that cannot be converted become "?" and the rest is converted; these
// functions never fail and never abort.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);
// The same from an iconv character set ("BIG5", "SHIFT_JIS", "UTF-8", ...).
std::string CharsetToUtf8(std::string_view text, const char* charset);

// Converts UTF-8 to CP932 and gives true only when every character has a CP932
// form; cp932 is then the whole text (on false its content is unspecified).
bool Utf8ToCp932Exact(std::string_view utf8, std::string& cp932);

// The length of the valid UTF-8 character at the start of text (no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0 when there is none.
std::size_t Utf8CharLength(std::string_view text);

// The byte ranges of CP932's double-byte characters: a lead byte (0x81 to 0x9F,
// 0xE0 to 0xFC) followed by a trail byte (0x40 to 0xFC except 0x7F).
constexpr bool IsCp932LeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr bool IsCp932TrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// Whether every byte of the text belongs to a CP932 character.
bool IsCp932Text(std::string_view text);

// Looks at a text piece by piece: is it valid UTF-8 throughout (no overlong
// forms, no surrogates, nothing past U+10FFFF, no character cut off at the end)
// with at least one byte outside ASCII?
class Utf8Scan {
  public:
    void Feed(std::string_view bytes);
    bool Invalid() const { return !m_valid; }
    bool IsUtf8Text() const { return m_valid && m_pending == 0 && m_nonAscii; }

  private:
    bool m_valid = true;
    bool m_nonAscii = false;
    int m_pending = 0; // continuation bytes still due
    unsigned char m_lower = 0x80;
    unsigned char m_upper = 0xBF; // range of the next continuation byte
};

// Converts a UTF-8 message to the character set of the user's locale
// (nl_langinfo(CODESET) after setlocale(LC_ALL, "")). A UTF-8 or C/POSIX locale
// gets UTF-8 unchanged.
std::string Utf8ToConsole(std::string_view utf8);

// The same, for a named target character set (e.g. "SHIFT_JIS", "UTF-8").
std::string Utf8ToCharset(std::string_view utf8, const char* charset);

} // namespace qivor
