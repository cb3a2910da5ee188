#include "qivor/app/list_filter.h"

#include <algorithm>
#include <cstring>

#include "qivor/model/text_encoding.h"

namespace qivor {

namespace {

// Never produced by folding: cells are joined with it.
constexpr char kCellSeparator = '\x1F';

void AppendFolded(std::string& out, std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            if (byte == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i; // a CR LF is one line break, shown as one space: the LF's
            if (byte < 0x20 || byte == 0x7F)
                out += ' ';
            else if (byte >= 'A' && byte <= 'Z')
                out += static_cast<char>(byte - 'A' + 'a');
            else
                out += static_cast<char>(byte);
            ++i;
            continue;
        }
        std::size_t length = Utf8CharLength(utf8.substr(i));
        if (length == 0) { // not UTF-8: kept as it is, it only matches itself
            out += utf8[i++];
            continue;
        }
        if (length == 3) {
            const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
            const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
            const unsigned code = ((byte & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            if (code >= 0xFF01 && code <= 0xFF5E) { // full-width ASCII
                AppendFolded(out, std::string(1, static_cast<char>(code - 0xFF01 + 0x21)));
                i += length;
                continue;
            }
            if (code == 0x3000) {
                out += ' ';
                i += length;
                continue;
            }
        }
        out.append(utf8.substr(i, length));
        i += length;
    }
}

} // namespace

std::string FoldFilterText(std::string_view utf8) {
    std::string folded;
    folded.reserve(utf8.size());
    AppendFolded(folded, utf8);
    return folded;
}

std::string FilterRowText(const std::vector<std::string>& cp932Cells) {
    std::string row;
    for (const std::string& cell : cp932Cells) {
        if (!row.empty())
            row += kCellSeparator;
        // Most cells (numbers, addresses, states) are ASCII, which needs no conversion.
        const bool ascii = std::all_of(cell.begin(), cell.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        AppendFolded(row, ascii ? std::string_view(cell) : std::string_view(Cp932ToUtf8(cell)));
    }
    return row;
}

bool RowMatchesFilter(std::string_view rowText, std::string_view foldedQuery) {
    // glibc's memmem is several times faster than a search that stops at every
    // byte equal to the first of the query, and in a list of addresses and
    // counts a digit is everywhere.
    return foldedQuery.empty() || memmem(rowText.data(), rowText.size(), foldedQuery.data(),
                                         foldedQuery.size()) != nullptr;
}

std::vector<int> FilterRows(const std::vector<std::string>& rowTexts, std::string_view query) {
    const std::string folded = FoldFilterText(query);
    std::vector<int> rows;
    rows.reserve(rowTexts.size());
    for (std::size_t row = 0; row < rowTexts.size(); ++row) {
        if (RowMatchesFilter(rowTexts[row], folded))
            rows.push_back(static_cast<int>(row));
    }
    return rows;
}

std::vector<int> FilterRowsAmong(const std::vector<std::string>& rowTexts, std::string_view query,
                                 const std::vector<int>& among) {
    const std::string folded = FoldFilterText(query);
    std::vector<int> rows;
    rows.reserve(among.size());
    for (int row : among) {
        if (RowMatchesFilter(rowTexts[static_cast<std::size_t>(row)], folded))
            rows.push_back(row);
    }
    return rows;
}

} // namespace qivor
