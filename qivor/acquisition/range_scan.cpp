/*
 * Checks a range scan's input, turns an address range into candidate records of the printer table,
 * and later trims the table after the scan. CheckRange and CheckCandidateCommunity refuse input
 * before ExpandRange runs. ExpandRange clears every record's Tentative and QueryFlag, sets
 * QueryFlag on known addresses and appends new ones marked Tentative. FinishRangeScan cuts the
 * table at the first record still Tentative.
 */
#include "qivor/acquisition/range_scan.h"

#include <cstdio>
#include <cstring>

#include "qivor/model/fixed_text.h"
#include "qivor/snmp/snmp_security.h"

namespace qivor {

namespace {

bool HasEdgeOctet(uint32_t address) {
    uint32_t last = address & 0xFFu;
    return last == 0 || last == 255;
}

// Compares the text form, searching only the first count slots; -1 when none matches.
int FindAddress(const PrinterList& list, int count, std::string_view address) {
    for (int i = 0; i < count; ++i) {
        if (FieldText(list.PrinterTable[i].IPAddress) == address) {
            return i;
        }
    }
    return -1;
}

void FillCandidate(PrinterRecord& record, int index, std::string_view address,
                   std::string_view community) {
    // IDs are one-based slot positions.
    record.ID = index + 1;
    record.Tentative = 1;
    record.QueryFlag = 1;
    CopyText(record.IPAddress, address);
    CopyText(record.Community, community);
    record.Comment[0] = '\0';
}

} // namespace

std::optional<std::string_view> CheckRange(uint32_t start, uint32_t end) {
    // Zero means an empty field; tested first because zero would also fail the edge test.
    if (start == 0 || end == 0) {
        return kRangeEmptyMessage;
    }
    if (HasEdgeOctet(start) || HasEdgeOctet(end)) {
        return kRangeEdgeMessage;
    }
    if (start > end) {
        return kRangeOrderMessage;
    }
    return std::nullopt;
}

std::optional<std::string_view> CheckCandidateCommunity(std::string_view community) {
    if (community.empty())
        return kRangeCommunityMessage;
    // The name must be shorter than the field, so equal length is refused too.
    if (community.size() >= sizeof(PrinterRecord::Community))
        return kRangeCommunityLongMessage;
    const CommunityField field = ParseCommunityField(community, SnmpProtocolVersion::V1);
    // An empty name after parsing means a version prefix with nothing after it.
    if (field.Name.empty())
        return field.Version == SnmpProtocolVersion::V3 ? kRangeV3Message : kRangeV2cMessage;
    return std::nullopt;
}

void ExpandRange(PrinterList& list, UserInterface& ui, uint32_t start, uint32_t end,
                 std::string_view community) {
    int n = EndIndex(list);
    if (n >= kTableSize) {
        n = kMaxPrinters; // a table without end mark: its last slot becomes the mark
    }
    // Includes slot n, the old end mark, which a candidate may overwrite.
    for (int i = 0; i <= n && i < kTableSize; ++i) {
        list.PrinterTable[i].Tentative = 0;
        list.PrinterTable[i].QueryFlag = 0;
    }
    // Counted in 64 bits so that a range ending at the top of the address space ends.
    for (uint64_t value = start; value <= end; ++value) {
        uint32_t address = static_cast<uint32_t>(value);
        if (HasEdgeOctet(address)) {
            continue;
        }
        std::string text = FormatAddress(address);
        int known = FindAddress(list, n, text);
        if (known >= 0) {
            list.PrinterTable[known].QueryFlag = 1;
            continue;
        }
        if (n >= kMaxPrinters) {
            ShowAppMessage(ui, kTableFullMessage, MessageButtons::OK, MessageIcon::Warning);
            break;
        }
        FillCandidate(list.PrinterTable[n], n, text, community);
        ++n;
        // Reported as soon as the table fills, even if that was the range's last address.
        if (n >= kMaxPrinters) {
            ShowAppMessage(ui, kTableFullMessage, MessageButtons::OK, MessageIcon::Warning);
            break;
        }
    }
    list.PrinterTable[n].ID = kEndMarkId;
    list.PrinterCount = n;
}

void FinishRangeScan(PrinterList& list) {
    int cut = 0;
    while (cut < kMaxPrinters && list.PrinterTable[cut].ID != kEndMarkId &&
           list.PrinterTable[cut].Tentative == 0) {
        ++cut;
    }
    // Anything past the cut, confirmed or not, is dropped.
    list.PrinterTable[cut].ID = kEndMarkId;
    list.PrinterCount = cut;
    if (cut > 0) {
        list.PrinterCount = RenumberIds(list);
    }
}

} // namespace qivor
