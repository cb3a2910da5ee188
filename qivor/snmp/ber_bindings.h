#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qivor {

// The encoded value of one binding as it stands in a message.
struct EncodedValue {
    std::uint8_t Tag = 0;
    const std::uint8_t* Contents = nullptr;
    std::size_t Length = 0;
};

// Finds the values of the bindings of a community-based SNMP message (version,
// community, PDU with request ID, error status, error index and bindings), in
// order, without decoding them. SNMP libraries narrow an integer to the width of
// its type while decoding; the octets found here tell how wide the agent really
// sent it. False for anything that is not such a message (a version 3 message
// among others), with values left empty.
bool FindBindingValues(const std::uint8_t* message, std::size_t length,
                       std::vector<EncodedValue>& values);

} // namespace qivor
