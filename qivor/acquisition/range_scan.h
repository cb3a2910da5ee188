#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qivor/acquisition/acquisition.h"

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

// The range scan from its input check on, with the dialog's two addresses. A
// refused range shows its message (error icon) and gives nothing: the window
// then shows its dialog again with the values as entered. Otherwise the range is
// kept in state, expanded, queried with RunAcquisition (and its automatic save)
// and the list is cut and renumbered. While another run works nothing happens and
// the outcome says notStarted.
std::optional<AcquisitionOutcome> ScanRange(AcquisitionContext& ctx, RangeScanState& state,
                                            uint32_t start, uint32_t end);

// The whole command: offers the last accepted range, asks again with the values
// as entered while they are refused, and scans the accepted range. Nothing
// happens when the dialog is cancelled.
std::optional<AcquisitionOutcome> AcquireRange(AcquisitionContext& ctx, RangeScanState& state,
                                               const AskRange& askRange);

} // namespace qivor
