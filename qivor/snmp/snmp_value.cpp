/*
 * Renders an SNMP value's BER contents as text inside a fixed 1024-byte buffer. TextBuilder owns
 * the fill state: each helper appends small pieces and stops at the first one that no longer fits,
 * while scalar types replace the whole text with a single formatted number. RenderSnmpValue
 * chooses the helper by tag, and unknown tags render as "Invalid type(N)".
 */
#include "qivor/snmp/snmp_value.h"

#include <cstdio>
#include <cstring>

#include "qivor/model/text_encoding.h"

namespace qivor {

namespace {

// Builds the result text piece by piece; a piece that does not fit whole ends
// the text there, so no rendered octet or group is ever split.
class TextBuilder {
  public:
    explicit TextBuilder(char (&text)[kSnmpResultSize]) : m_text(text) { m_text[0] = '\0'; }

    // Once one piece has failed to fit, every later Append fails too, even a shorter one. This
    // keeps the cut after the last whole piece.
    bool Append(const char* piece) {
        if (m_full)
            return false;
        const std::size_t length = std::strlen(piece);
        // At most kSnmpResultSize - 1 characters leave room for the NUL; for example, with 1020
        // characters written, "<0x1F>" (6) would make 1026 and is refused.
        if (m_length + length > kSnmpResultSize - 1) {
            m_full = true;
            return false;
        }
        // Copies the piece's own NUL as well, so the buffer is terminated after every successful
        // append.
        std::memcpy(m_text + m_length, piece, length + 1);
        m_length += length;
        return true;
    }

    // Starts over from an empty, not-full buffer, so a scalar or "Invalid" result never keeps
    // pieces appended earlier.
    void Replace(const char* whole) {
        m_length = 0;
        m_full = false;
        m_text[0] = '\0';
        Append(whole);
    }

  private:
    char (&m_text)[kSnmpResultSize];
    std::size_t m_length = 0;
    bool m_full = false;
};

// Big-endian accumulation in which only the low 64 bits survive; for example, {0x01, 0x00} gives
// 256.
std::uint64_t UnsignedValue(const std::uint8_t* bytes, std::size_t length) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

std::int32_t SignedValue(const std::uint8_t* bytes, std::size_t length) {
    // Sign extension comes from the top bit of the first octet, and the result keeps the low 32
    // bits; for example, {0xFF} gives -1, {0x00, 0x80} gives 128 and {0xFF, 0x7F} gives -129.
    std::uint64_t value = (length > 0 && (bytes[0] & 0x80)) ? ~std::uint64_t{0} : 0;
    for (std::size_t i = 0; i < length; ++i)
        value = (value << 8) | bytes[i];
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

void AppendHexOctets(TextBuilder& text, const std::uint8_t* bytes, std::size_t length) {
    // Eight bytes hold the six characters of "<0xAB>" and the NUL.
    char piece[8];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(piece, sizeof piece, "<0x%02X>", bytes[i]);
        if (!text.Append(piece))
            return;
    }
}

// A double-byte character goes in whole or not at all, so a cut text never ends
// with half of one.
void AppendOctetString(TextBuilder& text, const std::uint8_t* bytes, std::size_t length) {
    // At most 1024 octets are looked at; the 1023-character buffer fills before that, so the cap
    // only bounds the loop.
    const std::size_t shown = length < 1024 ? length : 1024;
    char piece[8];
    for (std::size_t i = 0; i < shown; ++i) {
        // Control characters below 0x20 become visible hex groups, while every other octet that
        // does not start a pair is copied as it is.
        if (bytes[i] < 0x20) {
            std::snprintf(piece, sizeof piece, "<0x%02X>", bytes[i]);
        } else if (IsCp932LeadByte(bytes[i]) && i + 1 < length && IsCp932TrailByte(bytes[i + 1])) {
            piece[0] = static_cast<char>(bytes[i]);
            piece[1] = static_cast<char>(bytes[++i]);
            piece[2] = '\0';
        } else {
            piece[0] = static_cast<char>(bytes[i]);
            piece[1] = '\0';
        }
        if (!text.Append(piece))
            return;
    }
}

void AppendObjectIdentifier(TextBuilder& text, const std::uint8_t* bytes, std::size_t length) {
    char piece[16];
    bool first = true;
    std::size_t i = 0;
    while (i < length) {
        // Base-128 sub-identifier; one that runs off the end ends with the data.
        std::uint32_t value = 0;
        while (i < length) {
            const std::uint8_t octet = bytes[i++];
            // Seven bits per octet with the high bit meaning "more follows"; for example, 0x81
            // 0x00 gives 128.
            value = (value << 7) | (octet & 0x7F);
            if ((octet & 0x80) == 0)
                break;
        }
        if (first) {
            // The first encoded sub-identifier carries the first two.
            const std::uint32_t top = value < 40 ? 0 : (value < 80 ? 1 : 2);
            std::snprintf(piece, sizeof piece, "%u", top);
            // The first two sub-identifiers are separate pieces, so a nearly full buffer may end
            // after the "0", "1" or "2" alone.
            if (!text.Append(piece))
                return;
            std::snprintf(piece, sizeof piece, ".%u", value - top * 40);
            first = false;
        } else {
            std::snprintf(piece, sizeof piece, ".%u", value);
        }
        if (!text.Append(piece))
            return;
    }
}

void AppendIpAddress(TextBuilder& text, const std::uint8_t* bytes, std::size_t length) {
    // Any length other than four octets replaces the whole text with "Invalid" instead of printing
    // a partial address.
    if (length != 4) {
        text.Replace("Invalid");
        return;
    }
    char piece[32];
    std::snprintf(piece, sizeof piece, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    text.Append(piece);
}

} // namespace

void RenderSnmpValue(std::uint8_t tag, const std::uint8_t* bytes, std::size_t length,
                     char (&result)[kSnmpResultSize]) {
    TextBuilder text(result);
    // Every scalar text, including "Invalid type(255)", fits in 32 bytes, so snprintf never cuts
    // these.
    char whole[32];
    switch (tag) {
    case 0x02: // INTEGER
        std::snprintf(whole, sizeof whole, "%d", SignedValue(bytes, length));
        text.Replace(whole);
        break;
    case 0x03: // BITS
    case 0x30: // SEQUENCE
    case 0x44: // Opaque
        AppendHexOctets(text, bytes, length);
        break;
    case 0x04: // OCTET STRING
        AppendOctetString(text, bytes, length);
        break;
    case 0x06: // OBJECT IDENTIFIER
        AppendObjectIdentifier(text, bytes, length);
        break;
    case 0x40: // IpAddress
        AppendIpAddress(text, bytes, length);
        break;
    case 0x41: // Counter32
    case 0x42: // Gauge32
    case 0x43: // TimeTicks
    case 0x47: // UInteger32
        std::snprintf(whole, sizeof whole, "%u",
                      static_cast<std::uint32_t>(UnsignedValue(bytes, length)));
        text.Replace(whole);
        break;
    case 0x46: // Counter64: the low half only
        // Always eight upper-case hex digits, for example 0x0000000100000002 gives "00000002".
        std::snprintf(whole, sizeof whole, "%08X",
                      static_cast<std::uint32_t>(UnsignedValue(bytes, length)));
        text.Replace(whole);
        break;
    default:
        // For example, tag 5 gives "Invalid type(5)"; the exception tags 0x80 to 0x82 also land
        // here.
        std::snprintf(whole, sizeof whole, "Invalid type(%d)", tag);
        text.Replace(whole);
        break;
    }
}

} // namespace qivor
