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
constexpr std::string_view kRangeCommunityMessage = "コミュニティ名を入力してください";
constexpr std::string_view kRangeCommunityLongMessage =
    "コミュニティ名が長すぎます (255バイトまで)";
constexpr std::string_view kRangeV2cMessage = "v2c: のあとにコミュニティ名を入力してください";
constexpr std::string_view kRangeV3Message = "v3: のあとにSNMPv3プロファイル名を入力してください";

// The last accepted range, offered the next time the range dialog opens; kept in
// memory only. Addresses are 32-bit numbers with the first octet most significant.
struct RangeScanState {
    uint32_t LastRangeStart = 0;
    uint32_t LastRangeEnd = 0;
    std::string LastCommunity = std::string(kCandidateCommunity);
};

// Why a candidates' community cannot be used: empty, longer than a record
// holds, or a "v2c:" or "v3:" with nothing after it. Nothing when it is fine.
std::optional<std::string_view> CheckCandidateCommunity(std::string_view community);

// The input check of a range: the message that refuses it, or nothing when it is
// accepted.
std::optional<std::string_view> CheckRange(uint32_t start, uint32_t end);

// Marks the records of the list whose address lies in the range and appends a
// candidate for every other address of it (last octet 0 and 255 skipped), up to
// the table's limit, which is reported. Ends with the end mark and PrinterCount.
// New candidates get community; the records already in the list keep theirs.
void ExpandRange(PrinterList& list, UserInterface& ui, uint32_t start, uint32_t end,
                 std::string_view community = kCandidateCommunity);

// Cuts the list at the first end mark or unconfirmed candidate, drops the dead
// records and numbers the rest 1..N (PrinterCount then counts them).
void FinishRangeScan(PrinterList& list);

} // namespace qivor
