/*
 * Converts Shift-JIS (CP932) text to ISO-2022-JP. ConvertCharacter turns one character into bytes
 * and writes an escape sequence first whenever the character needs another mode than the current
 * one. Cp932ToJis runs it over a whole text, Cp932ToJisPieces runs it under a size limit per
 * piece, and EncodeHeaderText takes the whole conversion and wraps each non-ASCII run in a base64
 * encoded word. Every result ends in ASCII mode.
 */
#include "qivor/mail/jis_text.h"

#include "qivor/mail/base64.h"
#include "qivor/model/text_encoding.h"

#include <algorithm>

namespace qivor {

namespace {

enum class JisMode { Ascii, Kana, Kanji };

constexpr char kToAscii[] = "\x1B(B";
constexpr char kToKana[] = "\x1B(I";
constexpr char kToKanji[] = "\x1B$B";
constexpr std::size_t kEscapeLength = 3;

bool IsHalfWidthKana(unsigned char c) {
    return c >= 0xA1 && c <= 0xDF;
}

// Rows 1 to 94 only: leads 0xF0 to 0xFC (user-defined area) have no JIS X 0208 code.
unsigned Cp932CodeToJis(unsigned char lead, unsigned char trail) {
    // Leads from 0xE0 shifted down by 0x40 continue the range that ends at 0x9F; each lead covers
    // two JIS rows, trails from 0x9F giving the second. Example: 0x82A0 gives j1 0x23, then 0x24
    // with j2 0x22, so 0x2422.
    unsigned s1 = lead >= 0xE0 ? lead - 0x40 : lead;
    unsigned j1 = (s1 - 0x81) * 2 + 0x21;
    unsigned j2;
    if (trail >= 0x9F) {
        j1 += 1;
        j2 = trail - 0x9F + 0x21;
    } else {
        j2 = trail - 0x40 + 0x21;
        // 0x7F is no Shift-JIS trail byte, so trails from 0x80 step back by one to close the gap.
        if (trail >= 0x80)
            j2 -= 1;
    }
    return (j1 << 8) | j2;
}

// Converts the character at pos, switching mode first where needed; returns the
// position of the next character. Never reads at or past text.size().
std::size_t ConvertCharacter(std::string_view text, std::size_t pos, JisMode& mode,
                             std::string& out) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (IsHalfWidthKana(c)) {
        if (mode != JisMode::Kana) {
            out += kToKana;
            mode = JisMode::Kana;
        }
        // Half-width katakana become their 7-bit JIS X 0201 codes, 0xB1 giving 0x31.
        out.push_back(static_cast<char>(c - 0x80));
        return pos + 1;
    }
    if (IsCp932LeadByte(c)) {
        if (mode != JisMode::Kanji) {
            out += kToKanji;
            mode = JisMode::Kanji;
        }
        unsigned code = kJisSubstitute;
        std::size_t next = pos + 1;
        // A lead byte without a valid trail gives the substitute and consumes only itself, so the
        // following byte is converted as its own character; a valid pair with a lead above 0xEF
        // also gives the substitute but consumes both bytes.
        if (next < text.size() && IsCp932TrailByte(static_cast<unsigned char>(text[next]))) {
            if (c <= 0xEF)
                code = Cp932CodeToJis(c, static_cast<unsigned char>(text[next]));
            ++next;
        }
        out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
        return next;
    }
    if (mode != JisMode::Ascii) {
        out += kToAscii;
        mode = JisMode::Ascii;
    }
    out.push_back(static_cast<char>(c));
    return pos + 1;
}

void FinishInAscii(JisMode& mode, std::string& out) {
    if (mode != JisMode::Ascii) {
        out += kToAscii;
        mode = JisMode::Ascii;
    }
}

} // namespace

std::string Cp932ToJis(std::string_view cp932) {
    std::string out;
    out.reserve(cp932.size() + 8);
    JisMode mode = JisMode::Ascii;
    for (std::size_t pos = 0; pos < cp932.size();)
        pos = ConvertCharacter(cp932, pos, mode, out);
    FinishInAscii(mode, out);
    return out;
}

std::vector<std::string> Cp932ToJisPieces(std::string_view cp932, std::size_t maxLength) {
    // The smallest piece that always fits: a shift, one double-byte code and the shift back.
    if (maxLength < 2 * kEscapeLength + 2)
        maxLength = 2 * kEscapeLength + 2;
    std::vector<std::string> pieces;
    std::string piece;
    JisMode mode = JisMode::Ascii;
    for (std::size_t pos = 0; pos < cp932.size();) {
        std::string bytes;
        JisMode nextMode = mode;
        // The character is converted into its own buffer with a copy of the mode, so it can be
        // dropped when it does not fit; closing is the ESC ( B the piece would still need.
        const std::size_t next = ConvertCharacter(cp932, pos, nextMode, bytes);
        const std::size_t closing = nextMode == JisMode::Ascii ? 0 : kEscapeLength;
        if (!piece.empty() && piece.size() + bytes.size() + closing > maxLength) {
            FinishInAscii(mode, piece);
            pieces.push_back(std::move(piece));
            piece.clear();
            // The piece is closed in ASCII and the same character is tried again on an empty piece
            // with a fresh shift. With maxLength 8, a first kanji takes 3 + 2 bytes plus 3 to
            // close; a second would need 10, so it starts the next piece.
            continue;
        }
        piece += bytes;
        mode = nextMode;
        pos = next;
    }
    // An empty input still yields one empty piece, which keeps a blank body line.
    if (!piece.empty() || pieces.empty()) {
        FinishInAscii(mode, piece);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::string EncodeHeaderText(std::string_view cp932, std::size_t maxLength) {
    const std::string jis = Cp932ToJis(cp932);
    const std::string_view text(jis);
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t kana = text.find(kToKana, pos);
        const std::size_t kanji = text.find(kToKanji, pos);
        const std::size_t start = std::min(kana, kanji);
        const std::size_t plainEnd = start == std::string_view::npos ? text.size() : start;
        // out never exceeds maxLength at this point, so the room cannot wrap below zero.
        const std::size_t plainRoom = maxLength - out.size();
        // Plain ASCII that does not fit is cut at the limit, unlike an encoded word, which is left
        // out whole.
        if (plainEnd - pos > plainRoom) {
            out.append(text.substr(pos, plainRoom));
            return out;
        }
        out.append(text.substr(pos, plainEnd - pos));
        if (start == std::string_view::npos)
            break;

        // The run reaches to after the next ESC ( B, so one word may hold both kana and kanji; a
        // single kanji, 8 bytes with its escapes, gives 12 base64 characters and a 30-character
        // word.
        std::size_t end = text.find(kToAscii, start + kEscapeLength);
        end = end == std::string_view::npos ? text.size() : end + kEscapeLength;
        const std::string_view run = text.substr(start, end - start);
        std::string word = "=?ISO-2022-JP?B?";
        word += Base64Encode(reinterpret_cast<const unsigned char*>(run.data()), run.size());
        word += "?=";
        if (word.size() > maxLength - out.size())
            return out;
        out += word;
        pos = end;
    }
    return out;
}

} // namespace qivor
