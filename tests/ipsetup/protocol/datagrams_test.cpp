/*
 * Checks the exact bytes of each request datagram. Each starts with a header of KVT, the last six
 * characters of the server's MAC text and a letter. Setting and restart requests then carry the
 * typed address text, followed by type-length-value elements closed by 0xFF.
 */
#include "ipsetup/protocol/datagrams.h"

#include "tests/ipsetup/support/fake_print_server.h"

#include <gtest/gtest.h>

namespace ipsetup {
namespace {

using testing::Bytes;

const AddressBytes Mask24{255, 255, 255, 0};
const AddressBytes Gateway1{192, 168, 1, 1};

TEST(Datagrams, SearchAndInformationRequestsAreTenCharacters) {
    EXPECT_EQ(BuildSearchRequest(), Bytes("KVT000000J"));
    EXPECT_EQ(BuildInformationRequest("0080A1B2C3D4"), Bytes("KVTB2C3D4J"));
}

TEST(Datagrams, SettingRequestCarriesTypedAddressAndElements) {
    Datagram expected = Bytes("KVTB2C3D4I192.168.1.20");
    expected.insert(expected.end(),
                    {0x01, 0x04, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0x04, 0xC0, 0xA8, 0x01, 0x01, 0xFF});
    const Datagram request = BuildSettingRequest("0080A1B2C3D4", "192.168.1.20", Mask24, Gateway1);
    EXPECT_EQ(request.size(), 35u);
    EXPECT_EQ(request, expected);
}

TEST(Datagrams, RestartRequestAddsTheRestartElementBeforeTheEnd) {
    Datagram expected = BuildSettingRequest("0080A1B2C3D4", "192.168.1.20", Mask24, Gateway1);
    expected.pop_back();
    expected.insert(expected.end(), {0x10, 0x01, 0x01, 0xFF});
    // Restart is the setting request with element 0x10, length 1, value 1 put before the closing
    // 0xFF, so 35 + 3 = 38 bytes.
    const Datagram request = BuildRestartRequest("0080A1B2C3D4", "192.168.1.20", Mask24, Gateway1);
    EXPECT_EQ(request.size(), 38u);
    EXPECT_EQ(request, expected);
}

TEST(Datagrams, NoServerChosenLeavesTheSuffixOut) {
    EXPECT_EQ(MacSuffix(""), "");
    EXPECT_EQ(BuildInformationRequest(""), Bytes("KVTJ"));
    const Datagram request = BuildSettingRequest("", "10.1.2.3", Mask24, Gateway1);
    // With no MAC the header shrinks to KVTI: 4 header bytes, 8 address characters and 13 element
    // bytes.
    EXPECT_EQ(request.size(), 4u + 8u + 13u);
    EXPECT_EQ(request[3], 'I');
}

} // namespace
} // namespace ipsetup
