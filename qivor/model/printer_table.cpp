#include "qivor/model/printer_table.h"

#include <cstdio>
#include <cstring>

namespace qivor {

void ClearTable(PrinterList& list) {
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

int AppendSlot(PrinterList& list) {
    int end = EndIndex(list);
    if (end >= kMaxPrinters)
        return -1;
    list.PrinterTable[end + 1].ID = kEndMarkId;
    return end;
}

int AppendRecord(PrinterList& list, const PrinterRecord& record) {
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
    for (int i = 0; i < end; ++i) {
        if (!IsLive(list.PrinterTable[i]))
            continue;
        if (next != i)
            list.PrinterTable[next] = list.PrinterTable[i];
        ++next;
    }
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

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads up to three digits from text at pos into value. An octet without digits
// counts as 0. Gives false on a fourth digit.
bool ReadOctet(const char* text, std::size_t& pos, int& value) {
    value = 0;
    int digits = 0;
    while (IsDigit(text[pos])) {
        if (++digits > 3)
            return false;
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    return true;
}

} // namespace

bool CheckIpAddress(char* address, std::size_t capacity) {
    if (address == nullptr)
        return false;
    int values[4];
    std::size_t pos = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (!ReadOctet(address, pos, values[octet]))
            return false;
        if (octet < 3) {
            if (address[pos] != '.')
                return false;
            ++pos;
        } else if (address[pos] != '\0') {
            return false;
        }
    }
    if (values[0] > 255 || values[1] > 255 || values[2] > 255 || values[3] >= 255)
        return false;
    if (values[0] == 0 && values[1] == 0 && values[2] == 0 && values[3] == 0)
        return false;

    char normal[16];
    int length = std::snprintf(normal, sizeof(normal), "%d.%d.%d.%d", values[0], values[1],
                               values[2], values[3]);
    if (length < 0 || static_cast<std::size_t>(length) >= capacity)
        return false;
    std::memcpy(address, normal, static_cast<std::size_t>(length) + 1);
    return true;
}

} // namespace qivor
