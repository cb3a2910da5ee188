/*
 * Walks the type-length-value element list after a reply's ten-byte header, collecting mask and
 * gateway as dotted decimals and the MAC as hex. ReplyReader turns every read past the buffer into
 * 0, so the walk needs no bounds checks, and a list without its 255 runs into a 0 type and ends.
 */
#include "ipsetup/protocol/element_walk.h"

#include <cstdio>

namespace ipsetup {

namespace {

class ReplyReader {
  public:
    explicit ReplyReader(std::span<const std::uint8_t, kReceiveBufferSize> buffer)
        : m_buffer(buffer) {}

    std::uint8_t At(std::size_t position) const {
        return position < m_buffer.size() ? m_buffer[position] : 0;
    }

  private:
    std::span<const std::uint8_t, kReceiveBufferSize> m_buffer;
};

// Appends "a.b.c.d." - the trailing dot is cut once the walk has ended normally.
void AppendDecimalBytes(std::string& text, const ReplyReader& reader, std::size_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        text += std::to_string(reader.At(value + i));
        text += '.';
    }
}

void AppendHexBytes(std::string& text, const ReplyReader& reader, std::size_t value) {
    for (std::size_t i = 0; i < 6; ++i) {
        char digits[3];
        // Three bytes hold two uppercase digits and the terminator; 0x0A gives "0A", and six bytes
        // give 12 characters.
        std::snprintf(digits, sizeof digits, "%02X", reader.At(value + i));
        text += digits;
    }
}

void CutTrailingDot(std::string& text) {
    if (!text.empty() && text.back() == '.')
        text.pop_back();
}

bool EndsExchange(std::uint8_t type) {
    // Type 255 is tested before this, so it never counts as ending; a reply carrying the restart
    // type 16 ends the exchange.
    return type == 0 || type >= 14;
}

} // namespace

WalkResult WalkReplyElements(std::span<const std::uint8_t, kReceiveBufferSize> buffer) {
    const ReplyReader reader(buffer);
    WalkResult result;
    if (reader.At(0) == 0)
        return result;

    std::size_t offset = kHeaderSize;
    for (;;) {
        const std::uint8_t type = reader.At(offset);
        if (type == kElementListEnd)
            break;
        if (EndsExchange(type))
            return WalkResult{WalkStatus::Ended, {}, {}, {}};
        const std::size_t value = offset + 2;
        // Values are read as 4 or 6 bytes whatever the length byte says, and a repeated element
        // adds to its text.
        if (type == kElementMask)
            AppendDecimalBytes(result.mask, reader, value);
        else if (type == kElementGateway)
            AppendDecimalBytes(result.gateway, reader, value);
        else if (type == kElementMac)
            AppendHexBytes(result.mac, reader, value);
        // Every step moves on by at least two, so the walk reaches the zeros
        // past the buffer and ends there at the latest.
        offset = value + reader.At(offset + 1);
    }
    CutTrailingDot(result.mask);
    CutTrailingDot(result.gateway);
    result.status = WalkStatus::Normal;
    return result;
}

} // namespace ipsetup
