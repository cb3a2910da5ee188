#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qivor/model/printer_table.h"

namespace qivor {

// Whether a queried record's model says that its printer answered: neither "No
// Response" nor an SNMPv3 agent's refusal ("SNMPv3 Unknown User", ...), which the
// query puts in place of the model when nothing could be read.
bool PrinterAnswered(std::string_view model);

// The printer conditions of the detected error state, in bit order.
inline constexpr int kConditionCount = 15;

// The condition's name as the host resources MIB gives it ("lowPaper",
// "noToner", ...), and its Japanese word (UTF-8).
std::string_view ConditionName(int bit);
std::string_view ConditionWord(int bit);

// Whether condition bit (0 lowPaper ... 14 overduePreventMaint) is set.
inline bool HasCondition(const PrinterRecord& record, int bit) {
    return bit >= 0 && bit < 16 && (record.Conditions & (0x8000u >> bit)) != 0;
}
inline bool HasCondition(uint16_t conditions, int bit) {
    return bit >= 0 && bit < 16 && (conditions & (0x8000u >> bit)) != 0;
}

// The conditions from the octets of the detected error state: the first two
// octets, further octets ignored, a missing second octet taken as 0.
uint16_t ConditionsFromOctets(const uint8_t* octets, std::size_t length);

// The names (or, with japanese, the words) of the set conditions, separated by
// single spaces; empty when none is set.
std::string ConditionList(uint16_t conditions, bool japanese);

// Supply classes.
inline constexpr int32_t kSupplyClassConsumed = 3;
inline constexpr int32_t kSupplyClassReceptacle = 4;

// The supply type's name ("toner", "wasteToner", "opc", ...); the number for a
// type without a name; empty for 0 (not read).
std::string SupplyTypeName(int32_t type);

// Whether the supply is filled rather than used up: by its class, or by its type
// (waste toner, ink, water, paper) when the printer gives no class.
bool IsReceptacle(const PrinterSupply& supply);

// The Japanese words for the common alert codes (jam, door open, toner low, ...);
// empty for the others.
std::string_view AlertCodeWord(int32_t code);

} // namespace qivor
