#pragma once

#include <cstdint>

namespace zorp {

// 24x24 glyph (72 bytes) from the two 16-dot halves of a record-file glyph (120 bytes).
void MergeTwoPlanes(const std::uint8_t* halves, std::uint8_t* out);

// 64x64 glyph (512 bytes) shrunk to 24x24 (72 bytes): OR over groups of 3, 3 and 2 dots.
void Reduce64To24(const std::uint8_t* source, std::uint8_t* out);

// 64x64 glyph (512 bytes) shrunk to 32x32 (128 bytes): pair test, then a three-dot majority.
void Reduce64To32(const std::uint8_t* source, std::uint8_t* out);

// 24x24 glyph (72 bytes) enlarged to dots x dots (32 or 64) by repeating the nearest dot.
void Enlarge24(const std::uint8_t* source, int dots, std::uint8_t* out);

} // namespace zorp
