#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "qivor/history/usage.h"

namespace qivor {

// The calendar month before the month of today.
UsagePeriod PreviousMonth(const LocalTime& today);

// The pages of every row added up; a counter stays unknown when no row gave it.
struct UsageTotals {
    int Printers = 0;
    int64_t Pages = 0;
    std::optional<int64_t> MonoPages;
    std::optional<int64_t> ColorPages;
    std::optional<int64_t> TwoSidedPages;
};
UsageTotals SumUsage(const std::vector<UsageRow>& rows);

// The indexes of the rows that printed most, most pages first (equal pages by
// address); rows without pages are left out.
std::vector<std::size_t> MostPages(const std::vector<UsageRow>& rows, std::size_t count);

} // namespace qivor
