/*
 * Tests the font writer against exact bytes. Glyph files and code tables are built in temporary
 * files and read back; write failures are provoked on a device that rejects writes; glyph dumps
 * are captured by a recording console. ReadAll and the builders Record, WriteOneGlyph, Table and
 * Codes turn each case into a byte vector, which is compared whole or in slices.
 */
#include "zorp/font_writer.h"

#include "tests/zorp/fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using zorp_test::Bytes;

Bytes ReadAll(std::FILE* file) {
    // The stream was written through the same FILE, so buffered bytes must be flushed and the
    // position rewound before reading from the start.
    std::fflush(file);
    std::rewind(file);
    Bytes bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

zorp::GlyphRecord Record(std::uint16_t code, std::uint16_t length, std::uint8_t fill) {
    zorp::GlyphRecord record;
    record.code = code;
    record.length = length;
    record.bitmap.fill(fill);
    return record;
}

Bytes WriteOneGlyph(bool variant5) {
    std::FILE* file = std::tmpfile();
    zorp::FontOutput output{file, variant5, false};
    const zorp::GlyphRecord record = Record(0x6941, 72, 0xA5);
    // The test expects these two calls, with 0 and then the glyph length as the third argument, to
    // leave one 16-byte header, one 4-byte entry and the 72 bitmap bytes: 92 bytes in all.
    zorp::WriteGlyph(output, record, 0);
    zorp::WriteGlyph(output, record, record.length);
    EXPECT_FALSE(output.failed);
    Bytes bytes = ReadAll(file);
    std::fclose(file);
    return bytes;
}

TEST(WriteGlyphTest, OneGlyphMakesA92ByteFile) {
    const Bytes bytes = WriteOneGlyph(false);
    ASSERT_EQ(bytes.size(), 92u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "KORVELT FONT    ");
    // The entry holds the code 0x6941 and the length 72 (0x0048), each stored low byte first.
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.begin() + 20), (Bytes{0x41, 0x69, 0x48, 0x00}));
    EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.end()), Bytes(72, 0xA5));
    const Bytes variant5 = WriteOneGlyph(true);
    ASSERT_EQ(variant5.size(), 92u);
    EXPECT_EQ(std::string(variant5.begin(), variant5.begin() + 16), "KORVELT FONT 5  ");
}

TEST(WriteGlyphTest, FullDiskIsNoticed) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full";
    }
    // Unbuffered, each write reaches /dev/full at once and fails there, so the failure has to show
    // in output.failed rather than at fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    zorp::FontOutput output{full, false, false};
    zorp::WriteGlyph(output, Record(0x6941, 72, 0), 0);
    EXPECT_TRUE(output.failed);
    std::fclose(full);
}

// The table built from a user's table file with the two skipped bytes and then `body`.
Bytes Table(const Bytes& body) {
    std::FILE* table = std::tmpfile();
    std::FILE* font = std::tmpfile();
    const Bytes content = zorp_test::Concat({Bytes{0x12, 0x34}, body});
    std::fwrite(content.data(), 1, content.size(), table);
    std::rewind(table);
    EXPECT_TRUE(zorp::AppendCodeTable(table, font));
    Bytes bytes = ReadAll(font);
    std::fclose(table);
    std::fclose(font);
    return bytes;
}

Bytes Codes(std::size_t count, std::uint16_t code) {
    Bytes body;
    for (std::size_t i = 0; i < count; ++i) {
        // Each code is written high byte first, so 0x8140 becomes 0x81 0x40.
        body.push_back(static_cast<std::uint8_t>(code >> 8));
        body.push_back(static_cast<std::uint8_t>(code));
    }
    return body;
}

TEST(AppendCodeTableTest, TwoCodesMakeA22ByteTable) {
    const Bytes table = Table({0x81, 0x40, 0x88, 0x9F});
    const std::string header = "KORVELT TABLE   ";
    // The 16-byte header, a leading zero entry, then one two-byte entry per code: 16 + 2 + 4 = 22
    // bytes.
    EXPECT_EQ(table, zorp_test::Concat({Bytes(header.begin(), header.end()),
                                        Bytes{0x00, 0x00, 0x41, 0x40, 0x48, 0x67}}));
}

