/*
 * Turns the numbers a printer reports into text: the bits of its detected error state into names
 * or Japanese words, supply types into names, and alert codes into Japanese words. It also decides
 * whether a supply row is a receptacle. The tables are fixed arrays, looked up by position or by
 * linear search, and nothing is kept between calls. kConditions is indexed by bit and kSupplyTypes
 * by type minus 1, so the lookups rely on their order.
 */
#include "qivor/model/printer_words.h"

namespace qivor {

namespace {

struct Condition {
    std::string_view Name;
    std::string_view Word;
};

// Entry n belongs to bit n of PrinterRecord::Conditions, where bit 0 is the most significant bit
// of the first octet. Reordering the entries changes which condition each bit names.
const Condition kConditions[kConditionCount] = {
    {"lowPaper", "用紙残りわずか"},
    {"noPaper", "用紙切れ"},
    {"lowToner", "トナー残りわずか"},
    {"noToner", "トナー切れ"},
    {"doorOpen", "ドアオープン"},
    {"jammed", "紙づまり"},
    {"offline", "オフライン"},
    {"serviceRequested", "サービスコール"},
    {"inputTrayMissing", "給紙トレイなし"},
    {"outputTrayMissing", "排紙トレイなし"},
    {"markerSupplyMissing", "消耗品なし"},
    {"outputNearFull", "排紙トレイほぼ満杯"},
    {"outputFull", "排紙トレイ満杯"},
    {"inputTrayEmpty", "給紙トレイ空"},
    {"overduePreventMaint", "定期保守期限切れ"},
};

// The supply types of the printer MIB, from 1.
const std::string_view kSupplyTypes[] = {
    "other",
    "unknown",
    "toner",
    "wasteToner",
    "ink",
    "inkCartridge",
    "inkRibbon",
    "wasteInk",
    "opc",
    "developer",
    "fuserOil",
    "solidWax",
    "ribbonWax",
    "wasteWax",
    "fuser",
    "coronaWire",
    "fuserOilWick",
    "cleanerUnit",
    "fuserCleaningPad",
    "transferUnit",
    "tonerCartridge",
    "fuserOiler",
    "water",
    "wasteWater",
    "glueWaterAdditive",
    "wastePaper",
    "bindingSupply",
    "bandingSupply",
    "stitchingWire",
    "shrinkWrap",
    "paperWrap",
    "staples",
    "inserts",
    "covers",
};

// These are the positions of the waste types in kSupplyTypes, counted from 1, and must stay in
// step with that table.
constexpr int32_t kWasteToner = 4;
constexpr int32_t kWasteInk = 8;
constexpr int32_t kWasteWax = 14;
constexpr int32_t kWasteWater = 24;
constexpr int32_t kWastePaper = 26;

struct AlertWord {
    int32_t Code;
    std::string_view Word;
};

// Searched front to back by AlertCodeWord; a code not listed here gets no word.
const AlertWord kAlertWords[] = {
    {3, "カバーオープン"},
    {5, "インターロックオープン"},
    {8, "紙づまり"},
    {9, "部品なし"},
    {10, "部品寿命間近"},
    {11, "部品寿命"},
    {12, "残りわずか"},
    {13, "空"},
    {14, "満杯間近"},
    {15, "満杯"},
    {501, "ドアオープン"},
    {801, "給紙トレイなし"},
    {807, "用紙残りわずか"},
    {808, "用紙切れ"},
    {901, "排紙トレイなし"},
    {902, "排紙トレイ満杯間近"},
    {903, "排紙トレイ満杯"},
    {1101, "トナー切れ"},
    {1102, "インク切れ"},
    {1104, "トナー残りわずか"},
    {1105, "インク残りわずか"},
    {1107, "廃トナーボックス満杯間近"},
    {1108, "廃インクタンク満杯間近"},
    {1109, "廃トナーボックス満杯"},
    {1110, "廃インクタンク満杯"},
    {1111, "ドラム寿命間近"},
    {1112, "ドラム寿命"},
    {1115, "トナーカートリッジなし"},
};

} // namespace

std::string_view ConditionName(int bit) {
    return bit >= 0 && bit < kConditionCount ? kConditions[bit].Name : std::string_view();
}

std::string_view ConditionWord(int bit) {
    return bit >= 0 && bit < kConditionCount ? kConditions[bit].Word : std::string_view();
}

uint16_t ConditionsFromOctets(const uint8_t* octets, std::size_t length) {
    // Missing octets count as 0, and octets past the second are dropped. Example: a single octet
    // 0x80 gives 0x8000, which is bit 0, lowPaper.
    const unsigned first = length > 0 ? octets[0] : 0;
    const unsigned second = length > 1 ? octets[1] : 0;
    return static_cast<uint16_t>(first << 8 | second);
}

std::string ConditionList(uint16_t conditions, bool japanese) {
    std::string list;
    // Names come in bit order, separated by one space. With no condition set the result is empty,
    // and bits from kConditionCount up are never listed.
    for (int bit = 0; bit < kConditionCount; ++bit) {
        if (!HasCondition(conditions, bit))
            continue;
        if (!list.empty())
            list += ' ';
        list += japanese ? ConditionWord(bit) : ConditionName(bit);
    }
    return list;
}

std::string SupplyTypeName(int32_t type) {
    // Example: 3 gives "toner" and 34 gives "covers"; 0 (type not read) gives nothing; 35 or a
    // negative number gives its decimal text, such as "-1".
    constexpr auto known = static_cast<int32_t>(sizeof kSupplyTypes / sizeof kSupplyTypes[0]);
    if (type == 0)
        return {};
    if (type >= 1 && type <= known)
        return std::string(kSupplyTypes[type - 1]);
    return std::to_string(type);
}

bool IsReceptacle(const PrinterSupply& supply) {
    // The printer's class decides when it says receptacle or consumed. Any other class, including
    // 0 when none was given, falls back to the waste supply types.
    if (supply.Class == kSupplyClassReceptacle)
        return true;
    if (supply.Class == kSupplyClassConsumed)
        return false;
    return supply.Type == kWasteToner || supply.Type == kWasteInk || supply.Type == kWasteWax ||
           supply.Type == kWasteWater || supply.Type == kWastePaper;
}

std::string_view AlertCodeWord(int32_t code) {
    // The first entry with the code wins; an unknown code gives an empty view.
    for (const AlertWord& entry : kAlertWords)
        if (entry.Code == code)
            return entry.Word;
    return {};
}

bool PrinterAnswered(std::string_view model) {
    constexpr std::string_view kRefusalPrefix = "SNMPv3 ";
    // substr stops at the text's end, so a model shorter than the prefix is compared whole; an
    // empty model counts as answered.
    return model != "No Response" && model.substr(0, kRefusalPrefix.size()) != kRefusalPrefix;
}

} // namespace qivor
