/*
 * Tests the bitmap transforms against hand-worked dots and against formulas written independently.
 * Bitmaps hold one bit per dot, each row packed most significant bit first; the square sizes are
 * 64, 24 and 32 dots (512, 72 and 128 bytes). SetDot, GetDot and InkCount address and count dots
 * in that layout. MergeTwoPlanes is checked against a byte formula, and Reduce64To32 against a
 * dot-by-dot restatement of its rule on random glyphs.
 */
#include "zorp/transforms.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace {

using Bitmap64 = std::array<std::uint8_t, 512>;
using Bitmap24 = std::array<std::uint8_t, 72>;
using Bitmap32 = std::array<std::uint8_t, 128>;

void SetDot(std::uint8_t* bitmap, int rowBytes, int row, int column) {
    // For example, column 10 of a 3-byte row is byte 1 with mask 0x80 >> 2 = 0x20.
    bitmap[row * rowBytes + column / 8] |= static_cast<std::uint8_t>(0x80U >> (column % 8));
}

bool GetDot(const std::uint8_t* bitmap, int rowBytes, int row, int column) {
    return bitmap[row * rowBytes + column / 8] & (0x80U >> (column % 8));
}

int InkCount(const std::uint8_t* bitmap, int size) {
    int count = 0;
    for (int i = 0; i < size; ++i) {
        count += __builtin_popcount(bitmap[i]);
    }
    return count;
}

TEST(MergeTwoPlanesTest, LeftHalfMovesOneDotLeft) {
    std::array<std::uint8_t, 120> halves{};
    // Bytes 4 to 51 are the left plane, two bytes for each of 24 rows.
    for (int i = 4; i < 52; ++i) {
        halves[i] = 0xFF;
    }
    Bitmap24 out{};
    zorp::MergeTwoPlanes(halves.data(), out.data());
    for (int row = 0; row < 24; ++row) {
        EXPECT_EQ(out[row * 3], 0xFF);
        // With all 16 left dots inked, the first is shifted out: 0xFFFF00 doubled and cut to 24
        // bits is 0xFFFE00, so columns 0 to 14 carry ink.
        EXPECT_EQ(out[row * 3 + 1], 0xFE);
        EXPECT_EQ(out[row * 3 + 2], 0x00);
    }
}

TEST(MergeTwoPlanesTest, RightHalfStartsAtColumn12) {
    std::array<std::uint8_t, 120> halves{};
    halves[64] = 0x80;
    Bitmap24 out{};
    zorp::MergeTwoPlanes(halves.data(), out.data());
    EXPECT_EQ(out[0], 0x00);
    // 0x80 at byte 64 becomes 0x80 >> 5 = 0x04 in the middle byte, doubled to 0x08: column 8 + 4 =
    // 12.
    EXPECT_EQ(out[1], 0x08);
    EXPECT_EQ(out[2], 0x00);
    EXPECT_EQ(InkCount(out.data(), 72), 1);
}

TEST(MergeTwoPlanesTest, AgreesWithTheByteFormulaAndIgnoresUnusedBytes) {
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::array<std::uint8_t, 120> halves{};
        for (auto& b : halves) {
            // All 120 bytes are random, including 0-3, 52-63 and 112-119, which the formula never
            // reads, so any use of them would break agreement.
            b = static_cast<std::uint8_t>(random());
        }
        Bitmap24 out{};
        zorp::MergeTwoPlanes(halves.data(), out.data());
        for (int row = 0; row < 24; ++row) {
            const std::uint32_t a = halves[4 + 2 * row], b = halves[5 + 2 * row];
            const std::uint32_t c = halves[64 + 2 * row], d = halves[65 + 2 * row];
            const std::uint32_t value =
                ((a * 65536 + (b | (c >> 5)) * 256 + ((c * 8) % 256)) * 2 + (d >> 4)) % 16777216;
            ASSERT_EQ(out[row * 3], value >> 16);
            ASSERT_EQ(out[row * 3 + 1], (value >> 8) & 0xFF);
            ASSERT_EQ(out[row * 3 + 2], value & 0xFF);
        }
    }
}

TEST(Reduce64To24Test, SingleDotsLandInTheirGroups) {
    struct Case {
        int row, column, outRow, outColumn;
    };
    // Each case expects exactly one output dot; source rows 7 and 8, though adjacent, land in
    // output rows 2 and 3.
    for (const Case& c : {Case{7, 7, 2, 2}, Case{8, 8, 3, 3}, Case{0, 0, 0, 0}, Case{2, 5, 0, 1},
                          Case{63, 63, 23, 23}, Case{61, 58, 22, 21}}) {
        Bitmap64 source{};
        SetDot(source.data(), 8, c.row, c.column);
        Bitmap24 out{};
        zorp::Reduce64To24(source.data(), out.data());
        EXPECT_TRUE(GetDot(out.data(), 3, c.outRow, c.outColumn)) << c.row << "," << c.column;
        EXPECT_EQ(InkCount(out.data(), 72), 1) << c.row << "," << c.column;
    }
}

TEST(Reduce64To24Test, AllInkStaysAllInkAndBlankStaysBlank) {
    Bitmap64 full;
    full.fill(0xFF);
    Bitmap24 out{};
    zorp::Reduce64To24(full.data(), out.data());
    EXPECT_EQ(InkCount(out.data(), 72), 24 * 24);
    Bitmap64 blank{};
    // out still holds the all-ink result, so this also checks that every output byte is
    // overwritten.
    zorp::Reduce64To24(blank.data(), out.data());
    EXPECT_EQ(InkCount(out.data(), 72), 0);
}

