#pragma once

#include "zorp/console.h"
#include "zorp/glyph.h"

#include <cstdint>
#include <cstdio>

namespace zorp {

// The KORVELT FONT file being written.
struct FontOutput {
    std::FILE* file = nullptr;
    bool variant5 = false; // header "KORVELT FONT 5  "
    bool failed = false;   // some write fell short (a full disk, say)
};

// With n == 0 writes the 16-byte file header; otherwise the record's code, length and its first
// n bitmap bytes.
void WriteGlyph(FontOutput& output, const GlyphRecord& record, unsigned n);

// Appends a KORVELT TABLE built from the user's table file (two bytes skipped, then Shift-JIS
// codes high byte first) to the font file. A lone byte at the end of the table file is not a
// code and is ignored. Returns false when a write fell short.
bool AppendCodeTable(std::FILE* table, std::FILE* font);

// Shows the glyph dot by dot with its code, the source code of its input record (0 for layouts
// without one) and its length, waiting for keys unless settings.noPause.
void DumpGlyph(const GlyphRecord& record, std::uint16_t sourceCode, const ConvertSettings& settings,
               Console& console);

} // namespace zorp
