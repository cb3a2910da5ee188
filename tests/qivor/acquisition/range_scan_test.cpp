/*
 * Tests the range scan's table work. CheckRange refuses empty, edge and reversed ranges.
 * ExpandRange appends candidates across networks, skips host parts 0 and 255, flags known
 * addresses instead of duplicating them, gives candidates the requested community, and stops with
 * a warning when the table is full. No test sends a request.
 */
#include "qivor/acquisition/range_scan.h"

#include <deque>

#include <gtest/gtest.h>

#include "tests/qivor/acquisition/run_fixture.h"

namespace qivor::testing {
namespace {

using namespace std::chrono_literals;

// std::optional::value throws if the text does not parse, so a mistyped case address fails loudly.
uint32_t Address(const char* text) {
    return ParseDottedAddress(text).value();
}

// Collects the addresses of live records in table order.
std::vector<std::string> Addresses(const PrinterList& list) {
    std::vector<std::string> out;
    ForEachLiveRecord(
        list, [&](int, const PrinterRecord& r) { out.emplace_back(FieldText(r.IPAddress)); });
    return out;
}

// A zero address at either end counts as empty. An endpoint ending in 0 or 255 is an edge. A start
// after the end is an order error, also across networks. A single address and a range crossing
// into the next /24 are both accepted.
TEST(RangeCheck, RefusesEmptyEdgeAndReversedRanges) {
    struct Case {
        const char* start;
        const char* end;
        std::optional<std::string_view> message;
    } cases[] = {
        {"0.0.0.0", "192.168.1.5", kRangeEmptyMessage},
        {"192.168.1.5", "0.0.0.0", kRangeEmptyMessage},
        {"192.168.1.0", "192.168.1.5", kRangeEdgeMessage},
        {"192.168.1.1", "192.168.1.255", kRangeEdgeMessage},
        {"192.168.1.9", "192.168.1.8", kRangeOrderMessage},
        {"10.0.0.1", "9.255.255.254", kRangeOrderMessage},
        {"192.168.1.1", "192.168.1.1", std::nullopt},
        {"192.168.1.250", "192.168.2.5", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckRange(Address(c.start), Address(c.end)), c.message)
            << c.start << " " << c.end;
    }
}

// .250 to .254 and then 2.1 to 2.5 make ten records. New candidates are tentative, flagged for
// querying and use "public", and the end mark lands at index 10.
TEST(RangeExpansion, CrossesIntoTheNextNetworkSkippingZeroAnd255) {
    RunFixture f;
    ExpandRange(*f.list, f.ui, Address("192.168.1.250"), Address("192.168.2.5"));
    EXPECT_EQ(Addresses(*f.list), (std::vector<std::string>{
                                      "192.168.1.250", "192.168.1.251", "192.168.1.252",
                                      "192.168.1.253", "192.168.1.254", "192.168.2.1",
                                      "192.168.2.2", "192.168.2.3", "192.168.2.4", "192.168.2.5"}));
    EXPECT_EQ(f.list->PrinterCount, 10);
    const PrinterRecord& first = f.list->PrinterTable[0];
    EXPECT_EQ(first.ID, 1);
    EXPECT_EQ(first.Tentative, 1);
    EXPECT_EQ(first.QueryFlag, 1);
    EXPECT_EQ(FieldText(first.Community), "public");
    EXPECT_EQ(f.list->PrinterTable[10].ID, kEndMarkId);
    EXPECT_TRUE(f.ui.messages.empty());
    EXPECT_EQ(f.client.TotalCount(), 0);
}

TEST(RangeExpansion, KnownAddressesAreFlaggedNotDuplicated) {
    RunFixture f;
    f.Add("10.0.0.2", "secret");
    f.Add("10.0.0.9");
    f.list->PrinterTable[1].QueryFlag = 1;
    f.list->PrinterTable[1].Tentative = 1;
    ExpandRange(*f.list, f.ui, Address("10.0.0.1"), Address("10.0.0.3"));
    EXPECT_EQ(Addresses(*f.list),
              (std::vector<std::string>{"10.0.0.2", "10.0.0.9", "10.0.0.1", "10.0.0.3"}));
    EXPECT_EQ(f.list->PrinterTable[0].QueryFlag, 1);
    EXPECT_EQ(FieldText(f.list->PrinterTable[0].Community), "secret");
    EXPECT_EQ(f.list->PrinterTable[1].QueryFlag, 0); // outside the range
    EXPECT_EQ(f.list->PrinterTable[1].Tentative, 0);
    EXPECT_EQ(f.list->PrinterTable[2].ID, 3); // its index + 1
}

TEST(RangeExpansion, CandidatesGetTheCommunityGivenKnownAddressesKeepTheirs) {
    RunFixture f;
    f.Add("10.0.0.2", "secret");
    ExpandRange(*f.list, f.ui, Address("10.0.0.1"), Address("10.0.0.3"), "v3:office");
    EXPECT_EQ(FieldText(f.list->PrinterTable[0].Community), "secret");
    EXPECT_EQ(FieldText(f.list->PrinterTable[1].Community), "v3:office");
    EXPECT_EQ(FieldText(f.list->PrinterTable[2].Community), "v3:office");

    // 255 characters are accepted and 256 are too long. An empty community, or a "v2c:" or "v3:"
    // prefix with nothing after it, is refused.
    EXPECT_EQ(CheckCandidateCommunity("public"), std::nullopt);
    EXPECT_EQ(CheckCandidateCommunity("v2c:private"), std::nullopt);
    EXPECT_EQ(CheckCandidateCommunity(std::string(255, 'c')), std::nullopt);
    EXPECT_EQ(CheckCandidateCommunity(""), kRangeCommunityMessage);
    EXPECT_EQ(CheckCandidateCommunity(std::string(256, 'c')), kRangeCommunityLongMessage);
    EXPECT_EQ(CheckCandidateCommunity("v2c:"), kRangeV2cMessage);
    EXPECT_EQ(CheckCandidateCommunity("v3:"), kRangeV3Message);
}

// 1020 records leave room for three more, because index 1023 holds the end mark. So .1 to .3 are
// added, .4 and .5 are dropped, and one warning is shown.
TEST(RangeExpansion, StopsWhenTheTableIsFull) {
    RunFixture f;
    for (int i = 0; i < 1020; ++i) {
        f.Add("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
    }
    ExpandRange(*f.list, f.ui, Address("172.16.0.1"), Address("172.16.0.5"));
    EXPECT_EQ(f.list->PrinterCount, 1023);
    EXPECT_EQ(FieldText(f.list->PrinterTable[1022].IPAddress), "172.16.0.3");
    EXPECT_EQ(f.list->PrinterTable[1023].ID, kEndMarkId);
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].text, "件数が上限を超えています。範囲内で処理します。");
    EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Warning);
}

} // namespace
} // namespace qivor::testing
