/*
 * Numbers glyphs in host and Shift-JIS user-defined code space, and looks up Shift-JIS codes in
 * five built-in tables, each covering consecutive codes from its first.
 */
#include "zorp/codes.h"

#include <iterator>

namespace zorp {
namespace {

#include "zorp/data/sjis_host_tables.inc"

constexpr SjisHostRange kRanges[kSjisHostRangeCount] = {
    {0x8140, std::size(kSjisHostSymbols), kSjisHostSymbols},
    {0x8890, std::size(kSjisHostKanji1), kSjisHostKanji1},
    {0x9040, std::size(kSjisHostKanji2), kSjisHostKanji2},
    {0xE040, std::size(kSjisHostKanji3), kSjisHostKanji3},
    {0xF040, std::size(kSjisHostUserIbm), kSjisHostUserIbm},
};

} // namespace

std::uint16_t HostUserCode(std::uint32_t index) {
    // Index 189 gives 0x69FE, and index 190 starts the next row at 0x6A41.
    return static_cast<std::uint16_t>(0x6941 + (index / 190) * 256 + index % 190);
}

std::uint16_t SjisUserCode(std::uint32_t index) {
    std::uint32_t code = 0xF040 + (index / 188) * 256 + index % 188;
    if ((code & 0xFF) > 0x7E) {
        // Index 63 would give 0xF07F and becomes 0xF080; index 187 gives 0xF0FC.
        ++code; // 0x7F is not a Shift-JIS trail byte
    }
    return static_cast<std::uint16_t>(code);
}

std::uint16_t SjisToHost(std::uint16_t sjis) {
    for (const SjisHostRange& range : kRanges) {
        // The subtraction runs only once sjis is at least first, so it cannot wrap.
        if (sjis >= range.first && static_cast<std::size_t>(sjis - range.first) < range.size) {
            return range.hostCodes[sjis - range.first];
        }
    }
    return 0;
}

const SjisHostRange* SjisHostRanges() {
    return kRanges;
}

} // namespace zorp
