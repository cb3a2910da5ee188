/*
 * Checks the two user-area numbering functions against hand-worked codes, SjisToHost against
 * chosen characters and non-characters, and the shape of the Shift-JIS-to-host range tables. The
 * last test ties the parts together: for each of the 1880 user-area indices, converting the
 * Shift-JIS user code must give the host user code with the same index.
 */
#include "zorp/codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using zorp::HostUserCode;
using zorp::SjisToHost;
using zorp::SjisUserCode;

TEST(CodesTest, HostUserCodeRunsRowsOf190FromTheUserArea) {
    // Index n lies in row n / 190 and column n % 190; the lead byte is 0x69 plus the row, the
    // trail 0x41 plus the column. 4369 = 22 * 190 + 189 gives 0x7F and 0xFE, and 4370 opens row 23
    // at 0x8041.
    const std::vector<std::pair<std::uint32_t, std::uint16_t>> cases = {
        {0, 0x6941}, {5, 0x6946}, {189, 0x69FE}, {190, 0x6A41}, {4369, 0x7FFE}, {4370, 0x8041}};
    for (const auto& [index, code] : cases) {
        EXPECT_EQ(HostUserCode(index), code) << "index " << index;
    }
}

TEST(CodesTest, SjisUserCodeSkips7FAndRunsRowsOf188) {
    // Trail bytes run from 0x40 to 0xFC with 0x7F skipped, 188 to a row: index 62 is 0x7E, 63
    // jumps to 0x80, 187 reaches 0xFC, and 1879 = 9 * 188 + 187 ends at 0xF9FC.
    const std::vector<std::pair<std::uint32_t, std::uint16_t>> cases = {
        {0, 0xF040}, {62, 0xF07E}, {63, 0xF080}, {187, 0xF0FC}, {188, 0xF140}, {1879, 0xF9FC}};
    for (const auto& [index, code] : cases) {
        EXPECT_EQ(SjisUserCode(index), code) << "index " << index;
    }
}

TEST(CodesTest, KnownCharactersGiveTheirHostCodes) {
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> rows = {
        {0x8140, 0x4140}, {0x8141, 0x4344}, {0x8142, 0x4341}, {0x8143, 0x426B}, {0x824F, 0x42F0},
        {0x8260, 0x42C1}, {0x8281, 0x4281}, {0x829F, 0x4447}, {0x8340, 0x4347}, {0x839F, 0x4161},
        {0x8440, 0x41C0}, {0x889F, 0x4867}, {0x9040, 0x4EE5}, {0xE040, 0x5DB5}, {0xEAA4, 0x6885},
        {0xFA40, 0x41B1}, {0xFC4B, 0x6856}, {0xF040, 0x6941}, {0xF0FC, 0x69FC}, {0xF140, 0x69FD},
        {0xF9FC, 0x72EA}};
    for (const auto& [sjis, host] : rows) {
        EXPECT_EQ(SjisToHost(sjis), host) << std::hex << "sjis 0x" << sjis;
    }
}

TEST(CodesTest, CodesOutsideTheTablesOrNotCharactersGiveZero) {
    // The cases cover a single-byte code, trail bytes 0x3F, 0x7F and 0xFD, 0x84C0 just past the
    // 896-entry range that starts at 0x8140, and codes that fall in no range.
    for (std::uint16_t sjis : {0x0041, 0x813F, 0x817F, 0x81FD, 0x84C0, 0x8540, 0x888F, 0xA0A0,
                               0xEAB0, 0xF07F, 0xFC50, 0xFFFF}) {
        EXPECT_EQ(SjisToHost(sjis), 0) << std::hex << "sjis 0x" << sjis;
    }
}

TEST(CodesTest, TablesHaveTheirSizesAndNonZeroCounts) {
    struct Expected {
        std::uint16_t first;
        std::size_t entries;
        std::size_t nonZero;
    };
    const Expected expected[zorp::kSjisHostRangeCount] = {{0x8140, 896, 522},
                                                          {0x8890, 1904, 1410},
                                                          {0x9040, 4032, 2965},
                                                          {0xE040, 2672, 1980},
                                                          {0xF040, 3088, 2268}};
    const zorp::SjisHostRange* ranges = zorp::SjisHostRanges();
    for (std::size_t r = 0; r < zorp::kSjisHostRangeCount; ++r) {
        EXPECT_EQ(ranges[r].first, expected[r].first);
        ASSERT_EQ(ranges[r].size, expected[r].entries);
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < ranges[r].size; ++i) {
            // Each table is indexed by the whole code minus first, so it holds every trail byte of
            // each lead byte, gaps included; the low byte of first + i is the trail.
            const std::uint8_t trail = static_cast<std::uint8_t>(ranges[r].first + i);
            const bool character = trail >= 0x40 && trail != 0x7F && trail <= 0xFC;
            // A non-zero entry at a gap position would make that non-character convert, so every
            // non-zero entry must sit on a character position.
            if (ranges[r].hostCodes[i] != 0) {
                ++nonZero;
                EXPECT_TRUE(character) << std::hex << "position 0x" << ranges[r].first + i;
            }
        }
        EXPECT_EQ(nonZero, expected[r].nonZero) << "range " << r;
    }
}

TEST(CodesTest, UserDefinedAreaFollowsTheNumberingRules) {
    // 1880 indices are exactly ten rows of 188, from 0xF040 through 0xF9FC.
    for (std::uint32_t i = 0; i < 1880; ++i) {
        ASSERT_EQ(SjisToHost(SjisUserCode(i)), HostUserCode(i)) << "index " << i;
    }
}

} // namespace