TEST(AppendCodeTableTest, EachRowOf190CodesIsFollowedBy66ZeroEntries) {
    const Bytes row = Table(Codes(190, 0x8140));
    // 190 codes take 380 bytes after the header and the leading entry, then 66 zero entries take
    // 132 bytes; byte 396 is the high byte of the 190th entry.
    ASSERT_EQ(row.size(), 16u + 2 + 380 + 132);
    EXPECT_EQ(Bytes(row.end() - 132, row.end()), Bytes(132, 0));
    EXPECT_EQ(row[16 + 2 + 378], 0x41);

    const Bytes more = Table(Codes(191, 0x8140));
    // A 191st code starts after the zero padding, not inside it.
    ASSERT_EQ(more.size(), 16u + 2 + 380 + 132 + 2);
    EXPECT_EQ(Bytes(more.end() - 2, more.end()), (Bytes{0x41, 0x40}));
}

TEST(AppendCodeTableTest, UnknownCodesAndALoneLastByteAddNothingButZeros) {
    const Bytes unknown = Table({0x85, 0x40, 0x81, 0x7F});
    // The test expects both codes to give zero entries after the 18 bytes of header and leading
    // entry.
    EXPECT_EQ(Bytes(unknown.begin() + 18, unknown.end()), (Bytes{0, 0, 0, 0}));
    // Half a code at the end is not a code: the table ends after the last whole one.
    const Bytes odd = Table({0x81, 0x40, 0x88});
    EXPECT_EQ(odd.size(), 20u);
    // A table file too short for even the skipped bytes still gives the header and first entry.
    std::FILE* table = std::tmpfile();
    std::FILE* font = std::tmpfile();
    std::fputc(0x01, table);
    std::rewind(table);
    EXPECT_TRUE(zorp::AppendCodeTable(table, font));
    // Header plus leading entry: 16 + 2 = 18 bytes.
    EXPECT_EQ(ReadAll(font).size(), 18u);
    std::fclose(table);
    std::fclose(font);
}

TEST(DumpGlyphTest, WaitsFollowTheGlyphSize) {
    struct Case {
        std::uint16_t length;
        bool noPause;
        int keys;
    };
    // Expected key waits: one for a 72-byte glyph, two for 128 bytes, three for 512, and none when
    // noPause is set.
    for (const Case& c : {Case{72, false, 1}, Case{128, false, 2}, Case{512, false, 3},
                          Case{512, true, 0}, Case{72, true, 0}}) {
        zorp_test::RecordingConsole console;
        zorp::ConvertSettings settings;
        settings.noPause = c.noPause;
        zorp::DumpGlyph(Record(0x6941, c.length, 0), 0, settings, console);
        EXPECT_EQ(console.keys, c.keys) << "length " << c.length;
    }
}

TEST(DumpGlyphTest, ShowsRowsDotsAndCodes) {
    zorp_test::RecordingConsole console;
    zorp::ConvertSettings settings;
    settings.noPause = true;
    zorp::GlyphRecord record = Record(0x6946, 72, 0);
    record.bitmap[0] = 0x81;
    record.bitmap[2] = 0x01;
    zorp::DumpGlyph(record, 0xA389, settings, console);
    // Byte 0 (0x81) inks columns 0 and 7, and byte 2 (0x01) inks column 23; the row's three bytes
    // come first, in hex.
    const std::string firstRow = "\n810001 :*      *               *";
    EXPECT_EQ(console.text.substr(0, firstRow.size()), firstRow);
    EXPECT_NE(console.text.find("\n000000 :" + std::string(24, ' ')), std::string::npos);
    // The code, then the second DumpGlyph argument in parentheses, then length 72 as 0048, all in
    // hex.
    const std::string tail = " Code : 6946(A389), Length : 0048\n";
    ASSERT_GE(console.text.size(), tail.size());
    EXPECT_EQ(console.text.substr(console.text.size() - tail.size()), tail);
}

TEST(DumpGlyphTest, ShortGlyphIsShownAtItsOwnSizeWhateverTheSetting) {
    zorp_test::RecordingConsole console;
    zorp::ConvertSettings settings;
    settings.glyphSize = 64;
    // glyphSize is 64, yet the 72-byte glyph still gets one wait and 24-dot rows of '*'.
    zorp::DumpGlyph(Record(0x6941, 72, 0xFF), 0, settings, console);
    EXPECT_EQ(console.keys, 1);
    EXPECT_NE(console.text.find("\nFFFFFF :" + std::string(24, '*') + "\n"), std::string::npos);
}

} // namespace
