/*
 * Tests the supplies column: the cell text, percent and mark from the lowest supply, the column's
 * sort, and the attention tooltip. SetSupplies writes (capacity, level) pairs into a record's
 * supplies in order, each named "Toner". Each test then calls LowestSupplyCell, SortByColumn on
 * kSupplyColumn, or AttentionTooltip with a warning level of 10.
 */
#include "qivor/app/supply_column.h"

#include <memory>

#include <gtest/gtest.h>

#include "qivor/app/list_view.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_words.h"
#include "qivor/model/text_encoding.h"

namespace qivor {
namespace {

void SetSupplies(PrinterRecord& record, const std::vector<std::pair<int32_t, int32_t>>& rows) {
    // Resets the count first, so each call replaces the record's supplies instead of adding to
    // them.
    record.SupplyCount = 0;
    for (auto [max, level] : rows) {
        PrinterSupply& supply = record.Supplies[record.SupplyCount++];
        CopyText(supply.Description, "Toner");
        supply.MaxCapacity = max;
        supply.Level = level;
    }
}

TEST(SupplyColumn, TheLowestSupplyWithItsMark) {
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> rows;
        const char* text;
        std::optional<int> percent;
        SupplyMark mark;
    };
    // The percent is level over capacity: 30 of 200 is 15%, lower than 80%, and negative levels
    // are passed over while a known one exists. At a warning level of 10, 10% is LOW and 11% has
    // no mark. With only negative levels the text is a word: -3 with -2 reads "some remaining",
    // and -2 alone reads "unknown".
    const Case cases[] = {
        {{}, "", std::nullopt, SupplyMark::None},
        {{{100, 80}, {200, 30}, {100, -3}}, "15%", 15, SupplyMark::None},
        {{{100, 80}, {100, 10}}, "10% LOW", 10, SupplyMark::Low}, // at the warning level
        {{{100, 11}}, "11%", 11, SupplyMark::None},
        {{{100, 0}, {100, 5}}, "0% EMPTY", 0, SupplyMark::Empty},
        {{{100, -3}, {100, -2}}, "some remaining", std::nullopt, SupplyMark::None},
        {{{-2, 40}, {100, -2}}, "40", std::nullopt, SupplyMark::None}, // capacity unknown
        {{{100, -2}}, "unknown", std::nullopt, SupplyMark::None},
    };
    for (const Case& c : cases) {
        PrinterRecord record{};
        SetSupplies(record, c.rows);
        const SupplyCell cell = LowestSupplyCell(record, 10);
        EXPECT_EQ(cell.text, c.text);
        EXPECT_EQ(cell.percent, c.percent) << c.text;
        EXPECT_EQ(cell.mark, c.mark) << c.text;
    }
}

// A waste toner box's level is the space left: nearly full is FULL, never LOW or
// EMPTY toner, whether the printer gives its class or only its type.
TEST(SupplyColumn, AReceptacleIsFullNotEmpty) {
    // Class 4 and type 4 are each tried alone. Either one makes the 5% supply read FULL while its
    // mark stays Low.
    for (const auto& [supplyClass, type] : {std::pair{4, 0}, std::pair{0, 4}}) {
        PrinterRecord record{};
        SetSupplies(record, {{100, 80}, {100, 5}});
        record.Supplies[1].Class = supplyClass;
        record.Supplies[1].Type = type;
        const SupplyCell cell = LowestSupplyCell(record, 10);
        EXPECT_EQ(cell.text, "5% FULL");
        EXPECT_EQ(cell.mark, SupplyMark::Low);
    }
}

TEST(SupplyColumn, SortPutsTheLowestFirstAndPrintersWithoutSuppliesLast) {
    auto list = std::make_unique<PrinterList>();
    ResetList(*list);
    // Every record with supplies also gets a 95% supply, so its lowest is the level given here.
    const int levels[] = {50, -1, 5, 90, 20}; // -1: no supplies read
    for (int i = 0; i < 5; ++i) {
        PrinterRecord record{};
        record.ID = i + 1;
        CopyText(record.IPAddress, "10.0.0." + std::to_string(i + 1));
        if (levels[i] >= 0)
            SetSupplies(record, {{100, 95}, {100, levels[i]}});
        AppendRecord(*list, record);
    }
    SortState sort;
    auto ids = [&] {
        std::vector<int32_t> order;
        ForEachLiveRecord(*list, [&](int, const PrinterRecord& r) { order.push_back(r.ID); });
        return order;
    };
    SortByColumn(*list, sort, kSupplyColumn);
    // Ascending by lowest percent gives 5 (ID 3), 20, 50, 90, then ID 2, which has no supplies.
    // The second click reverses the whole order, so ID 2 comes first.
    EXPECT_EQ(ids(), (std::vector<int32_t>{3, 5, 1, 4, 2}));
    EXPECT_EQ(SortedColumnTitle(kSupplyColumn, kSupplyColumn, sort), "消耗品△");
    SortByColumn(*list, sort, kSupplyColumn);
    EXPECT_EQ(ids(), (std::vector<int32_t>{2, 4, 1, 5, 3}));
    EXPECT_EQ(SortedColumnTitle(kSupplyColumn, kSupplyColumn, sort), "消耗品▽");
}

TEST(SupplyColumn, TooltipSaysTheConditionsAlertsAndSuppliesInJapanese) {
    PrinterRecord record{};
    // A record with nothing read gives an empty tooltip.
    EXPECT_EQ(AttentionTooltip(record, 10), ""); // nothing read: the cell's own text
    record.ConditionOctets = 2;
    record.Conditions = static_cast<uint16_t>((0x8000u >> 5) | (0x8000u >> 4)); // jammed, door open
    record.AlertCount = 1;
    record.Alerts[0].Code = 8; // jam
    CopyText(record.Alerts[0].Description, "Paper jam in tray 2");
    SetSupplies(record, {{100, 8}, {100, 70}});
    // The description is stored as CP932. The tooltip shows it as UTF-8 "ドラム".
    CopyText(record.Supplies[1].Description, Utf8ToCp932("ドラム"));
    const std::string tooltip = AttentionTooltip(record, 10);
    EXPECT_EQ(tooltip.rfind("状態: " + ConditionList(record.Conditions, true) + "\n", 0), 0u)
        << tooltip;
    EXPECT_NE(tooltip.find("Paper jam in tray 2"), std::string::npos) << tooltip;
    EXPECT_NE(tooltip.find("消耗品: Toner 8% LOW\n"), std::string::npos) << tooltip;
    EXPECT_NE(tooltip.find("ドラム 70%"), std::string::npos) << tooltip;
    // The last supply line ends the tooltip with no newline after it.
    EXPECT_EQ(tooltip.back(), '%');
}

} // namespace
} // namespace qivor
