#include "qivor/acquisition/range_scan.h"

#include <deque>

#include <gtest/gtest.h>

#include "tests/qivor/acquisition/run_fixture.h"

namespace qivor::testing {
namespace {

using namespace std::chrono_literals;

uint32_t Address(const char* text) {
    return ParseDottedAddress(text).value();
}

std::vector<std::string> Addresses(const PrinterList& list) {
    std::vector<std::string> out;
    ForEachLiveRecord(
        list, [&](int, const PrinterRecord& r) { out.emplace_back(FieldText(r.IPAddress)); });
    return out;
}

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

TEST(RangeScan, KeepsAnsweringPrintersAndDropsTheRest) {
    RunFixture f;
    f.client.AddPrinter("127.0.2.1", "KORVELT KP-1");
    f.client.AddPrinter("127.0.2.3", "Orvane LX-220"); // refused by the filter
    f.client.AddPrinter("127.0.2.4", "VOS LX-21");
    f.Add("127.0.9.9", "mine");    // outside the range: not queried
    f.Add("127.0.2.2", "private"); // known, silent: stays
    f.client.AddPrinter("127.0.2.5", "KORVELT KP-5");
    f.Add("127.0.2.5", "private"); // known, answering, own community
    RangeScanState state;

    auto outcome = ScanRange(f.ctx, state, Address("127.0.2.1"), Address("127.0.2.6"));

    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(Addresses(*f.list), (std::vector<std::string>{"127.0.9.9", "127.0.2.2", "127.0.2.5",
                                                            "127.0.2.1", "127.0.2.4"}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.list->PrinterTable[i].ID, i + 1);
        EXPECT_EQ(f.list->PrinterTable[i].Tentative, 0);
    }
    EXPECT_EQ(f.list->PrinterTable[5].ID, kEndMarkId);
    EXPECT_EQ(f.list->PrinterCount, 5);
    EXPECT_EQ(f.Model(1), "No Response");
    EXPECT_EQ(FieldText(f.list->PrinterTable[2].Community), "private");
    EXPECT_EQ(f.client.CountFor("127.0.9.9"), 0);
    for (const auto& request : f.client.Requests()) {
        if (request.Agent == "127.0.2.5") {
            EXPECT_EQ(request.Community, "private");
        }
    }
    EXPECT_FALSE(f.run.RangeScanActive);
    EXPECT_EQ(state.LastRangeStart, Address("127.0.2.1"));
    EXPECT_EQ(state.LastRangeEnd, Address("127.0.2.6"));
}

TEST(RangeScan, RefusedRangeChangesNothing) {
    RunFixture f;
    f.Add("10.0.0.1");
    RangeScanState state{Address("10.0.0.1"), Address("10.0.0.2")};
    EXPECT_FALSE(ScanRange(f.ctx, state, Address("10.0.0.1"), Address("10.0.0.255")));
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].text, kRangeEdgeMessage);
    EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(state.LastRangeEnd, Address("10.0.0.2"));
    EXPECT_EQ(f.list->PrinterCount, 1);
    EXPECT_EQ(f.client.TotalCount(), 0);
}

TEST(RangeScan, CancelAfterTheFirstBatchKeepsThatBatchsAnswers) {
    RunFixture f;
    for (int i = 1; i <= 25; ++i) {
        std::string address = "127.0.3." + std::to_string(i);
        if (i % 2 == 1) {
            f.client.AddPrinter(address, "KORVELT KP-" + std::to_string(i));
        } else {
            f.client.SetOutcome(address, ".1.3.6.1.2.1.25.3.2.1.3.1", SnmpOutcome::NoResponse);
        }
        f.client.SetDelay(address, 2ms);
    }
    f.dialog.pressCancel = [](const AcquisitionRunState& run, int showing) {
        return showing == 0 && run.DoneCount >= 1;
    };
    f.dialog.answers = {true};
    f.HoldUntilCancel(5, 10, "127.0.3.");
    RangeScanState state;

    ASSERT_TRUE(ScanRange(f.ctx, state, Address("127.0.3.1"), Address("127.0.3.25")));

    EXPECT_EQ(f.run.DoneCount, 10);
    EXPECT_EQ(Addresses(*f.list), (std::vector<std::string>{"127.0.3.1", "127.0.3.3", "127.0.3.5",
                                                            "127.0.3.7", "127.0.3.9"}));
    EXPECT_EQ(f.list->PrinterTable[4].ID, 5);
}

TEST(RangeScan, NothingAnsweringAddsNothing) {
    RunFixture f;
    f.Add("127.0.4.2");
    RangeScanState state;
    ASSERT_TRUE(ScanRange(f.ctx, state, Address("127.0.4.1"), Address("127.0.4.3")));
    EXPECT_EQ(Addresses(*f.list), std::vector<std::string>{"127.0.4.2"});
    EXPECT_EQ(f.Model(0), "No Response");
    EXPECT_EQ(f.list->PrinterCount, 1);
}

TEST(RangeCommand, OffersTheLastRangeAndAsksAgainWhileRefused) {
    RunFixture f;
    RangeScanState state;
    std::vector<std::pair<uint32_t, uint32_t>> offered;
    std::deque<std::optional<std::pair<uint32_t, uint32_t>>> entries = {
        std::pair{Address("127.0.5.9"), Address("127.0.5.1")}, // reversed: refused
        std::pair{Address("127.0.5.1"), Address("127.0.5.2")},
        std::nullopt, // the second command is cancelled
    };
    auto ask = [&](uint32_t start, uint32_t end) {
        offered.emplace_back(start, end);
        auto entry = entries.front();
        entries.pop_front();
        return entry;
    };

    EXPECT_TRUE(AcquireRange(f.ctx, state, ask).has_value());
    EXPECT_FALSE(AcquireRange(f.ctx, state, ask).has_value());

    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], std::pair(0u, 0u));
    EXPECT_EQ(offered[1], std::pair(Address("127.0.5.9"), Address("127.0.5.1"))); // as entered
    EXPECT_EQ(offered[2], std::pair(Address("127.0.5.1"), Address("127.0.5.2")));
    EXPECT_EQ(f.ui.Texts(), std::vector<std::string>{std::string(kRangeOrderMessage)});
    EXPECT_EQ(state.LastRangeStart, Address("127.0.5.1"));
}

} // namespace
} // namespace qivor::testing
