/*
 * Tests the list view's helpers over a PrinterList: status text built from three status numbers,
 * the rows FillListRows takes from live records, cell text, SelectedID, and column sorting with
 * the marks in the column titles. Ids reads the order back through ForEachLiveRecord, which skips
 * slots whose ID is 0. The SortTest fixture starts each test with records 1, 2 and 3 and one
 * SortState. Each Click sorts through that state and then refills a RecordingWindow, so the order
 * of clicks matters: the direction alternates from click to click even when the column changes.
 */
#include "qivor/app/list_view.h"

#include <memory>

#include <gtest/gtest.h>

#include "tests/qivor/app/recording_window.h"

namespace qivor {
namespace {

using testing::FillTable;

// Gives the IDs in table order, not in row order, so it shows where the sort moved each record.
std::vector<int32_t> Ids(const PrinterList& list) {
    std::vector<int32_t> ids;
    ForEachLiveRecord(list, [&](int, const PrinterRecord& r) { ids.push_back(r.ID); });
    return ids;
}

TEST(ListView, StatusTextFromTheThreeNumbers) {
    struct Case {
        int32_t device, printer;
        uint8_t error;
        const char* plain;
        const char* debug;
    };
    // Device 0 gives an empty text whatever the other two numbers are. Error bit 0x40 wins over
    // 0x10, so 0x50 reads NoPaper. The debug form adds the error byte in hex with no leading
    // zeros: 0 prints as 0 and 0x40 as 40.
    const Case cases[] = {
        {0, 3, 0x40, "", ""},
        {2, 3, 0x40, "NoPaper", "NoPaper(2,3,40)"},
        {2, 3, 0x20, "Online", "Online(2,3,20)"}, // low toner alone counts for nothing
        {2, 3, 0x10, "NoToner", "NoToner(2,3,10)"},
        {2, 3, 0x50, "NoPaper", "NoPaper(2,3,50)"},
        {2, 4, 0x40, "Printing", "Printing(2,4,40)"},
        {2, 5, 0, "Warmup", "Warmup(2,5,0)"},
        {2, 6, 0, "", ""},
        {2, 3, 0, "Online", "Online(2,3,0)"},
        {2, 1, 3, "Offline", "Offline(2,1,3)"},
        {2, 1, 7, "Jammed", "Jammed(2,1,7)"},
        {2, 1, 8, "DoorOpen", "DoorOpen(2,1,8)"},
        {2, -7, 9, "Online", "Online(2,-7,9)"},
        // Far outside the usual values the text is not cut.
        {-2147483647 - 1, -2147483647 - 1, 0xFF, "NoPaper", "NoPaper(-2147483648,-2147483648,FF)"},
    };
    for (const Case& c : cases) {
        // Starts from a zeroed record, so only the three numbers under test can affect the text.
        PrinterRecord r{};
        r.DeviceStatus = c.device;
        r.PrinterStatus = c.printer;
        r.ErrorState = c.error;
        EXPECT_EQ(StatusText(r, false), c.plain) << c.debug;
        EXPECT_EQ(StatusText(r, true), c.debug);
    }
}

TEST(ListView, RowsInTableOrderWithoutDeadSlotsAndSelectedId) {
    auto list = std::make_unique<PrinterList>();
    FillTable(*list, {3, 0, 1, 0, 2});
    // FillTable leaves ID 0 in slots 1 and 3. FillListRows returns table indices 0, 2 and 4 and
    // recounts PrinterCount from 5 slots to 3 live ones.
    EXPECT_EQ(FillListRows(*list), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(list->PrinterCount, 3);
    EXPECT_EQ(CellText(list->PrinterTable[0], 0, false), "3");
    // Column 2 is the address that FillTable wrote as 10.0.0.<ID>.
    EXPECT_EQ(CellText(list->PrinterTable[0], 2, false), "10.0.0.3");

    ResetList(*list);
    EXPECT_TRUE(FillListRows(*list).empty());
    EXPECT_EQ(list->PrinterCount, 0);

    // Only leading decimal digits count: "5x" gives 5. An empty text, a leading space, a minus
    // sign or a letter gives 0.
    for (auto [text, id] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"17", 17}, {"5x", 5}, {"", 0}, {" 5", 0}, {"-3", 0}, {"x1", 0}})
        EXPECT_EQ(SelectedID(text), id) << text;
}

class SortTest : public ::testing::Test {
  protected:
    void SetUp() override { FillTable(*list, {1, 2, 3}); }

    void Click(int column) {
        SortByColumn(*list, sort, column);
        window.FillList();
    }
    std::string Mark(int column) const { return SortedColumnTitle(column, column, sort); }

