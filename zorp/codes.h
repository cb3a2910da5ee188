#pragma once

#include <cstddef>
#include <cstdint>

namespace zorp {

// Host user-defined code of the i-th glyph: 190 codes a row (low bytes 0x41 to 0xFE) from 0x6941.
std::uint16_t HostUserCode(std::uint32_t index);

// Shift-JIS user-defined code of the i-th glyph: 188 codes a row (low bytes 0x40 to 0x7E and
// 0x80 to 0xFC) from 0xF040.
std::uint16_t SjisUserCode(std::uint32_t index);

// Host code of a Shift-JIS character, or 0 when the built-in tables do not know it.
std::uint16_t SjisToHost(std::uint16_t sjis);

// The built-in tables, one per range of consecutive Shift-JIS codes.
struct SjisHostRange {
    std::uint16_t first;
    std::size_t size;
    const std::uint16_t* hostCodes;
};
inline constexpr std::size_t kSjisHostRangeCount = 5;
const SjisHostRange* SjisHostRanges();

} // namespace zorp