TEST(Reduce64To32Test, AllInkGivesAllInkIncludingTheLastRow) {
    Bitmap64 full;
    full.fill(0xFF);
    Bitmap32 out{};
    zorp::Reduce64To32(full.data(), out.data());
    // Output row 31 pairs source rows 62 and 63 with no row below them, and the rule counts that
    // missing row as not full.
    EXPECT_EQ(InkCount(out.data(), 128), 32 * 32);
}

TEST(Reduce64To32Test, LoneDotLosesTheMajority) {
    Bitmap64 source{};
    SetDot(source.data(), 8, 0, 0);
    Bitmap32 out{};
    zorp::Reduce64To32(source.data(), out.data());
    // At dot (0,0), ink in row 0 and the third row not being full let the pair pass, but only f[0]
    // is set, and output dot 0 needs two of f[0], f[1] and f[2].
    EXPECT_EQ(InkCount(out.data(), 128), 0);
}

TEST(Reduce64To32Test, TwoFullRowsGiveOneFullRow) {
    Bitmap64 source{};
    for (int i = 0; i < 16; ++i) {
        source[i] = 0xFF;
    }
    Bitmap32 out{};
    zorp::Reduce64To32(source.data(), out.data());
    // Output dot 31 still passes: its window f[62], f[63], f[64] has two set, because f[64] is
    // always false.
    EXPECT_EQ(InkCount(out.data(), 4), 32);
    EXPECT_EQ(InkCount(out.data() + 4, 124), 0);
}

TEST(Reduce64To32Test, FullThirdRowVetoesAPairSeenInOneRowOnly) {
    // Row 0 has ink in columns 0-3, row 1 none, row 2 is full: pairs pass only with two of
    // pa, pb and "row 2 not full", so nothing in output row 0 survives.
    Bitmap64 source{};
    source[0] = 0xF0;
    for (int i = 16; i < 24; ++i) {
        source[i] = 0xFF;
    }
    Bitmap32 out{};
    zorp::Reduce64To32(source.data(), out.data());
    EXPECT_EQ(InkCount(out.data(), 4), 0);
    // Without the full third row the same dots pass the pair test and win the vote.
    source.fill(0);
    source[0] = 0xF0;
    zorp::Reduce64To32(source.data(), out.data());
    EXPECT_EQ(out[0], 0xC0);
}

// The 32-dot reduction dot by dot, as its rule reads.
Bitmap32 Reduce64To32ByDots(const Bitmap64& source) {
    auto ink = [&](int row, int column) {
        // Dots past row or column 63 count as blank, so row 64, the third row for output row 31,
        // is never full.
        return row < 64 && column < 64 && GetDot(source.data(), 8, row, column);
    };
    Bitmap32 out{};
    for (int o = 0; o < 32; ++o) {
        const int a = 2 * o, b = 2 * o + 1, t = 2 * o + 2;
        // f[64] is never set; it only pads the window of output dot 31.
        bool f[65] = {};
        for (int q = 0; q < 32; ++q) {
            const bool pa = ink(a, 2 * q) || ink(a, 2 * q + 1);
            const bool pb = ink(b, 2 * q) || ink(b, 2 * q + 1);
            const bool nt = !(ink(t, 2 * q) && ink(t, 2 * q + 1));
            // A column pair passes on at least two of three: ink in row a, ink in row b, and row t
            // not fully inked across the pair.
            const bool passes = int(pa) + int(pb) + int(nt) >= 2;
            for (int d = 2 * q; d <= 2 * q + 1; ++d) {
                f[d] = passes && (ink(a, d) || ink(b, d));
            }
        }
        for (int s = 0; s < 32; ++s) {
            // Windows overlap by one dot, so output dot s reads f at 2s, 2s+1 and 2s+2.
            if (int(f[2 * s]) + int(f[2 * s + 1]) + int(f[2 * s + 2]) >= 2) {
                SetDot(out.data(), 4, o, s);
            }
        }
    }
    return out;
}

TEST(Reduce64To32Test, AgreesWithTheDotRuleOnRandomGlyphs) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        Bitmap64 source{};
        // Sparse to dense glyphs, so that every branch of the pair test is met.
        const unsigned density = 1 + round % 7;
        for (auto& byte : source) {
            byte = 0;
            for (unsigned k = 0; k < density; ++k) {
                byte |= static_cast<std::uint8_t>(random());
            }
            if (round % 2) {
                byte &= static_cast<std::uint8_t>(random());
            }
        }
        Bitmap32 out{};
        zorp::Reduce64To32(source.data(), out.data());
        ASSERT_EQ(out, Reduce64To32ByDots(source)) << "round " << round;
    }
}

TEST(Enlarge24Test, RepeatsTheNearestDot) {
    Bitmap24 source{};
    SetDot(source.data(), 3, 0, 0);
    SetDot(source.data(), 3, 23, 23);
    Bitmap64 out{};
    zorp::Enlarge24(source.data(), 64, out.data());
    // Source dot 0 covers output dots 0-2, source dot 23 covers 62-63.
    EXPECT_TRUE(GetDot(out.data(), 8, 2, 2));
    EXPECT_FALSE(GetDot(out.data(), 8, 3, 3));
    EXPECT_TRUE(GetDot(out.data(), 8, 63, 63));
    EXPECT_EQ(InkCount(out.data(), 512), 9 + 4);

    Bitmap24 full;
    full.fill(0xFF);
    Bitmap32 out32{};
    zorp::Enlarge24(full.data(), 32, out32.data());
    EXPECT_EQ(InkCount(out32.data(), 128), 32 * 32);
}

} // namespace
