#pragma once

#include <string>
#include <utility>
#include <vector>

#include "qivor/history/history_database.h"
#include "qivor/model/printer_table.h"

namespace qivor {

// The conditions that count for the alert mail (the others are warnings a
// printer works on with, or said by the supplies already).
inline constexpr int kAlertConditions[] = {1, 3, 4, 5, 7, 8, 9, 10, 12, 14};
inline constexpr std::string_view kOfflineItem = "offline";

// The attention items of one printer's reading, in order: "condition:noPaper",
// "supply:LOW:<description>" (LOW, EMPTY or FULL; the description in CP932).
std::vector<std::string> AttentionItems(const PrinterRecord& record, int warnPercent);

// What began and what ended at one printer since the state last sent.
struct AttentionChange {
    std::string Address;
    std::string Comment; // CP932
    std::string Model;   // CP932
    std::vector<std::string> Began;
    std::vector<std::string> Ended;
};

// The outcome of comparing one collection with the kept states.
struct AttentionUpdate {
    std::vector<AttentionChange> Changes; // one per printer with a change, in table order
    // The states to keep when the mail went out (or none was due): what was
    // found now. When it did not go out, Unsent keeps the states last sent with
    // the new counts of missed collections, so the changes go out next time.
    std::vector<std::pair<std::string, AttentionState>> Sent;
    std::vector<std::pair<std::string, AttentionState>> Unsent;
};

// Compares every queried printer of the list with its kept state. A printer
// that answered has the items of its reading; one that did not (its model "No
// Response") keeps its last state until it has missed offlineAfter collections
// in a row, and is then offline (its other items kept). Records with an address
// that could not be used are passed over.
AttentionUpdate CompareAttention(const PrinterList& list, const std::vector<int>& queried,
                                 const std::vector<std::pair<std::string, AttentionState>>& kept,
                                 int warnPercent, int offlineAfter);

// An item in Japanese (UTF-8): "トナー切れ", "Black Toner 残りわずか", "応答なし".
std::string AttentionItemText(const std::string& item);

// The alert mail's subject and body (CP932, lines ended by LF): what began (発生)
// and what ended (回復), printer by printer.
std::string AlertMailSubject();
std::string AlertMailBody(const std::vector<AttentionChange>& changes, const std::string& time);

} // namespace qivor
