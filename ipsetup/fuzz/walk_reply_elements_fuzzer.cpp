// Any datagram of up to 2000 bytes, cut to the receive buffer as the socket
// cuts it, through the element walk. The buffer sits alone on the heap with
// exactly its own size, so a read past it is caught.
#include "ipsetup/protocol/element_walk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ipsetup;
    if (size > 2000)
        return 0;
    auto buffer = std::make_unique<std::uint8_t[]>(kReceiveBufferSize);
    std::memcpy(buffer.get(), data, std::min(size, kReceiveBufferSize));
    const WalkResult result = WalkReplyElements(
        std::span<const std::uint8_t, kReceiveBufferSize>(buffer.get(), kReceiveBufferSize));

    if (result.status != WalkStatus::Normal &&
        (!result.mask.empty() || !result.gateway.empty() || !result.mac.empty()))
        std::abort();
    if (!result.mask.empty() && result.mask.back() == '.')
        std::abort();
    if (result.mac.size() % 12 != 0)
        std::abort();
    return 0;
}
