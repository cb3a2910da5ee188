/*
 * Writes the KORVELT FONT output and can show glyphs on the console. WriteGlyph called with n 0
 * puts out the 16-byte header; each later call adds one glyph as little-endian code, little-endian
 * length and bitmap bytes. AppendCodeTable can then add a KORVELT TABLE converted from a Shift-JIS
 * list. Write failures do not stop anything: WriteGlyph collects them in output.failed, and
 * AppendCodeTable returns them.
 */
#include "zorp/font_writer.h"

#include "zorp/codes.h"

#include <cstring>
#include <string>

namespace zorp {
namespace {

constexpr char kFontHeader[] = "KORVELT FONT    ";
constexpr char kFontHeader5[] = "KORVELT FONT 5  ";
constexpr char kTableHeader[] = "KORVELT TABLE   ";
constexpr std::size_t kHeaderBytes = 16;
constexpr int kCodesPerRow = 190;
constexpr int kRowPadEntries = 66;

bool WriteAll(std::FILE* file, const void* data, std::size_t size) {
    return std::fwrite(data, 1, size, file) == size;
}

// Recovers the side from the bitmap length: 512 gives 64, 128 gives 32, and every other length, 72
// included, gives 24.
int DotsForLength(std::uint16_t length) {
    switch (length) {
    case GlyphBytes(64):
        return 64;
    case GlyphBytes(32):
        return 32;
    default:
        return 24;
    }
}

} // namespace

void WriteGlyph(FontOutput& output, const GlyphRecord& record, unsigned n) {
    if (n == 0) {
        const char* header = output.variant5 ? kFontHeader5 : kFontHeader;
        output.failed |= !WriteAll(output.file, header, kHeaderBytes);
        return;
    }
    // Both fields are stored low byte first, so code 0x6941 is written as 41 69.
    const std::uint8_t head[4] = {
        static_cast<std::uint8_t>(record.code), static_cast<std::uint8_t>(record.code >> 8),
        static_cast<std::uint8_t>(record.length), static_cast<std::uint8_t>(record.length >> 8)};
    // Clamping to 512 keeps the write inside the bitmap array whatever n the caller passes.
    if (n > kMaxGlyphBytes) {
        n = kMaxGlyphBytes;
    }
    output.failed |= !WriteAll(output.file, head, sizeof head);
    output.failed |= !WriteAll(output.file, record.bitmap.data(), n);
}

bool AppendCodeTable(std::FILE* table, std::FILE* font) {
    bool ok = WriteAll(font, kTableHeader, kHeaderBytes);
    std::uint8_t skipped[2];
    (void)std::fread(skipped, 1, sizeof skipped, table);
    static constexpr std::uint8_t kZeroEntry[2] = {0, 0};
    // The converted codes follow one zero entry.
    ok = WriteAll(font, kZeroEntry, sizeof kZeroEntry) && ok;

    static constexpr std::uint8_t kRowPad[kRowPadEntries * 2] = {};
    int inRow = 0;
    std::uint8_t pair[2];
    while (std::fread(pair, 1, sizeof pair, table) == sizeof pair) {
        // The table file holds codes high byte first, and the converted host code is written high
        // byte first too, unlike the little-endian glyph heads.
        const std::uint16_t host = SjisToHost(static_cast<std::uint16_t>((pair[0] << 8) | pair[1]));
        const std::uint8_t entry[2] = {static_cast<std::uint8_t>(host >> 8),
                                       static_cast<std::uint8_t>(host)};
        ok = WriteAll(font, entry, sizeof entry) && ok;
        // 190 codes plus 66 zero entries make each row exactly 256 entries.
        if (++inRow == kCodesPerRow) {
            // Low bytes 0xFF and the next row's 0x40 have no code: the row ends with 66 zeros.
            ok = WriteAll(font, kRowPad, sizeof kRowPad) && ok;
            inRow = 0;
        }
    }
    return ok;
}

void DumpGlyph(const GlyphRecord& record, std::uint16_t sourceCode, const ConvertSettings& settings,
               Console& console) {
    // The glyph's own size, so that a bitmap is never read past its length.
    const int dots = DotsForLength(record.length);
    const int rowBytes = dots / 8;
    char text[64];
    for (int row = 0; row < dots; ++row) {
        const std::uint8_t* bytes = record.bitmap.data() + row * rowBytes;
        // Only the row's first three bytes are shown in hex, whatever the glyph size.
        std::snprintf(text, sizeof text, "\n%02X%02X%02X :", bytes[0], bytes[1], bytes[2]);
        std::string line = text;
        for (int dot = 0; dot < dots; ++dot) {
            line += (bytes[dot / 8] & (0x80U >> (dot % 8))) ? '*' : ' ';
        }
        console.Print(line);
        // Rows 24 and 48 exist only in 32- and 64-dot glyphs, so a 24-dot glyph pauses only at its
        // end.
        if ((row == 24 || row == 48) && !settings.noPause) {
            console.WaitKey();
        }
    }
    std::snprintf(text, sizeof text, " Code : %04X(%04X), Length : %04X\n", record.code, sourceCode,
                  record.length);
    console.Print(text);
    if (!settings.noPause) {
        console.WaitKey();
    }
}

} // namespace zorp
