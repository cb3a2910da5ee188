// The printer conditions in their bit order, supply classes and types, alert words.
#include "qivor/model/printer_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qivor {
namespace {

// Each octet string goes through ConditionsFromOctets, and ConditionList with false must give the
// space-separated English names in ascending bit order. The check after the loop passes true and
// expects the same order in Japanese words.
TEST(Conditions, InTheBitOrderOfTheDetectedErrorState) {
    // Bit 0 is the most significant bit of the first octet, bit 8 that of the
    // second; a third octet is ignored and a missing second one counts as 0.
    struct Case {
        std::vector<uint8_t> octets;
        const char* names;
    };
    // Worked case: {0x14, 0x08} sets 0x10 (bit 3, noToner) and 0x04 (bit 5, jammed) in the first
    // octet, and 0x08 in the second octet (bit 12, outputFull).
    const Case cases[] = {
        {{}, ""},
        {{0x00}, ""},
        {{0x80}, "lowPaper"},
        {{0x40}, "noPaper"},
        {{0x20}, "lowToner"},
        {{0x10}, "noToner"},
        {{0x08}, "doorOpen"},
        {{0x04}, "jammed"},
        {{0x02}, "offline"},
        {{0x01}, "serviceRequested"},
        {{0x00, 0x80}, "inputTrayMissing"},
        {{0x00, 0x40}, "outputTrayMissing"},
        {{0x00, 0x20}, "markerSupplyMissing"},
        {{0x00, 0x10}, "outputNearFull"},
        {{0x00, 0x08}, "outputFull"},
        {{0x00, 0x04}, "inputTrayEmpty"},
        {{0x00, 0x02}, "overduePreventMaint"},
        {{0x00, 0x01}, ""}, // bit 15 has no condition
        {{0x14, 0x08}, "noToner jammed outputFull"},
        {{0xFF, 0xFF},
         "lowPaper noPaper lowToner noToner doorOpen jammed offline "
         "serviceRequested inputTrayMissing outputTrayMissing markerSupplyMissing "
         "outputNearFull outputFull inputTrayEmpty overduePreventMaint"},
        {{0x40, 0x00, 0xFF, 0xFF}, "noPaper"},
    };
    for (const Case& c : cases) {
        const uint16_t conditions = ConditionsFromOctets(c.octets.data(), c.octets.size());
        EXPECT_EQ(ConditionList(conditions, false), c.names) << std::hex << conditions;
    }
    // 0x44 sets noPaper (0x40) and jammed (0x04), and 0x80 in the second octet sets
    // inputTrayMissing, so three words come out in bit order.
    EXPECT_EQ(ConditionList(ConditionsFromOctets(std::vector<uint8_t>{0x44, 0x80}.data(), 2), true),
              "用紙切れ 紙づまり 給紙トレイなし");
    // Every bit below kConditionCount needs a Japanese word, so a condition added without one
    // fails here.
    for (int bit = 0; bit < kConditionCount; ++bit)
        EXPECT_FALSE(ConditionWord(bit).empty()) << ConditionName(bit);
}

// As the cases show, class 4 makes a receptacle whatever the type. A waste type (4, 8, 24 or 26)
// is one only with class 0; with class 3 it is not.
TEST(Supplies, ReceptaclesByClassOrByWasteType) {
    struct Case {
        int32_t type, supplyClass;
        bool receptacle;
        const char* typeName;
    };
    // SupplyTypeName gives an empty name for type 0 and the number as text for an unnamed type
    // such as 99.
    const Case cases[] = {
        {3, 3, false, "toner"},
        {4, 4, true, "wasteToner"},
        {4, 0, true, "wasteToner"},
        {8, 0, true, "wasteInk"},
        {24, 0, true, "wasteWater"},
        {26, 0, true, "wastePaper"},
        {4, 3, false, "wasteToner"},
        {3, 4, true, "toner"},
        {9, 0, false, "opc"},
        {15, 1, false, "fuser"},
        {21, 0, false, "tonerCartridge"},
        {0, 0, false, ""},
        {99, 0, false, "99"},
        {34, 0, false, "covers"},
    };
    for (const Case& c : cases) {
        PrinterSupply supply{};
        supply.Type = c.type;
        supply.Class = c.supplyClass;
        EXPECT_EQ(IsReceptacle(supply), c.receptacle) << c.type << " " << c.supplyClass;
        EXPECT_EQ(SupplyTypeName(c.type), c.typeName);
    }
}

TEST(Alerts, CommonCodesHaveJapaneseWords) {
    EXPECT_EQ(AlertCodeWord(8), "紙づまり");
    EXPECT_EQ(AlertCodeWord(501), "ドアオープン");
    EXPECT_EQ(AlertCodeWord(808), "用紙切れ");
    EXPECT_EQ(AlertCodeWord(1104), "トナー残りわずか");
    EXPECT_EQ(AlertCodeWord(1109), "廃トナーボックス満杯");
    EXPECT_EQ(AlertCodeWord(1115), "トナーカートリッジなし");
    // A code without a word gives an empty string.
    EXPECT_EQ(AlertCodeWord(7), "");
}

} // namespace
} // namespace qivor
