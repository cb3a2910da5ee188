#include "qivor/app/list_filter.h"

#include <gtest/gtest.h>

#include "qivor/model/text_encoding.h"

namespace qivor {
namespace {

std::vector<std::string> Row(std::initializer_list<std::string_view> utf8Cells) {
    std::vector<std::string> cells;
    for (std::string_view cell : utf8Cells)
        cells.push_back(Utf8ToCp932(cell));
    return cells;
}

TEST(ListFilter, KeepsTheRowsWhereAnyCellHoldsTheText) {
    const std::vector<std::string> rows = {
        FilterRowText(Row(
            {"1", "経理部 2F", "192.168.1.10", "RICOH IM C3000", "1200", "", "", "", "Online"})),
        FilterRowText(Row(
            {"2", "総務部", "192.168.1.11", "Canon iR-ADV", "300", "soumu-pr", "", "", "NoPaper"})),
        FilterRowText(
            Row({"3", "営業部\r\n窓側", "10.0.0.5", "ricoh SP", "Not Support", "", "", "", ""})),
    };
    struct Case {
        const char* query;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"", {0, 1, 2}},
        {"ricoh", {0, 2}},       // either case
        {"ＲＩＣＯＨ", {0, 2}},  // full-width letters
        {"２Ｆ", {0}},           // full-width digit
        {"経理", {0}},           // Japanese in a comment
        {"192.168.1.1", {0, 1}}, // part of an address
        {"nopaper", {1}},        // the status cell
        {"営業部 窓側", {2}},    // a line break inside a cell reads as a space
        {"営業部　窓側", {2}},   // so does the ideographic space typed
        {"Support", {2}},        // the count column
        {"300192", {}},          // never across two cells
        {"Online1", {}},         // nor from the last cell of one row into the next row
        {"😀", {}},               // a character no printer can hold
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterRows(rows, c.query), c.rows) << c.query;
    // Typed on: only the rows given are looked at.
    EXPECT_EQ(FilterRowsAmong(rows, "ricoh", {2}), std::vector<int>{2});
    EXPECT_EQ(FilterRowsAmong(rows, "ricoh im", {0, 2}), std::vector<int>{0});
}

TEST(ListFilter, ShiftJisTrailBytesNeverMatchLetters) {
    // "ソ" is 0x83 0x5C and "ア" 0x83 0x41 in Shift-JIS: a byte-wise search would
    // find "\" and "A" in them.
    const std::vector<std::string> rows = {FilterRowText(Row({"ソア"}))};
    EXPECT_TRUE(FilterRows(rows, "A").empty());
    EXPECT_TRUE(FilterRows(rows, "\\").empty());
    EXPECT_EQ(FilterRows(rows, "ア"), std::vector<int>{0});
}

// A row's cells are decoded through a table instead of a conversion each: every
// byte and every two bytes (a character, a lead byte before a bad trail, ...)
// with a CR LF and a lead byte cut off after them read as their UTF-8 form does.
TEST(ListFilter, CellsReadAsTheirUtf8FormReads) {
    std::string differing;
    auto check = [&](const std::string& cell) {
        const std::string row = FilterRowText(std::vector<std::string>{cell});
        if (row != FoldFilterText(Cp932ToUtf8(cell)) && differing.size() < 200)
            differing += " " + std::to_string(static_cast<unsigned char>(cell[0])) + "," +
                         std::to_string(static_cast<unsigned char>(cell[1]));
    };
    for (int first = 1; first < 256; ++first) {
        for (int second = 1; second < 256; ++second)
            check({static_cast<char>(first), static_cast<char>(second), 'Q', '\r', '\n', '\x82'});
    }
    EXPECT_EQ(differing, "");
}

} // namespace
} // namespace qivor
