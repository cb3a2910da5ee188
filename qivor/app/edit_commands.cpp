/*
 * Carries out the list window's editing commands on the printer table: adding, changing, deleting
 * and reordering printers and renumbering their IDs. Add and Change go through AskEntry, which
 * runs ValidatePrinterEntry on each dialog result until one is accepted or the dialog is
 * cancelled. StoreEntry then copies the accepted address text, community and comment into the
 * record's fixed-size fields. The table is scanned up to the record whose ID is kEndMarkId, and
 * records marked kDeadSlotId are skipped by moves and by the largest-ID search. Add, Change,
 * Delete and Move set ListModified when they change a record, then rebuild the rows through
 * window.FillList.
 */
#include "qivor/app/edit_commands.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "qivor/acquisition/acquisition.h"
#include "qivor/acquisition/range_scan.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/text_encoding.h"
#include "qivor/model/user_interface.h"
#include "qivor/snmp/snmp_security.h"

namespace qivor {

namespace {

// Shows a refusal with only an OK button and the critical icon, and ignores the answer.
void Refuse(UserInterface& ui, std::string_view text) {
    ShowAppMessage(ui, text, MessageButtons::OK, MessageIcon::Critical);
}

// Shows the dialog until its entry passes the checks or it is cancelled.
std::optional<std::pair<PrinterEntry, std::string>> AskEntry(const PrinterList& list,
                                                             UserInterface& ui,
                                                             PrinterEntryDialog& dialog, int32_t id,
                                                             int32_t ownId, PrinterEntry entry) {
    // The entry is replaced by the edited one before it is checked, so a refused entry reopens
    // with the user's edits kept. Only Cancel or an accepted entry leaves the loop.
    for (;;) {
        std::optional<PrinterEntry> edited = dialog.Show(id, entry);
        if (!edited)
            return std::nullopt;
        entry = std::move(*edited);
        if (std::optional<std::string> address = ValidatePrinterEntry(list, ui, entry, ownId))
            return std::make_pair(entry, *address);
    }
}

// The stored address is the text that validation formatted, not the numeric field. ID, WorkID and
// any other fields are left as the caller set them.
void StoreEntry(PrinterRecord& record, const PrinterEntry& entry, const std::string& address) {
    CopyText(record.IPAddress, address);
    CopyText(record.Community, entry.community);
    CopyText(record.Comment, entry.comment);
}

// Swaps the selected record with the nearest record step places away that is not a dead slot (-1
// up, +1 down). Example: selected at index 3, index 2 dead, step -1: other goes 2 then 1, and
// records 3 and 1 swap. On a move it gives firstRow + step.
std::optional<int> MovePrinter(PrinterList& list, UserInterface& ui, ListWindow& window,
                               const ListSelection& selection, int step) {
    // An empty selection, or one whose first ID is 0, counts as no printer selected.
    if (selection.ids.empty() || selection.ids.front() == 0) {
        Refuse(ui, kSelectPrinterMessage);
        return std::nullopt;
    }
    if (selection.ids.size() >= 2) {
        Refuse(ui, kSingleSelectionMessage);
        return std::nullopt;
    }
    int end = EndIndex(list);
    int index = FindRecordIndexById(list, selection.ids.front());
    // An ID not found in the table moves nothing and shows nothing.
    if (index < 0)
        return std::nullopt;
    int other = index + step;
    while (other >= 0 && other < end && list.PrinterTable[other].ID == kDeadSlotId)
        other += step;
    // At the top or bottom, or with only dead slots beyond, nothing moves and no message is shown.
    if (other < 0 || other >= end)
        return std::nullopt;
    // Whole records are swapped, so each ID stays with its own settings and only the table order
    // changes.
    std::swap(list.PrinterTable[index], list.PrinterTable[other]);
    list.ListModified = true;
    window.FillList();
    return selection.firstRow + step;
}

} // namespace

std::optional<std::string> ValidatePrinterEntry(const PrinterList& list, UserInterface& ui,
                                                const PrinterEntry& entry, int32_t ownId) {
    // An address of 0 is taken as not entered.
    if (entry.address == 0) {
        Refuse(ui, kEnterAddressMessage);
        return std::nullopt;
    }
    uint32_t last = entry.address & 0xFF;
    if (last == 0 || last == 255) {
        Refuse(ui, kAddressEdgeMessage);
        return std::nullopt;
    }
    if (entry.community.empty()) {
        Refuse(ui, kEnterCommunityMessage);
        return std::nullopt;
    }
    // "v2c:" and "v3:" choose the version; what follows them must be there.
    const CommunityField field = ParseCommunityField(entry.community, SnmpProtocolVersion::V1);
    // A community with no prefix is read as V1. An empty name after a prefix picks its message by
    // the parsed version: V3 asks for a profile, any other version for a v2c community.
    if (field.Name.empty()) {
        Refuse(ui, field.Version == SnmpProtocolVersion::V3 ? kEnterV3ProfileMessage
                                                            : kEnterV2cCommunityMessage);
        return std::nullopt;
    }
    // Duplicates are found by comparing text with text, so a stored address written in another
    // form would not match this formatted one.
    std::string address = FormatAddress(entry.address);
    // The scan stops at the end marker and does not pass over records marked kDeadSlotId.
    for (int i = 0; i < kTableSize && list.PrinterTable[i].ID != kEndMarkId; ++i) {
        const PrinterRecord& record = list.PrinterTable[i];
        // With ownId 0, as for a new printer, every record is checked.
        if (ownId != 0 && record.ID == ownId)
            continue;
        if (FieldText(record.IPAddress) == address) {
            char text[64];
            // The refusal names the ID that already holds the address. snprintf keeps the text
            // within the 64-byte buffer.
            std::snprintf(text, sizeof text, "ID_%dとIPアドレスが同じです", record.ID);
            Refuse(ui, text);
            return std::nullopt;
        }
    }
    return address;
}

void AddPrinter(PrinterList& list, UserInterface& ui, ListWindow& window,
                PrinterEntryDialog& dialog) {
    int n = 0;
    int32_t largest = 0;
    // n stops at the end marker, which is the slot the new record takes. largest skips dead slots,
    // so IDs 1, 4, dead, 2 give the new printer ID 5.
    for (; n < kTableSize && list.PrinterTable[n].ID != kEndMarkId; ++n) {
        if (list.PrinterTable[n].ID != kDeadSlotId && list.PrinterTable[n].ID > largest)
            largest = list.PrinterTable[n].ID;
    }
    // n counts dead slots too, so they use up room until the table is compacted.
    if (n >= kMaxPrinters) {
        Refuse(ui, kTableLimitMessage);
        return;
    }
    PrinterEntry proposed;
    proposed.community = kDefaultCommunity;
    std::optional<std::pair<PrinterEntry, std::string>> accepted =
        AskEntry(list, ui, dialog, largest + 1, 0, proposed);
    if (!accepted)
        return;
    PrinterRecord& record = list.PrinterTable[n];
    // Zeroing first clears fields StoreEntry does not set, such as WorkID, of whatever the slot
    // held before.
    std::memset(&record, 0, sizeof record);
    StoreEntry(record, accepted->first, accepted->second);
    record.ID = largest + 1;
    // The end marker moves one slot down so that it follows the new record.
    list.PrinterTable[n + 1].ID = kEndMarkId;
    ++list.PrinterCount;
    list.ListModified = true;
    window.FillList();
}

void ChangePrinter(PrinterList& list, UserInterface& ui, ListWindow& window,
                   PrinterEntryDialog& dialog, const ListSelection& selection) {
    if (selection.ids.empty() || selection.ids.front() == 0) {
        Refuse(ui, kSelectPrinterMessage);
        return;
    }
    // Each selected printer gets its own dialog in turn. Cancel on one skips it and goes on to the
    // next, and IDs no longer found are passed over.
    for (int32_t id : selection.ids) {
        PrinterRecord* record = FindRecordById(list, id);
        if (record == nullptr)
            continue;
        PrinterEntry entry;
        // The all-ones address cannot be told from a failed parse, as with the
        // classic dotted-address parser: both start over from 0.
        std::optional<uint32_t> address = ParseDottedAddress(FieldText(record->IPAddress));
        if (!address || *address == 0xFFFFFFFFu) {
            Refuse(ui, kBadStoredAddressMessage);
            // After the refusal the dialog opens with address 0, which validation refuses until an
            // address is entered.
            address = 0;
        }
        entry.address = *address;
        entry.community = FieldText(record->Community);
        entry.comment = FieldText(record->Comment);
        std::optional<std::pair<PrinterEntry, std::string>> accepted =
            AskEntry(list, ui, dialog, id, id, entry);
        if (!accepted)
            continue;
        StoreEntry(*record, accepted->first, accepted->second);
        list.ListModified = true;
    }
    // The rows are rebuilt even when every dialog was cancelled.
    window.FillList();
}

void DeletePrinters(PrinterList& list, UserInterface& ui, ListWindow& window,
                    const ListSelection& selection) {
    if (selection.ids.empty() || selection.ids.front() == 0) {
        Refuse(ui, kSelectPrinterMessage);
        return;
    }
    int end = EndIndex(list);
    // New numbers are worked out in WorkID, so ID keeps the numbers the selection names until
    // every selected printer has been handled.
    for (int i = 0; i < end; ++i)
        list.PrinterTable[i].WorkID = list.PrinterTable[i].ID;
    for (int32_t id : selection.ids) {
        PrinterRecord* record = FindRecordById(list, id);
        if (record == nullptr)
            continue;
        std::string question = "以下のプリンタを削除しますか？\n\nID：" + std::to_string(id) +
                               "\nIPアドレス：" + Cp932ToUtf8(FieldText(record->IPAddress)) +
                               "\nコメント：" + Cp932ToUtf8(FieldText(record->Comment));
        // Each printer is confirmed on its own. Cancel keeps that one and goes on to the next.
        if (ShowAppMessage(ui, question, MessageButtons::OKCancel, MessageIcon::Question) !=
            MessageResult::OK)
            continue;
        // deleted is the current working number, which earlier deletions may have lowered. Example
        // with IDs 1 to 5: deleting 2 turns 3, 4, 5 into 2, 3, 4. Deleting 4 (now 3) then turns 5
        // into 3, leaving old 1, 3, 5 as 1, 2, 3.
        int32_t deleted = record->WorkID;
        record->ID = kDeadSlotId;
        // A working number of 0 keeps the deleted record out of the decrements, and it is copied
        // back as its ID below.
        record->WorkID = 0;
        for (int i = 0; i < end; ++i) {
            if (list.PrinterTable[i].WorkID > deleted)
                --list.PrinterTable[i].WorkID;
        }
        --list.PrinterCount;
        list.ListModified = true;
    }
    // The copy back covers the span up to the end index taken before anything was deleted.
    for (int i = 0; i < end; ++i)
        list.PrinterTable[i].ID = list.PrinterTable[i].WorkID;
    CompactTable(list);
    window.FillList();
}

std::optional<int> MovePrinterUp(PrinterList& list, UserInterface& ui, ListWindow& window,
                                 const ListSelection& selection) {
    return MovePrinter(list, ui, window, selection, -1);
}

std::optional<int> MovePrinterDown(PrinterList& list, UserInterface& ui, ListWindow& window,
                                   const ListSelection& selection) {
    return MovePrinter(list, ui, window, selection, 1);
}

void ResetIDs(PrinterList& list, UserInterface& ui, ListWindow& window) {
    // An empty table (end marker first) asks nothing.
    if (list.PrinterTable[0].ID == kEndMarkId)
        return;
    if (ShowAppMessage(ui, kResetIdsQuestion, MessageButtons::OKCancel, MessageIcon::Question) ==
        MessageResult::OK)
        RenumberIDs(list, window);
}

void RenumberIDs(PrinterList& list, ListWindow& window) {
    // The empty-table check is repeated so that this can also be called without ResetIDs'
    // question.
    if (list.PrinterTable[0].ID == kEndMarkId)
        return;
    RenumberIds(list);
    window.FillList();
}

} // namespace qivor