    std::unique_ptr<PrinterList> list = std::make_unique<PrinterList>();
    SortState sort;
    // Declared after list, so *list is built before the window keeps its reference to it.
    testing::RecordingWindow window{*list};
};

TEST_F(SortTest, TwoClicksOnCommentThenTwoOnId) {
    std::snprintf(list->PrinterTable[0].Comment, 1024, "b");
    std::snprintf(list->PrinterTable[1].Comment, 1024,
                  "\x93\xFA"); // a Shift-JIS comment: high bytes
    std::snprintf(list->PrinterTable[2].Comment, 1024, "a");
    Click(1);
    // Bytes compare unsigned, so the Shift-JIS lead byte 0x93 sorts after "a" and "b": ascending
    // gives 3 ("a"), 1 ("b"), 2.
    EXPECT_EQ(Ids(*list), (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(Mark(1), "コメント△");
    EXPECT_TRUE(list->ListModified);
    Click(1);
    EXPECT_EQ(Ids(*list), (std::vector<int32_t>{2, 1, 3}));
    EXPECT_EQ(Mark(1), "コメント▽");

    Click(0); // toggle 0 again: ID descends, still marked "△"
    EXPECT_EQ(Ids(*list), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(Mark(0), "ID△");
    // A column that is not the sorted one gets its title without a mark.
    EXPECT_EQ(SortedColumnTitle(1, 0, sort), "コメント");
    Click(0);
    EXPECT_EQ(Ids(*list), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Mark(0), "ID▽");
}

// After one click on ID, the first click on the comment column still sorts descending, because the
// alternation is not reset when the column changes.
TEST_F(SortTest, IdThenCommentContinuesTheAlternation) {
    std::snprintf(list->PrinterTable[0].Comment, 1024, "a");
    std::snprintf(list->PrinterTable[1].Comment, 1024, "c");
    std::snprintf(list->PrinterTable[2].Comment, 1024, "b");
    Click(0);
    Click(1);
    EXPECT_EQ(Ids(*list), (std::vector<int32_t>{2, 3, 1})); // descending: c, b, a
    EXPECT_EQ(Mark(1), "コメント▽");
    EXPECT_EQ(sort.SortColumn, 1);
}

TEST_F(SortTest, CountsByValueUnlessOneBeginsWithNo) {
    std::snprintf(list->PrinterTable[0].Count, 1024, "1200");
    std::snprintf(list->PrinterTable[1].Count, 1024, "Not Support");
    std::snprintf(list->PrinterTable[2].Count, 1024, "300");
    Click(4);
    // Counts compare as numbers, 300 before 1200, and the "No..." text comes after them when
    // ascending. The second click reverses the order completely.
    EXPECT_EQ(Ids(*list), (std::vector<int32_t>{3, 1, 2}));
    Click(4);
    EXPECT_EQ(Ids(*list), (std::vector<int32_t>{2, 1, 3}));
}

TEST_F(SortTest, StatusAndAddressColumns) {
    list->PrinterTable[0].PrinterStatus = 3;
    list->PrinterTable[1].PrinterStatus = 5;
    list->PrinterTable[2].PrinterStatus = -2147483647 - 1; // no overflow in the comparison
    Click(8);
    // The first click gives 5, 3, then INT_MIN: descending by printer status.
    EXPECT_EQ(Ids(*list), (std::vector<int32_t>{2, 1, 3}));
    // Addresses compare as text: .10 before .9.
    std::snprintf(list->PrinterTable[0].IPAddress, 20, "10.0.0.9");
    std::snprintf(list->PrinterTable[1].IPAddress, 20, "10.0.0.10");
    std::snprintf(list->PrinterTable[2].IPAddress, 20, "10.0.0.2");
    Click(2); // toggle is 1 now: descending, .9 before .2 before .10
    EXPECT_EQ(Ids(*list), (std::vector<int32_t>{2, 3, 1}));
}

TEST_F(SortTest, EmptyTableAndDeadSlots) {
    ResetList(*list);
    // A sort on an empty table still moves the toggle to 1 and marks the list modified.
    Click(3);
    EXPECT_EQ(sort.SortToggle, 1);
    EXPECT_TRUE(list->ListModified);
    EXPECT_EQ(Mark(3), "機種名△");
    EXPECT_EQ(list->PrinterCount, 0);

    // Dead slots move like any record and never show as rows.
    FillTable(*list, {2, 0, 1});
    sort.SortToggle = 1;
    Click(0); // ascending
    // The dead slot has the lowest ID, so it moves to slot 0 and stays in the table.
    EXPECT_EQ(list->PrinterTable[0].ID, 0);
    EXPECT_EQ(Ids(*list), (std::vector<int32_t>{1, 2}));
    // The end mark stays right after the three sorted slots, at index 3.
    EXPECT_EQ(list->PrinterTable[3].ID, kEndMarkId);
    EXPECT_EQ(window.rows.size(), 2u);
}

TEST_F(SortTest, MixedCountsOverAFullTableStayInTheTable) {
    // "No..." texts, numbers and other texts do not form a strict order; the sort
    // must still keep every record and stay inside the table.
    ResetList(*list);
    const char* counts[] = {"No Response", "abc", "5", "40", "Not Support", "", "7x"};
    // (i * 5) % 7 cycles through all seven count texts across every slot of a full table.
    for (int i = 0; i < kMaxPrinters; ++i) {
        list->PrinterTable[i].ID = i + 1;
        std::snprintf(list->PrinterTable[i].Count, 1024, "%s", counts[(i * 5) % 7]);
    }
    list->PrinterTable[kMaxPrinters].ID = kEndMarkId;
    Click(4);
    Click(4);
    std::vector<int32_t> ids = Ids(*list);
    // Sorting the IDs and matching them to 1..kMaxPrinters shows that no record was lost or
    // duplicated. The end mark checked below shows the sort never wrote past the table.
    ASSERT_EQ(ids.size(), static_cast<size_t>(kMaxPrinters));
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < kMaxPrinters; ++i)
        EXPECT_EQ(ids[i], i + 1);
    EXPECT_EQ(list->PrinterTable[kMaxPrinters].ID, kEndMarkId);
}

} // namespace
} // namespace qivor
