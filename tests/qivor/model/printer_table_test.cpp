/*
 * Checks the fixed-size printer table: checking and normalising addresses, parsing dotted
 * addresses, field widths, reset, the walk over live records, appending up to the end mark,
 * compacting, and renumbering IDs. PrinterTableTest fills each new PrinterList with 0x5A bytes
 * before ResetList, so any field that reset leaves untouched shows up as stale data. LiveIds
 * collects the IDs that ForEachLiveRecord visits, in order.
 */
#include "qivor/model/printer_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qivor/model/fixed_text.h"

namespace qivor {
namespace {

struct AddressCase {
    const char* input;
    bool valid;
    // The buffer's contents after the call: the normalised form when the address is valid, and the
    // input unchanged when it is rejected.
    const char* result; // the text afterwards
};

TEST(CheckIpAddressTest, AcceptsAndNormalisesOrRejectsUnchanged) {
    const AddressCase cases[] = {
        {"192.168.001.010", true, "192.168.1.10"},
        {"192.168.1.255", false, "192.168.1.255"},
        {"192.168.1.0", true, "192.168.1.0"},
        {"0.0.0.0", false, "0.0.0.0"},
        {"0.0.0.1", true, "0.0.0.1"},
        {"255.255.255.254", true, "255.255.255.254"},
        {"256.1.1.1", false, "256.1.1.1"},
        {"1.256.1.1", false, "1.256.1.1"},
        {"1.1.256.1", false, "1.1.256.1"},
        {"1..2.3", true, "1.0.2.3"},
        {"1.2.3.", true, "1.2.3.0"},
        {"...1", true, "0.0.0.1"},
        {"...", false, "..."},
        {"1.2.3", false, "1.2.3"},
        {"1.2.3.4.5", false, "1.2.3.4.5"},
        {"1.2.3.4 ", false, "1.2.3.4 "},
        {" 1.2.3.4", false, " 1.2.3.4"},
        {"1.2.3.1000", false, "1.2.3.1000"},
        {"1000.2.3.4", false, "1000.2.3.4"},
        {"0001.2.3.4", false, "0001.2.3.4"},
        {"000.000.000.001", true, "0.0.0.1"},
        {"", false, ""},
        {"a.b.c.d", false, "a.b.c.d"},
        {"1.2.3.4a", false, "1.2.3.4a"},
        {"-1.2.3.4", false, "-1.2.3.4"},
    };
    for (const AddressCase& c : cases) {
        // 20 bytes, the width of PrinterRecord::IPAddress, zero-filled so the copied input always
        // ends in a NUL.
        char text[20] = {};
        std::strcpy(text, c.input);
        EXPECT_EQ(CheckIpAddress(text), c.valid) << c.input;
        EXPECT_STREQ(text, c.result) << c.input;
    }
}

TEST(CheckIpAddressTest, RefusesRatherThanOverrunASmallBuffer) {
    char small[6] = "1..."; // would grow to "1.0.0.0"
    EXPECT_FALSE(CheckIpAddress(small, sizeof(small)));
    EXPECT_STREQ(small, "1...");
}

class PrinterTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        list = std::make_unique<PrinterList>();
        std::memset(list.get(), 0x5A, sizeof(PrinterList)); // stale contents everywhere
        ResetList(*list);
    }

    PrinterRecord Printer(int32_t id, const char* address) {
        PrinterRecord r{};
        r.ID = id;
        CopyText(r.IPAddress, address);
        return r;
    }

    std::vector<int32_t> LiveIds() {
        std::vector<int32_t> ids;
        ForEachLiveRecord(*list, [&ids](int, const PrinterRecord& r) { ids.push_back(r.ID); });
        return ids;
    }

    std::unique_ptr<PrinterList> list;
};

TEST_F(PrinterTableTest, LayoutHasTheFixedWidths) {
    EXPECT_EQ(sizeof(PrinterRecord::IPAddress), 20u);
    EXPECT_EQ(sizeof(PrinterRecord::Community), 256u);
    EXPECT_EQ(sizeof(PrinterRecord::AlertText), 128u);
    EXPECT_EQ(sizeof(PrinterRecord::ErrorState), 1u);
    EXPECT_EQ(sizeof(PrinterList::CurrentFile), 260u);
    EXPECT_LT(offsetof(PrinterRecord, SysDescr), offsetof(PrinterRecord, DeviceStatus));
    EXPECT_LT(offsetof(PrinterRecord, ErrorState), offsetof(PrinterRecord, AlertText));
}

