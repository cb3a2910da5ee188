#include "qivor/app/list_view.h"
#include "qivor/app/supply_column.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "qivor/model/fixed_text.h"

namespace qivor {

namespace {

// The value of a count's leading digits, 0 when there are none. Wide enough for
// any 32-bit counter; longer digit runs are held at the largest value.
uint64_t LeadingValue(std::string_view text) {
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value > (UINT64_MAX - 9) / 10 ? UINT64_MAX
                                              : value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

template <typename T> int Compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Byte-wise, as unsigned bytes; -1, 0 or 1 so that the result can be negated.
int CompareText(std::string_view a, std::string_view b) {
    int result = a.compare(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// The column's order of a before b in the ascending sense the Part's table gives
// for SortToggle 0; a negative result puts a first.
int CompareForToggleZero(const PrinterRecord& a, const PrinterRecord& b, int column) {
    switch (column) {
    case 0:
        return Compare(b.ID, a.ID);
    case 1:
        return CompareText(FieldText(a.Comment), FieldText(b.Comment));
    case 2:
        return CompareText(FieldText(a.IPAddress), FieldText(b.IPAddress));
    case 3:
        return CompareText(FieldText(a.Model), FieldText(b.Model));
    case 4: {
        std::string_view x = FieldText(a.Count);
        std::string_view y = FieldText(b.Count);
        if (x.starts_with("No") || y.starts_with("No"))
            return CompareText(x, y);
        return Compare(LeadingValue(x), LeadingValue(y));
    }
    case 5:
        return CompareText(FieldText(a.SysName), FieldText(b.SysName));
    case 6:
        return CompareText(FieldText(a.SysLocation), FieldText(b.SysLocation));
    case 7:
        return CompareText(FieldText(a.SysContact), FieldText(b.SysContact));
    case 8:
        return Compare(b.PrinterStatus, a.PrinterStatus);
    case kSupplyColumn: // lowest first
        return Compare(SupplySortRank(a), SupplySortRank(b));
    default:
        return 0;
    }
}

// Puts the records into the order given by order (order[k] = the old index of
// the record that goes to place k), moving each record along its cycle with one
// spare record.
void ApplyOrder(PrinterRecord* records, std::vector<int>& order) {
    auto spare = std::make_unique<PrinterRecord>();
    for (int start = 0; start < static_cast<int>(order.size()); ++start) {
        if (order[start] == start)
            continue;
        *spare = records[start];
        int place = start;
        while (order[place] != start) {
            int from = order[place];
            records[place] = records[from];
            order[place] = place;
            place = from;
        }
        records[place] = *spare;
        order[place] = place;
    }
}

} // namespace

bool DebugStatusOn(const Settings& settings) {
    return FieldText(settings.Debug) == "YES";
}

std::vector<int> FillListRows(PrinterList& list) {
    std::vector<int> rows;
    rows.reserve(kMaxPrinters);
    ForEachLiveRecord(list, [&](int index, const PrinterRecord&) { rows.push_back(index); });
    list.PrinterCount = static_cast<int32_t>(rows.size());
    return rows;
}

std::string CellText(const PrinterRecord& record, int column, bool debugStatus) {
    switch (column) {
    case 0:
        return std::to_string(record.ID);
    case 1:
        return std::string(FieldText(record.Comment));
    case 2:
        return std::string(FieldText(record.IPAddress));
    case 3:
        return std::string(FieldText(record.Model));
    case 4:
        return std::string(FieldText(record.Count));
    case 5:
        return std::string(FieldText(record.SysName));
    case 6:
        return std::string(FieldText(record.SysLocation));
    case 7:
        return std::string(FieldText(record.SysContact));
    case 8:
        return StatusText(record, debugStatus);
    default:
        return std::string();
    }
}

int32_t SelectedID(std::string_view firstColumnText) {
    if (firstColumnText.empty() || firstColumnText[0] < '0' || firstColumnText[0] > '9')
        return 0;
    return ParseDecimalClamped(firstColumnText);
}

void SortByColumn(PrinterList& list, SortState& sort, int column) {
    sort.SortColumn = column;
    int count = EndIndex(list);
    if (count > kMaxPrinters)
        count = kMaxPrinters;
    int direction = sort.SortToggle == 0 ? 1 : -1;
    const PrinterRecord* records = list.PrinterTable;
    // The order is worked out on indexes and then applied, so that each record of
    // 7 KB moves once. A merge sort, since the count column's mixed rule is not a
    // strict order: a quicksort could run off the range on it.
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return direction * CompareForToggleZero(records[a], records[b], column) < 0;
    });
    ApplyOrder(list.PrinterTable, order);
    sort.SortToggle = sort.SortToggle == 0 ? 1 : 0;
    list.ListModified = true;
}

std::string SortedColumnTitle(int column, int sortedColumn, const SortState& sort) {
    std::string title(column == kSupplyColumn ? kSupplyColumnTitle : kListColumns[column].title);
    if (column == sortedColumn)
        title += sort.SortToggle == 1 ? kSortMarkUp : kSortMarkDown;
    return title;
}

} // namespace qivor
