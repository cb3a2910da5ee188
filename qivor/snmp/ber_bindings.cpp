/*
 * Locates the binding values of a version 1 or 2c SNMP message by walking its BER layout without
 * decoding any value. Each step reads one tag-length-value element with ReadElement. For a
 * constructed element, the walk restarts at its contents with end narrowed to that element's last
 * octet, so no read leaves the enclosing element. The values found point into message.
 */
#include "qivor/snmp/ber_bindings.h"

namespace qivor {

namespace {

// Reads one tag-length-value element at pos within [pos, end); single-octet tags
// and definite lengths only, as SNMP uses them.
bool ReadElement(const std::uint8_t* data, std::size_t& pos, std::size_t end, EncodedValue& out) {
    // Two octets are the least an element takes: the tag and the first length octet.
    if (pos + 2 > end)
        return false;
    out.Tag = data[pos++];
    // All five low bits set mark a multi-octet tag, which is not read.
    if ((out.Tag & 0x1F) == 0x1F)
        return false;
    std::size_t length = data[pos++];
    // Long form: 0x82 0x01 0x00 gives two length octets and length 256; 0x80, the indefinite form,
    // fails with zero octets.
    if (length & 0x80) {
        const std::size_t octets = length & 0x7F;
        if (octets == 0 || octets > 4 || pos + octets > end)
            return false;
        length = 0;
        for (std::size_t i = 0; i < octets; ++i)
            length = (length << 8) | data[pos++];
    }
    // Compared against the room left rather than pos + length, so a huge length cannot wrap
    // around.
    if (length > end - pos)
        return false;
    out.Contents = data + pos;
    out.Length = length;
    pos += length;
    return true;
}

// Reads one element and checks its tag.
bool Expect(const std::uint8_t* data, std::size_t& pos, std::size_t end, std::uint8_t tag,
            EncodedValue& out) {
    return ReadElement(data, pos, end, out) && out.Tag == tag;
}

std::size_t Offset(const std::uint8_t* base, const EncodedValue& element) {
    return static_cast<std::size_t>(element.Contents - base);
}

} // namespace

bool FindBindingValues(const std::uint8_t* message, std::size_t length,
                       std::vector<EncodedValue>& values) {
    values.clear();
    std::size_t pos = 0;
    EncodedValue whole, version, community, pdu, field, list;
    if (!Expect(message, pos, length, 0x30, whole))
        return false;
    std::size_t end = Offset(message, whole) + whole.Length;
    // Expect left pos past the whole message; the walk restarts at its contents.
    pos = Offset(message, whole);
    // A version byte above 1 rejects a version 3 message; the PDU is accepted with any
    // context-specific constructed tag, 0xA0 to 0xBF.
    if (!Expect(message, pos, end, 0x02, version) || version.Length != 1 ||
        version.Contents[0] > 1 || !Expect(message, pos, end, 0x04, community) ||
        !ReadElement(message, pos, end, pdu) || (pdu.Tag & 0xE0) != 0xA0)
        return false;
    pos = Offset(message, pdu);
    end = pos + pdu.Length;
    // Skips the request ID, error status and error index, each an INTEGER.
    for (int i = 0; i < 3; ++i)
        if (!Expect(message, pos, end, 0x02, field))
            return false;
    if (!Expect(message, pos, end, 0x30, list))
        return false;
    pos = Offset(message, list);
    end = pos + list.Length;
    while (pos < end) {
        EncodedValue binding, name, value;
        if (!Expect(message, pos, end, 0x30, binding))
            break;
        std::size_t inner = Offset(message, binding);
        const std::size_t innerEnd = inner + binding.Length;
        if (!Expect(message, inner, innerEnd, 0x06, name) ||
            !ReadElement(message, inner, innerEnd, value))
            break;
        values.push_back(value);
    }
    // When the walk stopped short of the list's end, for instance at an element that is no
    // SEQUENCE, values are emptied and the result is false.
    if (pos != end) {
        values.clear();
        return false;
    }
    return true;
}

} // namespace qivor
