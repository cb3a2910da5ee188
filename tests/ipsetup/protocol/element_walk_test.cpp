/*
 * Drives WalkReplyElements over replies built by the fake print server's helpers. Each datagram is
 * first copied into a fixed receive buffer, so the walk sees a cut-off or zero-padded view. The
 * cases show that element order does not matter, that repeated masks run together, which types end
 * the walk, and how positions past the buffer read.
 */
#include "ipsetup/protocol/element_walk.h"

#include "tests/ipsetup/support/fake_print_server.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ipsetup {
namespace {

using namespace ipsetup::testing;

// Copies at most one buffer's worth and leaves the rest zero. A shorter datagram is therefore read
// as followed by type-0 bytes, and a longer one is cut off.
WalkResult WalkDatagram(const Datagram& datagram) {
    ReceiveBuffer buffer{};
    std::copy_n(datagram.begin(), std::min(datagram.size(), buffer.size()), buffer.begin());
    return WalkReplyElements(std::span<const std::uint8_t, kReceiveBufferSize>(buffer));
}

struct WalkCase {
    const char* name;
    Datagram datagram;
    WalkStatus status;
    std::string mask;
    std::string gateway;
    std::string mac;
};

const std::vector<std::uint8_t> ServerMac = Mac({0x00, 0x80, 0xA1, 0xB2, 0xC3, 0xD4});

Datagram WithFirstByte(Datagram datagram, std::uint8_t first) {
    datagram[0] = first;
    return datagram;
}

// An Ended walk reports empty fields even when a mask came before the ending type. A missing
// closing 255 still ends the walk, because the zero padding reads as type 0. A first byte of 0
// makes the whole datagram Ignored.
TEST(WalkReplyElements, Cases) {
    const std::vector<WalkCase> cases = {
        {"mask gateway mac",
         Reply({Mask(255, 255, 255, 0), Gateway(192, 168, 1, 1), ServerMac, End}),
         WalkStatus::Normal, "255.255.255.0", "192.168.1.1", "0080A1B2C3D4"},
        {"mac gateway mask",
         Reply({ServerMac, Gateway(192, 168, 1, 1), Mask(255, 255, 255, 0), End}),
         WalkStatus::Normal, "255.255.255.0", "192.168.1.1", "0080A1B2C3D4"},
        {"type 3 skipped by its length",
         Reply({Mask(255, 0, 0, 0), {3, 5, 9, 9, 9, 9, 9}, Gateway(10, 0, 0, 1), End}),
         WalkStatus::Normal, "255.0.0.0", "10.0.0.1", ""},
        {"no mask", Reply({Gateway(10, 0, 0, 1), End}), WalkStatus::Normal, "", "10.0.0.1", ""},
        {"only the end", Reply({End}), WalkStatus::Normal, "", "", ""},
        {"mac in lower-case bytes", Reply({Mac({0xab, 0xcd, 0xef, 0x01, 0x02, 0x03}), End}),
         WalkStatus::Normal, "", "", "ABCDEF010203"},
        {"two masks run together", Reply({Mask(1, 2, 3, 4), Mask(5, 6, 7, 8), End}),
         WalkStatus::Normal, "1.2.3.4.5.6.7.8", "", ""},
        // Four bytes are read whatever the length says; the walk moves by the length.
        {"short mask length", Reply({{1, 2, 255, 255}, {3, 0}, End}), WalkStatus::Normal,
         "255.255.3.0", "", ""},
        {"type 16 ends", Reply({ServerMac, {16, 1, 1}, End}), WalkStatus::Ended, "", "", ""},
        {"type 0 ends", Reply({Mask(255, 0, 0, 0), {0, 0}, End}), WalkStatus::Ended, "", "", ""},
        {"type 14 ends", Reply({{14, 0}, End}), WalkStatus::Ended, "", "", ""},
        {"type 254 ends", Reply({{254, 0}, End}), WalkStatus::Ended, "", "", ""},
        {"no closing 255", Reply({ServerMac}), WalkStatus::Ended, "", "", ""},
        {"first byte 0", WithFirstByte(Reply({ServerMac, End}), 0), WalkStatus::Ignored, "", "",
         ""},
        {"nothing after the header", Bytes("KVTB2C3D4J"), WalkStatus::Ended, "", "", ""},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WalkResult result = WalkDatagram(c.datagram);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.mask, c.mask);
        EXPECT_EQ(result.gateway, c.gateway);
        EXPECT_EQ(result.mac, c.mac);
    }
}

// The buffer holds 100 bytes, as the last case asserts. The header is 10 bytes, so 43 skip pairs
// bring the offset to 96.
TEST(WalkReplyElements, PositionsPastTheBufferReadAsZero) {
    // Skip elements up to offset 96, then a mask whose value runs past byte 99
    // and a closing 255 that no longer fits: the list runs off the buffer.
    Datagram datagram = Reply({});
    while (datagram.size() < 96)
        datagram.insert(datagram.end(), {3, 0});
    // The mask at 96 has value bytes 98 to 101; the last two lie past the buffer and read as zero.
    // The next type, at 102, also reads as zero and ends the walk.
    datagram.insert(datagram.end(), {1, 4, 7, 8, 9, 9, 0xFF});
    EXPECT_EQ(WalkDatagram(datagram).status, WalkStatus::Ended);

    // A closing 255 pushed to byte 100 is cut off, so the list has no end.
    datagram.resize(94);
    // The mask at 94 holds bytes 96 to 99, and its 255 lands on byte 100, which the copy drops.
    datagram.insert(datagram.end(), {1, 4, 7, 8, 9, 9});
    datagram.push_back(0xFF);
    EXPECT_EQ(WalkDatagram(datagram).status, WalkStatus::Ended);

    // The last element and the 255 fit exactly into the buffer.
    datagram.resize(90);
    // A skip element of length 1 at 90 moves the walk to 93. The mask fills 93 to 98, and the 255
    // sits on byte 99, the buffer's last.
    datagram.insert(datagram.end(), {3, 1, 0, 1, 4, 7, 8, 9, 9, 0xFF});
    ASSERT_EQ(datagram.size(), kReceiveBufferSize);
    const WalkResult fits = WalkDatagram(datagram);
    EXPECT_EQ(fits.status, WalkStatus::Normal);
    EXPECT_EQ(fits.mask, "7.8.9.9");
}

TEST(WalkReplyElements, LongLengthJumpsPastTheBuffer) {
    // Length 250 at offset 10 puts the next element at 262, past the buffer, where it reads as
    // type 0.
    const WalkResult result = WalkDatagram(Reply({{3, 250}, End}));
    EXPECT_EQ(result.status, WalkStatus::Ended);
}

} // namespace
} // namespace ipsetup
