/*
 * Reduces usage rows to what a summary shows: the month before a given day, totals over all rows,
 * and the indexes of the rows with the most pages. Each function works on its arguments alone.
 */
#include "qivor/history/usage_summary.h"

#include <algorithm>

namespace qivor {

UsagePeriod PreviousMonth(const LocalTime& today) {
    LocalTime month = today;
    // Day 1 exists in every month, so stepping back from 31 March gives 1 February rather than a
    // 31 February; January steps back to December of the year before.
    month.day = 1;
    if (--month.month == 0) {
        month.month = 12;
        --month.year;
    }
    return CurrentMonth(month);
}

UsageTotals SumUsage(const std::vector<UsageRow>& rows) {
    UsageTotals totals;
    // A total becomes known, zero included, at the first row that gave the counter.
    auto add = [](std::optional<int64_t>& total, const std::optional<int64_t>& pages) {
        if (pages)
            total = total.value_or(0) + *pages;
    };
    for (const UsageRow& row : rows) {
        ++totals.Printers;
        totals.Pages += row.Pages;
        add(totals.MonoPages, row.MonoPages);
        add(totals.ColorPages, row.ColorPages);
        add(totals.TwoSidedPages, row.TwoSidedPages);
    }
    return totals;
}

std::vector<std::size_t> MostPages(const std::vector<UsageRow>& rows, std::size_t count) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].Pages > 0)
            order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&rows](std::size_t a, std::size_t b) {
        if (rows[a].Pages != rows[b].Pages)
            return rows[a].Pages > rows[b].Pages;
        return rows[a].Address < rows[b].Address;
    });
    if (order.size() > count)
        order.resize(count);
    return order;
}

} // namespace qivor
