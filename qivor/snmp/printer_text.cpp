/*
 * Converts a text a printer sent in a named character set into CP932 for a field of fixed
 * capacity. Shift_JIS, UTF-8 and Big5 pass through UTF-8, with control octets shown as "<0xHH>"
 * groups. Any other set keeps the query's octet-string rendering. The result is cut so that no
 * double-byte character or group is split.
 */
#include "qivor/snmp/printer_text.h"

#include <cstdio>

#include "qivor/model/text_encoding.h"
#include "qivor/snmp/snmp_value.h"

namespace qivor {

namespace {

const char* IconvName(int32_t charset) {
    switch (charset) {
    case kCharsetShiftJis:
        return "CP932";
    case kCharsetUtf8:
        return "UTF-8";
    case kCharsetBig5:
        return "BIG5";
    default:
        return nullptr;
    }
}

// Shift-JIS lead-byte ranges; a lead byte at the very end of the text counts as one byte.
bool IsLead(unsigned char octet) {
    return (octet >= 0x81 && octet <= 0x9F) || (octet >= 0xE0 && octet <= 0xFC);
}

// The pieces of a CP932 text that may not be parted: a double-byte character and
// a "<0xHH>" group.
std::size_t PieceLength(const std::string& text, std::size_t at) {
    if (IsLead(static_cast<unsigned char>(text[at])) && at + 1 < text.size())
        return 2;
    // A group is six bytes; requiring '>' at at+5 keeps a literal "<0x" that is no complete group
    // as single bytes.
    if (text.compare(at, 3, "<0x") == 0 && at + 5 < text.size() && text[at + 5] == '>')
        return 6;
    return 1;
}

std::string CutToCapacity(const std::string& text, std::size_t capacity) {
    if (capacity == 0)
        return {};
    std::size_t length = 0;
    while (length < text.size()) {
        const std::size_t piece = PieceLength(text, length);
        // One byte is kept free for a terminating NUL: with capacity 4 and a double-byte character
        // at offset 2, 2 + 2 > 3 stops at length 2.
        if (length + piece > capacity - 1)
            break;
        length += piece;
    }
    return text.substr(0, length);
}

} // namespace

std::string PrinterTextToCp932(const std::uint8_t* bytes, std::size_t length, int32_t charset,
                               std::size_t capacity) {
    while (length > 0 && bytes[length - 1] == 0)
        --length;
    const char* name = IconvName(charset);
    if (name == nullptr) {
        char rendered[kSnmpResultSize];
        RenderSnmpValue(0x04, bytes, length, rendered);
        return CutToCapacity(rendered, capacity);
    }
    const std::string utf8 =
        CharsetToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length), name);
    std::string shown;
    for (char c : utf8) {
        const auto octet = static_cast<unsigned char>(c);
        if (octet < 0x20 || octet == 0x7F) {
            char group[8];
            std::snprintf(group, sizeof group, "<0x%02X>", octet);
            shown += group;
        } else {
            shown += c;
        }
    }
    return CutToCapacity(Utf8ToCp932(shown), capacity);
}

} // namespace qivor
