#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qivor/model/printer_table.h"
#include "qivor/model/user_interface.h"

namespace qivor {

constexpr std::string_view kRangeEmptyMessage = "IPアドレスを入力してください";
constexpr std::string_view kRangeEdgeMessage = "IPアドレスの最後が 0 または 255 は使用できません";
constexpr std::string_view kRangeOrderMessage =
    "開始IPアドレスより終了IPアドレスを大きくしてください";
constexpr std::string_view kCandidateCommunity = "public";

// The last accepted range, offered the next time the range dialog opens; kept in
// memory only. Addresses are 32-bit numbers with the first octet most significant.
struct RangeScanState {
    uint32_t LastRangeStart = 0;
    uint32_t LastRangeEnd = 0;
};

// The input check of a range: the message that refuses it, or nothing when it is
// accepted.
std::optional<std::string_view> CheckRange(uint32_t start, uint32_t end);

// "%d.%d.%d.%d", first octet first.
std::string FormatAddress(uint32_t address);

// Marks the records of the list whose address lies in the range and appends a
// candidate for every other address of it (last octet 0 and 255 skipped), up to
// the table's limit, which is reported. Ends with the end mark and PrinterCount.
void ExpandRange(PrinterList& list, UserInterface& ui, uint32_t start, uint32_t end);

// Cuts the list at the first end mark or unconfirmed candidate, drops the dead
// records and numbers the rest 1..N, then rebuilds the list view.
void FinishRangeScan(PrinterList& list, ListWindow& window);

} // namespace qivor
