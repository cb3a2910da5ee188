#pragma once

#include "ipsetup/protocol/datagrams.h"

#include <span>
#include <string>

namespace ipsetup {

enum class WalkStatus {
    Normal,  // the list ended with 255; the texts hold what it carried
    Ignored, // first byte 0: nothing taken, the exchange goes on
    Ended,   // an invalid type (or a list without its 255): the exchange ends, nothing used
};

struct WalkResult {
    WalkStatus status = WalkStatus::Ignored;
    std::string mask;
    std::string gateway;
    std::string mac;
};

// Reads the element list of one reply. The buffer is the whole zero-cleared
// receive buffer; a position at or past its end reads as 0.
WalkResult WalkReplyElements(std::span<const std::uint8_t, kReceiveBufferSize> buffer);

} // namespace ipsetup
