#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qivor/model/page_counters.h"

namespace qivor {

constexpr int kTableSize = 1024;   // records in the table, end mark included
constexpr int kMaxPrinters = 1023; // live records; index 1023 only ever holds the end mark
constexpr int32_t kEndMarkId = -1;
constexpr int32_t kDeadSlotId = 0;
constexpr std::size_t kPathCapacity = 260;

// Shown when more printers arrive than the table holds; the first ones are kept.
constexpr std::string_view kTableFullMessage = "件数が上限を超えています。範囲内で処理します。";

constexpr int kMaxSupplies = 32; // rows of a printer's supplies table that are read
constexpr int kMaxAlerts = 32;   // rows of a printer's alert table that are read

// One row of a printer's supplies table (toner, drum, waste box, ...). Capacity
// and level are the printer's own numbers: a level of -1 means other, -2 unknown,
// -3 some remaining; a capacity of -1 or -2 likewise. Class, type and unit are
// the printer's numbers (0 when it gave none); the description and colorant are
// in CP932, converted from the printer's character set.
struct PrinterSupply {
    char Description[128];
    int32_t MaxCapacity;
    int32_t Level;
    int32_t Class; // 3 consumed, 4 a receptacle that is filled (waste box)
    int32_t Type;  // toner 3, wasteToner 4, ... (0 not read)
    int32_t Unit;
    char Colorant[32]; // "cyan", "black"; empty when none
};

// One row of a printer's alert table.
struct PrinterAlert {
    int32_t Severity;
    int32_t Group;
    int32_t Code;
    char Description[128]; // CP932, converted from the printer's character set
};

// One printer. Texts are NUL-terminated CP932 bytes; each array size is the
// capacity including the NUL. The layout is fixed so that records can be cleared,
// swapped and compacted with whole-record copies.
struct PrinterRecord {
    int32_t ID;        // > 0 live, 0 dead slot, -1 end of the table
    int32_t WorkID;    // scratch number, meaningless between operations
    int32_t Tentative; // 1 while a range-scan candidate is unconfirmed
    int32_t QueryFlag; // 1 = query in the next acquisition run
    char IPAddress[20];
    char Community[256];
    char Model[1024];
    char Count[1024];
    char Comment[1024];
    char SysContact[1024];
    char SysName[1024];
    char SysLocation[1024];
    char SysDescr[1024];
    int32_t DeviceStatus; // 0 = no status read
    int32_t PrinterStatus;
    uint8_t ErrorState;
    char AlertText[128];
    int32_t SupplyCount; // rows of Supplies read by the last query; 0 when not asked
    PrinterSupply Supplies[kMaxSupplies];
    PageCounters Pages; // read with the supplies; nothing given when not asked
    // The whole detected error state, in its wire order: bit 0 is the most
    // significant bit of the first octet (lowPaper), bit 8 that of the second.
    // ConditionOctets is how many octets the printer sent (at most 2 are kept),
    // 0 when it gave none.
    uint16_t Conditions;
    int32_t ConditionOctets;
    int32_t AlertCount; // rows of Alerts read by the last query
    PrinterAlert Alerts[kMaxAlerts];
};

// The whole printer list and its list-wide values. About 12 MB: never put it on
// the stack. The program owns one instance on the heap for the whole run; each
// test allocates its own (std::make_unique<PrinterList>()).
struct PrinterList {
    PrinterRecord PrinterTable[kTableSize];
    int32_t PrinterCount;
    bool ListModified;
    char CurrentFile[kPathCapacity];  // list file opened or last saved by name; empty when untitled
    char AutoSaveFile[kPathCapacity]; // last generated automatic file name
};

// Fills every record with zero bytes and puts the end mark into record 0.
void ClearTable(PrinterList& list);

// Clears the table and empties the list-wide values (count 0, not modified, no file names).
void ResetList(PrinterList& list);

// Index of the end mark: the first record whose ID is -1 (kTableSize if none).
int EndIndex(const PrinterList& list);

inline bool IsLive(const PrinterRecord& record) {
    return record.ID != kDeadSlotId;
}

// Calls visit(index, record) for every live record in table order, stopping at
// the end mark and skipping dead slots.
template <typename Visit> void ForEachLiveRecord(PrinterList& list, Visit visit) {
    for (int i = 0; i < kTableSize && list.PrinterTable[i].ID != kEndMarkId; ++i) {
        if (IsLive(list.PrinterTable[i]))
            visit(i, list.PrinterTable[i]);
    }
}
template <typename Visit> void ForEachLiveRecord(const PrinterList& list, Visit visit) {
    for (int i = 0; i < kTableSize && list.PrinterTable[i].ID != kEndMarkId; ++i) {
        if (IsLive(list.PrinterTable[i]))
            visit(i, list.PrinterTable[i]);
    }
}

// Number of live records before the end mark.
int CountLiveRecords(const PrinterList& list);

// Copies record into the slot of the end mark and moves the end mark one slot on.
// Gives the new record's index, or -1 when the table already holds 1023 records.
int AppendRecord(PrinterList& list, const PrinterRecord& record);

// Copies every record with ID other than 0 down over the dead slots, keeping the
// order, and writes the end mark behind the last one. Gives the number kept.
int CompactTable(PrinterList& list);

// Compacts the table, then numbers the records 1..N in table order. Gives N.
int RenumberIds(PrinterList& list);

// Index of the live record with this ID before the end mark, or -1.
int FindRecordIndexById(const PrinterList& list, int32_t id);
PrinterRecord* FindRecordById(PrinterList& list, int32_t id);

enum class BlankOctets {
    CountAsZero, // "192..1." reads as 192.0.1.0
    Refused,
};

// Reads dotted IPv4 text: four decimal octets of at most three digits and at most
// 255, separated by ".", with nothing before or after.
std::optional<std::array<int, 4>> ParseIpv4Octets(std::string_view text, BlankOctets blankOctets);

// Dotted IPv4 text with digits in every octet as a 32-bit number, first octet
// most significant.
std::optional<uint32_t> ParseDottedAddress(std::string_view text);

// The other way: "%d.%d.%d.%d", first octet most significant.
std::string FormatAddress(uint32_t address);

// Addresses in numeric order (127.0.0.2 before 127.0.0.10); texts that are no
// address after them, as text.
bool AddressBefore(std::string_view a, std::string_view b);

// The printer address check. On valid the NUL-terminated text in address is
// rewritten in place as "%d.%d.%d.%d" (at most 15 characters); on invalid it is
// left as it was. capacity is the size of the buffer behind address; the normal
// form needs 16 bytes at most, so any IPAddress field holds it.
bool CheckIpAddress(char* address, std::size_t capacity = sizeof(PrinterRecord::IPAddress));

} // namespace qivor
