#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorp {

// Largest bitmap a glyph can carry: 64x64 dots, 8 bytes a row.
inline constexpr std::size_t kMaxGlyphBytes = 512;

inline constexpr std::uint16_t kHostUserFirst = 0x6941;
inline constexpr std::uint16_t kHostUserLast = 0x7FFE;

// One glyph as it is written to a KORVELT FONT file: code, bitmap length, bitmap.
struct GlyphRecord {
    std::uint16_t code = 0;
    std::uint16_t length = 0;
    std::array<std::uint8_t, kMaxGlyphBytes> bitmap{};
};

// The command-line choices that shape a conversion.
struct ConvertSettings {
    bool dump = false;
    bool noPause = false;
    int glyphSize = 24; // 24, 32 or 64 dots
    bool variant5 = false;
};

// Bitmap bytes of a square glyph of the given dots a side (24, 32 or 64).
constexpr std::uint16_t GlyphBytes(int dots) {
    return static_cast<std::uint16_t>(dots * dots / 8);
}

} // namespace zorp
