#pragma once

#include "zorp/console.h"
#include "zorp/font_writer.h"
#include "zorp/glyph.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zorp {

enum class InputKind { Win, KorveltFont, Windows, Host, Record };

// One conversion run: where the glyphs go and how many have gone there.
struct Conversion {
    ConvertSettings settings;
    FontOutput& output;
    Console& console;
    unsigned glyphCount = 0;
};

// The layout an input file has, judged by its first bytes.
InputKind DetectInputKind(const std::uint8_t* head, std::size_t size);

// Reads every glyph of the input file (a descriptor open for reading) and hands each to the
// dump (when on) and to the font file. Returns the layout it found.
InputKind ConvertFontFile(int input, Conversion& conversion);

} // namespace zorp
