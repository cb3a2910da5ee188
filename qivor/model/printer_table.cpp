/*
 * Keeps the fixed printer table in order and reads and writes IPv4 address text. The table is a
 * run of records closed by an end mark (ID -1), with dead slots (ID 0) that scans skip. ClearTable
 * and ResetList start it empty, AppendRecord grows it at the end mark, and CompactTable and
 * RenumberIds close the gaps and number what is left. Searches stop at the end mark, or after
 * record 1024 when there is none. The address helpers share ParseIpv4Octets and differ in whether
 * an empty octet counts as 0.
 */
#include "qivor/model/printer_table.h"

#include <cstdio>
#include <cstring>

namespace qivor {

void ClearTable(PrinterList& list) {
    // Zero bytes make every ID 0, a dead slot, so record 0 must then get the end mark: without it
    // EndIndex gives 1024 and AppendRecord refuses every record.
    std::memset(list.PrinterTable, 0, sizeof(list.PrinterTable));
    list.PrinterTable[0].ID = kEndMarkId;
}

void ResetList(PrinterList& list) {
    ClearTable(list);
    list.PrinterCount = 0;
    list.ListModified = false;
    list.CurrentFile[0] = '\0';
    list.AutoSaveFile[0] = '\0';
}

int EndIndex(const PrinterList& list) {
    int i = 0;
    while (i < kTableSize && list.PrinterTable[i].ID != kEndMarkId)
        ++i;
    return i;
}

int CountLiveRecords(const PrinterList& list) {
    int count = 0;
    ForEachLiveRecord(list, [&count](int, const PrinterRecord&) { ++count; });
    return count;
}

int AppendRecord(PrinterList& list, const PrinterRecord& record) {
    // The new record takes the end mark's slot. At index 1023 the only slot left is the one that
    // must keep the end mark, so nothing is added.
    int end = EndIndex(list);
    if (end >= kMaxPrinters)
        return -1;
    list.PrinterTable[end] = record;
    list.PrinterTable[end + 1].ID = kEndMarkId;
    return end;
}

int CompactTable(PrinterList& list) {
    int end = EndIndex(list);
    int next = 0;
    // Example: IDs 5, 0, 7, -1 become 5, 7 at indexes 0 and 1, the end mark goes to index 2, and 2
    // is given. The other bytes of records behind the new end mark stay as they were.
    for (int i = 0; i < end; ++i) {
        if (!IsLive(list.PrinterTable[i]))
            continue;
        if (next != i)
            list.PrinterTable[next] = list.PrinterTable[i];
        ++next;
    }
    // next reaches 1024 only when there was no end mark and every record was live; then there is
    // no slot left for the mark.
    if (next < kTableSize)
        list.PrinterTable[next].ID = kEndMarkId;
    return next;
}

int RenumberIds(PrinterList& list) {
    int count = CompactTable(list);
    for (int i = 0; i < count; ++i)
        list.PrinterTable[i].ID = i + 1;
    return count;
}

int FindRecordIndexById(const PrinterList& list, int32_t id) {
    // Without this check, 0 would match the first dead slot; -1 never matches anyway, because the
    // loop stops at it.
    if (id == kDeadSlotId || id == kEndMarkId)
        return -1;
    for (int i = 0; i < kTableSize && list.PrinterTable[i].ID != kEndMarkId; ++i) {
        if (list.PrinterTable[i].ID == id)
            return i;
    }
    return -1;
}

PrinterRecord* FindRecordById(PrinterList& list, int32_t id) {
    int index = FindRecordIndexById(list, id);
    return index < 0 ? nullptr : &list.PrinterTable[index];
}

std::optional<std::array<int, 4>> ParseIpv4Octets(std::string_view text, BlankOctets blankOctets) {
    std::array<int, 4> values{};
    std::size_t pos = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        int digits = 0;
        // A fourth digit is refused even when it is a leading zero, so "0001" fails rather than
        // reading as 1.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (++digits > 3)
                return std::nullopt;
            values[octet] = values[octet] * 10 + (text[pos] - '0');
            ++pos;
        }
        if (values[octet] > 255 || (digits == 0 && blankOctets == BlankOctets::Refused))
            return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    return values;
}

std::optional<uint32_t> ParseDottedAddress(std::string_view text) {
    const auto octets = ParseIpv4Octets(text, BlankOctets::Refused);
    if (!octets)
        return std::nullopt;
    uint32_t address = 0;
    for (int value : *octets)
        address = (address << 8) | static_cast<uint32_t>(value);
    return address;
}

std::string FormatAddress(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFFu,
                  (address >> 16) & 0xFFu, (address >> 8) & 0xFFu, address & 0xFFu);
    return text;
}

bool AddressBefore(std::string_view a, std::string_view b) {
    const std::optional<uint32_t> x = ParseDottedAddress(a);
    const std::optional<uint32_t> y = ParseDottedAddress(b);
    // Two addresses compare as numbers, an address sorts before any text that is not one, and two
    // non-addresses compare as text.
    if (x && y)
        return *x < *y;
    if (x.has_value() != y.has_value())
        return x.has_value();
    return a < b;
}

bool CheckIpAddress(char* address, std::size_t capacity) {
    if (address == nullptr)
        return false;
    const auto octets = ParseIpv4Octets(address, BlankOctets::CountAsZero);
    if (!octets)
        return false;
    const std::array<int, 4>& values = *octets;
    // Text that parses is still refused when its last octet is 255 or all four octets are 0.
    if (values[3] == 255)
        return false;
    if (values[0] == 0 && values[1] == 0 && values[2] == 0 && values[3] == 0)
        return false;

    char normal[16];
    int length = std::snprintf(normal, sizeof(normal), "%d.%d.%d.%d", values[0], values[1],
                               values[2], values[3]);
    // The normal form is built in a local buffer first, so a buffer too small to take it with its
    // NUL is left untouched; memcpy then copies the NUL as well.
    if (length < 0 || static_cast<std::size_t>(length) >= capacity)
        return false;
    std::memcpy(address, normal, static_cast<std::size_t>(length) + 1);
    return true;
}

} // namespace qivor
