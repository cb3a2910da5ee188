#include "zorp/transforms.h"

#include <cstring>

namespace zorp {
namespace {

constexpr int kSourceRows = 64;

// Row r of a 64x64 bitmap as 64 bits, column 0 in the most significant bit; rows past the
// bottom have no ink.
std::uint64_t SourceRow(const std::uint8_t* source, int row) {
    if (row >= kSourceRows) {
        return 0;
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits = (bits << 8) | source[row * 8 + i];
    }
    return bits;
}

bool Dot(std::uint64_t row, int column) {
    return (row >> (63 - column)) & 1U;
}

void PutRow24(std::uint8_t* out, int row, std::uint32_t bits) {
    out[row * 3] = static_cast<std::uint8_t>(bits >> 16);
    out[row * 3 + 1] = static_cast<std::uint8_t>(bits >> 8);
    out[row * 3 + 2] = static_cast<std::uint8_t>(bits);
}

} // namespace

void MergeTwoPlanes(const std::uint8_t* halves, std::uint8_t* out) {
    for (int row = 0; row < 24; ++row) {
        const std::uint32_t left = (halves[4 + row * 2] << 8) | halves[5 + row * 2];
        const std::uint32_t right = (halves[64 + row * 2] << 8) | halves[65 + row * 2];
        // The left half moves one dot left (its dot 0 drops out of the 24-bit row); the right
        // half starts at column 12 and loses its last four dots.
        PutRow24(out, row, ((left << 9) | (right >> 4)) & 0xFFFFFF);
    }
}

void Reduce64To24(const std::uint8_t* source, std::uint8_t* out) {
    // Every 8 source rows or columns give 3 output ones, grouped 3, 3 and 2.
    static constexpr int kGroupStart[3] = {0, 3, 6};
    static constexpr int kGroupSize[3] = {3, 3, 2};
    for (int row = 0; row < 24; ++row) {
        const int first = (row / 3) * 8 + kGroupStart[row % 3];
        std::uint64_t merged = 0;
        for (int r = first; r < first + kGroupSize[row % 3]; ++r) {
            merged |= SourceRow(source, r);
        }
        std::uint32_t bits = 0;
        for (int column = 0; column < 24; ++column) {
            const int from = (column / 3) * 8 + kGroupStart[column % 3];
            bool ink = false;
            for (int c = from; c < from + kGroupSize[column % 3]; ++c) {
                ink = ink || Dot(merged, c);
            }
            bits = (bits << 1) | (ink ? 1U : 0U);
        }
        PutRow24(out, row, bits);
    }
}

void Reduce64To32(const std::uint8_t* source, std::uint8_t* out) {
    // Bit 2k of a pair word stands for the column pair (62 - 2k, 63 - 2k), that is q = 31 - k.
    constexpr std::uint64_t kPairLow = 0x5555555555555555ULL;
    for (int row = 0; row < 32; ++row) {
        const std::uint64_t a = SourceRow(source, row * 2);
        const std::uint64_t b = SourceRow(source, row * 2 + 1);
        const std::uint64_t t = SourceRow(source, row * 2 + 2);
        const std::uint64_t pa = (a | (a >> 1)) & kPairLow;
        const std::uint64_t pb = (b | (b >> 1)) & kPairLow;
        // The third row counts the other way round: its pair must not be fully inked.
        const std::uint64_t nt = ~(t & (t >> 1)) & kPairLow;
        const std::uint64_t passes = (pa & pb) | (pa & nt) | (pb & nt);
        const std::uint64_t filtered = (a | b) & (passes | (passes << 1));
        // At bit 63 - 2s: f(2s), f(2s + 1) and f(2s + 2); f(64) shifts in as 0.
        const std::uint64_t f1 = filtered << 1;
        const std::uint64_t f2 = filtered << 2;
        const std::uint64_t votes = (filtered & f1) | (filtered & f2) | (f1 & f2);
        std::uint32_t bits = 0;
        for (int s = 0; s < 32; ++s) {
            bits = (bits << 1) | static_cast<std::uint32_t>((votes >> (63 - 2 * s)) & 1U);
        }
        for (int i = 0; i < 4; ++i) {
            out[row * 4 + i] = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
        }
    }
}

void Enlarge24(const std::uint8_t* source, int dots, std::uint8_t* out) {
    const int rowBytes = dots / 8;
    std::memset(out, 0, static_cast<std::size_t>(rowBytes * dots));
    for (int row = 0; row < dots; ++row) {
        const int fromRow = row * 24 / dots;
        for (int column = 0; column < dots; ++column) {
            const int fromColumn = column * 24 / dots;
            const std::uint8_t byte = source[fromRow * 3 + fromColumn / 8];
            if (byte & (0x80U >> (fromColumn % 8))) {
                out[row * rowBytes + column / 8] |=
                    static_cast<std::uint8_t>(0x80U >> (column % 8));
            }
        }
    }
}

} // namespace zorp
