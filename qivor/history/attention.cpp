/*
 * Turns printer readings into attention items, compares them with each address's kept state, and
 * writes the changes as an alert mail in CP932. The items are alert conditions, supply warnings
 * and "offline". CompareAttention takes each distinct usable address once. It builds the new state
 * from AttentionItems, or carries the old state forward for a printer that did not answer. Began
 * and Ended come from list differences. Recoveries drops an ended supply item when the same supply
 * began another warning. The caller stores Sent or Unsent depending on whether the mail went out.
 * AttentionItemText reads items back by their prefixes.
 */
#include "qivor/history/attention.h"

#include <algorithm>
#include <cstring>

#include "qivor/history/supply_status.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_words.h"
#include "qivor/model/text_encoding.h"

namespace qivor {

namespace {

constexpr std::string_view kConditionPrefix = "condition:";
constexpr std::string_view kSupplyPrefix = "supply:";

// A printer whose SNMPv3 agent refused QIVOR read nothing: like one that did not
// answer, it keeps the state it had (and goes offline after OfflineAfter
// collections) instead of seeming to recover from every problem it had.
bool Answered(const PrinterRecord& record) {
    return PrinterAnswered(FieldText(record.Model));
}

bool UsableAddress(const PrinterRecord& record) {
    // An empty address, or the model text "Invalid IP Address", marks a record whose address could
    // not be used.
    return record.IPAddress[0] != '\0' && std::strcmp(record.Model, "Invalid IP Address") != 0;
}

// Keeps the order of items and drops each one equal to any entry of others.
std::vector<std::string> Without(const std::vector<std::string>& items,
                                 const std::vector<std::string>& others) {
    std::vector<std::string> rest;
    for (const std::string& item : items)
        if (std::find(others.begin(), others.end(), item) == others.end())
            rest.push_back(item);
    return rest;
}

// The supply an item names ("supply:LOW:Black" -> "Black"); empty for others.
std::string SupplyOf(const std::string& item) {
    if (item.compare(0, kSupplyPrefix.size(), kSupplyPrefix) != 0)
        return {};
    // Searches from just past the prefix: in "supply:LOW:Black" the colon is found at index 10,
    // giving "Black". Padding spaces stay, so "Black " and "Black" are different supplies.
    const std::size_t colon = item.find(':', kSupplyPrefix.size());
    return colon == std::string::npos ? std::string() : item.substr(colon + 1);
}

// A supply that went from LOW to EMPTY (or back) began its new warning; its old
// one did not end in a recovery.
std::vector<std::string> Recoveries(const std::vector<std::string>& ended,
                                    const std::vector<std::string>& began) {
    std::vector<std::string> recoveries;
    // Example: before holds "supply:LOW:Black" and now holds "supply:EMPTY:Black". The LOW item
    // ends and the EMPTY item begins, both naming Black, so the LOW item is not reported as
    // recovered.
    for (const std::string& item : ended) {
        const std::string supply = SupplyOf(item);
        const bool replaced =
            !supply.empty() && std::any_of(began.begin(), began.end(), [&](const std::string& b) {
                return SupplyOf(b) == supply;
            });
        if (!replaced)
            recoveries.push_back(item);
    }
    return recoveries;
}

std::string_view WarningWord(std::string_view warning) {
    if (warning == "LOW")
        return "残りわずか";
    if (warning == "EMPTY")
        return "空";
    if (warning == "FULL")
        return "満杯";
    // An unknown warning is shown as it is.
    return warning;
}

} // namespace

std::vector<std::string> AttentionItems(const PrinterRecord& record, int warnPercent) {
    std::vector<std::string> items;
    // Conditions come first, in kAlertConditions order, then supplies in table order, so the same
    // reading gives the same list every time.
    for (int bit : kAlertConditions)
        if (HasCondition(record, bit))
            items.push_back(std::string(kConditionPrefix) + std::string(ConditionName(bit)));
    // The count is clamped to 0..kMaxSupplies, so a bad count never reads past the supplies table.
    const int supplies = std::clamp(record.SupplyCount, 0, kMaxSupplies);
    for (int i = 0; i < supplies; ++i) {
        const PrinterSupply& supply = record.Supplies[i];
        const std::string_view warning = SupplyWarning(supply, warnPercent);
        if (warning.empty())
            continue;
        // The description stays in CP932. A second row with the same text becomes
        // "supply:LOW:Black " and a third gets two spaces; AttentionItemText trims them.
        std::string item = std::string(kSupplyPrefix) + std::string(warning) + ":" +
                           std::string(FieldText(supply.Description));
        // Two rows of the same name stay two items.
        while (std::find(items.begin(), items.end(), item) != items.end())
            item += " ";
        items.push_back(item);
    }
    return items;
}

AttentionUpdate CompareAttention(const PrinterList& list, const std::vector<int>& queried,
                                 const std::vector<std::pair<std::string, AttentionState>>& kept,
                                 int warnPercent, int offlineAfter) {
    AttentionUpdate update;
    std::vector<std::string> seen;
    for (int index : queried) {
        // Indexes outside the table are ignored.
        if (index < 0 || index >= kTableSize)
            continue;
        const PrinterRecord& record = list.PrinterTable[index];
        // Records that are not live, the end marker, and unusable addresses are not printers.
        if (!IsLive(record) || record.ID == kEndMarkId || !UsableAddress(record))
            continue;
        const std::string address(FieldText(record.IPAddress));
        // The same address twice in one list is one printer.
        if (std::find(seen.begin(), seen.end(), address) != seen.end())
            continue;
        seen.push_back(address);

        // An address with no kept state starts empty; if kept lists an address twice, the last
        // entry wins.
        AttentionState before;
        for (const auto& [keptAddress, state] : kept)
            if (keptAddress == address)
                before = state;
        AttentionState now;
        if (Answered(record)) {
            now.Sent = AttentionItems(record, warnPercent);
            now.Missed = 0;
        } else {
            // Example with offlineAfter 3: Missed goes 1 and then 2 while the old items are
            // carried forward. On the third silent collection "offline" is added, and later misses
            // do not add it twice. When the printer answers again, Missed returns to 0 and
            // "offline" ends as a recovery.
            now.Missed = before.Missed + 1;
            now.Sent = before.Sent;
            const bool offline =
                std::find(now.Sent.begin(), now.Sent.end(), kOfflineItem) != now.Sent.end();
            if (now.Missed >= offlineAfter && !offline)
                now.Sent.push_back(std::string(kOfflineItem));
        }
        AttentionChange change;
        change.Address = address;
        change.Comment = FieldText(record.Comment);
        // A printer that did not answer has no model this time.
        if (Answered(record))
            change.Model = FieldText(record.Model);
        change.Began = Without(now.Sent, before.Sent);
        // Ended needs Began, so Began is computed first.
        change.Ended = Recoveries(Without(before.Sent, now.Sent), change.Began);
        if (!change.Began.empty() || !change.Ended.empty())
            update.Changes.push_back(std::move(change));
        // Unsent keeps the items last sent, so the same changes are found again next time. It
        // takes the new miss count, so counting toward offline does not restart.
        AttentionState unsent = before;
        unsent.Missed = now.Missed;
        update.Sent.emplace_back(address, std::move(now));
        update.Unsent.emplace_back(address, std::move(unsent));
    }
    return update;
}

std::string AttentionItemText(const std::string& item) {
    if (item == kOfflineItem)
        return "応答なし";
    // Names are looked up among all kConditionCount bits, not only the alert ones; an unknown name
    // is shown raw.
    if (item.compare(0, kConditionPrefix.size(), kConditionPrefix) == 0) {
        const std::string name = item.substr(kConditionPrefix.size());
        for (int bit = 0; bit < kConditionCount; ++bit)
            if (ConditionName(bit) == name)
                return std::string(ConditionWord(bit));
        return name;
    }
    if (item.compare(0, kSupplyPrefix.size(), kSupplyPrefix) == 0) {
        const std::string rest = item.substr(kSupplyPrefix.size());
        const std::size_t colon = rest.find(':');
        if (colon != std::string::npos) {
            std::string description = rest.substr(colon + 1);
            // Removes the spaces added to keep duplicate rows apart.
            while (!description.empty() && description.back() == ' ')
                description.pop_back();
            // Only the description is CP932 and needs converting; the warning word is already
            // UTF-8.
            return Cp932ToUtf8(description) + " " + std::string(WarningWord(rest.substr(0, colon)));
        }
    }
    // Anything else, including a supply item without a second colon, is converted whole.
    return Cp932ToUtf8(item);
}

std::string AlertMailSubject() {
    return Utf8ToCp932("[QIVOR]プリンタの状態が変わりました");
}

std::string AlertMailBody(const std::vector<AttentionChange>& changes, const std::string& time) {
    // The body is built in UTF-8 and converted to CP932 once at the end. The CP932 comment and
    // model are therefore converted to UTF-8 first, so the whole text has one encoding.
    std::string body = "プリンタの状態が変わりました。(" + time + ")\n";
    for (const AttentionChange& change : changes) {
        body += "\n" + change.Address;
        if (!change.Comment.empty())
            body += " " + Cp932ToUtf8(change.Comment);
        if (!change.Model.empty())
            body += " (" + Cp932ToUtf8(change.Model) + ")";
        body += "\n";
        for (const std::string& item : change.Began)
            body += "  発生: " + AttentionItemText(item) + "\n";
        for (const std::string& item : change.Ended)
            body += "  回復: " + AttentionItemText(item) + "\n";
    }
    return Utf8ToCp932(body);
}

} // namespace qivor
