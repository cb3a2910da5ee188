#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qivor {

// Finding printers in the list by a piece of text: a row is kept when any of its
// cells holds the text. Letters match in either case, and full-width letters,
// digits and signs match their plain forms, so "ｒｉｃｏｈ" finds "RICOH".

// The text in the form rows are compared in (UTF-8): ASCII letters in lower
// case, full-width ASCII and the ideographic space as their plain forms, line
// breaks, tabs and other control characters as spaces.
std::string FoldFilterText(std::string_view utf8);

// The cells of one row (CP932 bytes, as the list shows them) as one folded
// text, the cells kept apart so that no match runs from one into the next.
std::string FilterRowText(std::span<const std::string> cp932Cells);

// Whether a row holds the query (both folded). An empty query is held by every row.
bool RowMatchesFilter(std::string_view rowText, std::string_view foldedQuery);

// The indexes of the rows that hold query (UTF-8, as typed), in their order.
std::vector<int> FilterRows(const std::vector<std::string>& rowTexts, std::string_view query);

// The same among some rows only (in their order): a text typed on from the one
// before can only be held by the rows that held that one.
std::vector<int> FilterRowsAmong(const std::vector<std::string>& rowTexts, std::string_view query,
                                 const std::vector<int>& among);

} // namespace qivor