TEST_F(PrinterTableTest, ClearLeavesAnEmptyListWithZeroedRecords) {
    // After reset, slot 0 holds the end mark and the other slots are zeroed over the 0x5A fill.
    // Slot 1023 having ID 0 shows the reset reaches the last slot.
    EXPECT_EQ(list->PrinterTable[0].ID, kEndMarkId);
    EXPECT_EQ(EndIndex(*list), 0);
    EXPECT_TRUE(LiveIds().empty());
    EXPECT_EQ(list->PrinterTable[1023].ID, 0);
    EXPECT_EQ(list->PrinterTable[500].Comment[0], '\0');
    EXPECT_EQ(list->PrinterCount, 0);
    EXPECT_FALSE(list->ListModified);
    EXPECT_STREQ(list->CurrentFile, "");
}

TEST_F(PrinterTableTest, WalkSkipsDeadSlotsAndIgnoresRecordsBehindTheEndMark) {
    AppendRecord(*list, Printer(1, "10.0.0.1"));
    AppendRecord(*list, Printer(0, "10.0.0.2"));
    AppendRecord(*list, Printer(3, "10.0.0.3"));
    // The walk, the count and the lookup by ID all stop at the end mark, so ID 99 in slot 4 is
    // never found. ID 0 marks a dead slot, which is why looking up ID 0 gives nullptr.
    list->PrinterTable[4].ID = 99; // behind the end mark at index 3
    EXPECT_EQ(LiveIds(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(CountLiveRecords(*list), 2);
    EXPECT_EQ(FindRecordIndexById(*list, 3), 2);
    EXPECT_EQ(FindRecordIndexById(*list, 99), -1);
    EXPECT_EQ(FindRecordById(*list, 0), nullptr);
    EXPECT_EQ(FindRecordById(*list, 1), &list->PrinterTable[0]);
}

TEST_F(PrinterTableTest, AppendStopsWhenTheEndMarkReachesTheLastSlot) {
    // kMaxPrinters appends take slots 0 to 1022 and move the end mark to 1023. The next append has
    // no free slot and returns -1.
    for (int i = 0; i < kMaxPrinters; ++i)
        ASSERT_EQ(AppendRecord(*list, Printer(i + 1, "1.1.1.1")), i);
    EXPECT_EQ(EndIndex(*list), 1023);
    EXPECT_EQ(AppendRecord(*list, Printer(1024, "1.1.1.1")), -1);
    EXPECT_EQ(list->PrinterTable[1023].ID, kEndMarkId);
    EXPECT_EQ(CountLiveRecords(*list), 1023);
}

TEST_F(PrinterTableTest, CompactKeepsOrderAndRenumberGivesOneToN) {
    const int32_t ids[] = {5, 0, 2, 0, 9};
    for (int32_t id : ids)
        AppendRecord(*list, Printer(id, ("10.0.0." + std::to_string(id + 1)).c_str()));
    EXPECT_EQ(CompactTable(*list), 3);
    EXPECT_EQ(LiveIds(), (std::vector<int32_t>{5, 2, 9}));
    EXPECT_EQ(EndIndex(*list), 3);
    EXPECT_STREQ(list->PrinterTable[1].IPAddress, "10.0.0.3");

    EXPECT_EQ(RenumberIds(*list), 3);
    EXPECT_EQ(LiveIds(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_STREQ(list->PrinterTable[2].IPAddress, "10.0.0.10");
}

TEST_F(PrinterTableTest, CompactOfAFullTableOfDeadSlotsLeavesAnEmptyList) {
    // Every slot that can hold a record is dead, so compacting leaves the end mark back in slot 0.
    for (int i = 0; i < kMaxPrinters; ++i)
        AppendRecord(*list, Printer(0, ""));
    EXPECT_EQ(CompactTable(*list), 0);
    EXPECT_EQ(list->PrinterTable[0].ID, kEndMarkId);
}

TEST(DottedAddress, TakesFourDecimalNumbersUpTo255) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"192.168.1.10", 0xC0A8010Au},
        {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"127.000.0.01", 0x7F000001u},
        {"256.1.1.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..2.3", std::nullopt},
        {"1.2.3.", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"1.2.3.0004", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"1.2.3.1000", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDottedAddress(c.text), c.value) << c.text;
    }
}

} // namespace
} // namespace qivor
