/*
 * Tests the font readers end to end through Convert: which input kind the first bytes select, and
 * how the WIN, Windows, KORVELT FONT, host and record readers number, transform, skip or stop on
 * glyphs. Each test builds an input with the fixtures, converts it, and parses the output with
 * ParseFont to compare codes and bitmaps. Expected bitmaps for other sizes are made with the same
 * zorp transform functions. Those tests therefore check that each glyph takes the right transform,
 * not what the transforms produce.
 */
#include "zorp/font_readers.h"

#include "tests/zorp/fixtures.h"
#include "zorp/codes.h"
#include "zorp/transforms.h"

#include <gtest/gtest.h>

namespace {

using zorp::InputKind;
using namespace zorp_test;

std::vector<std::uint16_t> CodesOf(const ParsedFont& font) {
    std::vector<std::uint16_t> codes;
    for (const Glyph& glyph : font.glyphs) {
        codes.push_back(glyph.code);
    }
    return codes;
}

// Only the glyph size and variant5 change; every other setting keeps its default.
zorp::ConvertSettings Size(int dots, bool variant5 = false) {
    zorp::ConvertSettings settings;
    settings.glyphSize = dots;
    settings.variant5 = variant5;
    return settings;
}

TEST(DetectInputKindTest, FirstBytesDecideInOrder) {
    struct Case {
        Bytes head;
        InputKind kind;
    };
    const std::string win = "WINdows", korvelt = "KORVELT", windows = "Windows";
    // The cases show the order of the checks. "WINdows" is taken as Win, not Windows. Input that
    // matches nothing falls back to Record, including the first six of the seven host bytes, a
    // two-byte "WI" and no bytes at all.
    for (const Case& c :
         {Case{Bytes(win.begin(), win.end()), InputKind::Win},
          Case{Bytes(korvelt.begin(), korvelt.end()), InputKind::KorveltFont},
          Case{Bytes(windows.begin(), windows.end()), InputKind::Windows},
          Case{Bytes{0xD2, 0xD1, 0x40, 0x40, 0xD7, 0xC7, 0x40}, InputKind::Host},
          Case{Bytes{0xD2, 0xD1, 0x40, 0x40, 0xD7, 0xC7}, InputKind::Record},
          Case{Bytes{'W', 'I'}, InputKind::Record}, Case{Bytes{}, InputKind::Record}}) {
        EXPECT_EQ(zorp::DetectInputKind(c.head.data(), c.head.size()), c.kind);
    }
}

// Codes follow the directory index, 0x6941 + i. Index 5 is empty, so 0x6946 is missing while index
// 6 still gets 0x6947 rather than moving down. The glyph at output position 5 is therefore index
// 6, built from Pattern72(6).
TEST(WinReaderTest, DirectoryGapKeepsTheLaterIndexesCodes) {
    std::vector<DirGlyph> glyphs;
    for (int i = 0; i < 7; ++i) {
        glyphs.push_back(i == 5 ? NoGlyph() : Glyph24(Pattern72(static_cast<std::uint8_t>(i))));
    }
    const ConvertResult result = Convert(MakeDirectoryFile("WIN", glyphs), Size(64));
    EXPECT_EQ(result.kind, InputKind::Win);
    EXPECT_EQ(result.count, 6u);
    const ParsedFont font = ParseFont(result.output);
    EXPECT_EQ(font.header, "KORVELT FONT    ");
    EXPECT_EQ(CodesOf(font),
              (std::vector<std::uint16_t>{0x6941, 0x6942, 0x6943, 0x6944, 0x6945, 0x6947}));
    // Stored rows are inverted and padded; the glyph comes out as drawn, 72 bytes at any size.
    EXPECT_EQ(font.glyphs[5].bitmap, Pattern72(6));
    EXPECT_TRUE(font.trailer.empty());
}

// Only the 104-byte 24x24 glyph at index 3 is converted, as 0x6941 + 3. The wrong size, the wrong
// width and the 64-dot glyph are passed over without any console text.
TEST(WinReaderTest, OnlyWhole24DotGlyphsAreTaken) {
    DirGlyph badSize = Glyph24(Pattern72(1));
    badSize.size = 100;
    DirGlyph badWidth = Glyph24(Pattern72(2));
    badWidth.width = 16;
    const ConvertResult result = Convert(MakeDirectoryFile(
        "WIN", {badSize, badWidth, Glyph64(Filled(512, 0xFF)), Glyph24(Pattern72(3))}));
    EXPECT_EQ(CodesOf(ParseFont(result.output)), (std::vector<std::uint16_t>{0x6944}));
    EXPECT_EQ(result.console, "");
}

TEST(WindowsReaderTest, LargeGlyphFollowsTheSizeOption) {
    const Bytes file = MakeDirectoryFile("Windows", {Glyph64(Filled(512, 0xFF))});
    struct Case {
        int dots;
        std::size_t bytes;
    };
    // Each output size is dots*dots/8 bytes: 24 gives 72, 32 gives 128 and 64 gives 512. ParseFont
    // must be given that size to read the record. An all-ink glyph stays all ink at every size.
    for (const Case& c : {Case{24, 72}, Case{32, 128}, Case{64, 512}}) {
        const ConvertResult result = Convert(file, Size(c.dots));
        const ParsedFont font = ParseFont(result.output, c.bytes);
        ASSERT_EQ(font.glyphs.size(), 1u) << c.dots;
        EXPECT_EQ(font.glyphs[0].code, 0x6941);
        EXPECT_EQ(font.glyphs[0].bitmap, Bytes(c.bytes, 0xFF)) << c.dots;
    }
}

TEST(WindowsReaderTest, LargeGlyphIsReducedByTheTransforms) {
    // The ink is sparse, so a reduction that misplaced a dot would show up in the comparison.
    Bytes ink(512, 0);
    ink[0] = 0x80;     // row 0, column 0
    ink[7 * 8] = 0x01; // row 7, column 7
    const Bytes file = MakeDirectoryFile("Windows", {Glyph64(ink)});
    Bytes expected24(72), expected32(128);
    zorp::Reduce64To24(ink.data(), expected24.data());
    zorp::Reduce64To32(ink.data(), expected32.data());
    EXPECT_EQ(ParseFont(Convert(file, Size(24)).output).glyphs.at(0).bitmap, expected24);
    EXPECT_EQ(ParseFont(Convert(file, Size(32)).output, 128).glyphs.at(0).bitmap, expected32);
    EXPECT_EQ(ParseFont(Convert(file, Size(64)).output, 512).glyphs.at(0).bitmap, ink);
}

TEST(WindowsReaderTest, SmallGlyphIsEnlargedForTheLargerSizes) {
    const Bytes file = MakeDirectoryFile("Windows", {Glyph24(Pattern72(9))});
    const Bytes source = Pattern72(9);
    EXPECT_EQ(ParseFont(Convert(file, Size(24)).output).glyphs.at(0).bitmap, source);
    for (int dots : {32, 64}) {
        // 32 dots give 128 bytes and 64 dots give 512.
        Bytes expected(dots * dots / 8);
        zorp::Enlarge24(source.data(), dots, expected.data());
        const ParsedFont font = ParseFont(Convert(file, Size(dots)).output, expected.size());
        ASSERT_EQ(font.glyphs.size(), 1u) << dots;
        EXPECT_EQ(font.glyphs[0].bitmap, expected) << dots;
    }
}

// Four malformed glyphs produce exactly this console text, and none of them is written. Only index
// 4, code 0x6945, comes out.
TEST(WindowsReaderTest, BadWidthOrHeightIsReportedAndSkipped) {
    DirGlyph wide = Glyph24(Pattern72(1));
    wide.width = 32;
    DirGlyph tall = Glyph24(Pattern72(2));
    tall.height = 16;
    DirGlyph mixed = Glyph64(Filled(512, 0));
    mixed.height = 24; // a 520-byte glyph that claims 24 rows
    DirGlyph oddSize = Glyph24(Pattern72(3));
    oddSize.size = 96;
    const ConvertResult result =
        Convert(MakeDirectoryFile("Windows", {wide, tall, mixed, oddSize, Glyph24(Pattern72(4))}));
    EXPECT_EQ(result.console, "Error3Error4");
    EXPECT_EQ(result.count, 1u);
    EXPECT_EQ(CodesOf(ParseFont(result.output)), (std::vector<std::uint16_t>{0x6945}));
}

// Variant5 numbers from 0xF040 and skips the trail byte 0x7F, so index 63 gets 0xF080. Trail bytes
// 0x40 to 0x7E and 0x80 to 0xFC make 63 + 125 = 188 codes under 0xF0, so index 188 starts the next
// lead byte at 0xF140.
TEST(WindowsReaderTest, Variant5NumbersWithShiftJisUserCodes) {
    std::vector<DirGlyph> glyphs(189, Glyph24(Pattern72(0)));
    const ConvertResult result = Convert(MakeDirectoryFile("Windows", glyphs), Size(24, true));
    const ParsedFont font = ParseFont(result.output);
    ASSERT_EQ(font.glyphs.size(), 189u);
    EXPECT_EQ(font.header, "KORVELT FONT 5  ");
    EXPECT_EQ(font.glyphs[0].code, 0xF040);
    EXPECT_EQ(font.glyphs[63].code, 0xF080);
    EXPECT_EQ(font.glyphs[188].code, 0xF140);
}

TEST(DirectoryReaderTest, CutFilesEndTheReadingWithoutAHalfGlyph) {
    // The whole file is 152 + 2*104 = 360 bytes, and the first body ends at 256. Each cut keeps at
    // most that first glyph. Output is either empty or 16 header bytes plus one 76-byte record,
    // which makes 92.
    const Bytes whole =
        MakeDirectoryFile("Windows", {Glyph24(Pattern72(1)), Glyph24(Pattern72(2))});
    for (std::size_t keep :
         {std::size_t{3}, std::size_t{80}, std::size_t{100}, std::size_t{150}, whole.size() - 1}) {
        const ConvertResult result = Convert(Bytes(whole.begin(), whole.begin() + keep));
        EXPECT_LE(result.count, 1u) << keep;
        EXPECT_EQ(result.output.size(), result.count ? 92u : 0u) << keep;
    }
    // A directory pointing far past the end.
    Bytes wild = whole;
    // Offset 98 is the base offset, here pointing far beyond the file; no glyph may come out.
    PutLe32(wild, 98, 0xFFFFFFF0u);
    EXPECT_EQ(Convert(wild).count, 0u);
}

TEST(KorveltReaderTest, ReadsUpToAnAppendedTable) {
    Bytes file = MakeKorveltFont({{0x6941, Pattern72(1)}, {0x7FFE, Pattern72(2)}});
    const std::string table = "KORVELT TABLE   ";
    file.insert(file.end(), table.begin(), table.end());
    // These bytes follow the table header; the reader must not take them as glyph records.
    file.insert(file.end(), {0x00, 0x00, 0x41, 0x40, 0x69, 0x41, 0x00, 0x48});
    const ConvertResult result = Convert(file);
    EXPECT_EQ(result.kind, InputKind::KorveltFont);
    const ParsedFont font = ParseFont(result.output);
    EXPECT_EQ(CodesOf(font), (std::vector<std::uint16_t>{0x6941, 0x7FFE}));
    EXPECT_EQ(font.glyphs[1].bitmap, Pattern72(2));
    EXPECT_TRUE(font.trailer.empty());
}

// The 128-byte record ends the reading, so the valid 0x6943 after it is never reached.
TEST(KorveltReaderTest, StopsAtALengthOtherThan72) {
    const Bytes file =
        MakeKorveltFont({{0x6941, Pattern72(1)}, {0x6942, Filled(128, 0)}, {0x6943, Pattern72(3)}});
    EXPECT_EQ(CodesOf(ParseFont(Convert(file).output)), (std::vector<std::uint16_t>{0x6941}));
}

TEST(HostReaderTest, RecordOutsideTheUserAreaIsPassedOver) {
    // 0x4040 is dropped while 0x7001 is kept, so output position 2 holds the fourth record's
    // bitmap.
    const Bytes file = MakeHostFile({{0x6941, Pattern72(1)},
                                     {0x6942, Pattern72(2)},
                                     {0x4040, Pattern72(3)},
                                     {0x7001, Pattern72(4)}});
    const ConvertResult result = Convert(file);
    EXPECT_EQ(result.kind, InputKind::Host);
    const ParsedFont font = ParseFont(result.output);
    EXPECT_EQ(CodesOf(font), (std::vector<std::uint16_t>{0x6941, 0x6942, 0x7001}));
    EXPECT_EQ(font.glyphs[2].bitmap, Pattern72(4));
}

// Builds the 72-byte bitmap expected from a 120-byte two-half record.
Bytes Merged(const Bytes& halves) {
    Bytes out(72);
    zorp::MergeTwoPlanes(halves.data(), out.data());
    return out;
}

// Source codes 0xA384 to 0xA38D come out as 0x6941 to 0x694A, one step for one step.
TEST(RecordReaderTest, ContiguousRecordsMapSourceCodesToHostCodes) {
    Bytes file;
    for (std::uint16_t i = 0; i < 10; ++i) {
        const Bytes record = MakeRecord(static_cast<std::uint16_t>(0xA384 + i),
                                        Halves(static_cast<std::uint8_t>(i)));
        file.insert(file.end(), record.begin(), record.end());
    }
    const ConvertResult result = Convert(file);
    EXPECT_EQ(result.kind, InputKind::Record);
    const ParsedFont font = ParseFont(result.output);
    ASSERT_EQ(font.glyphs.size(), 10u);
    for (std::uint16_t i = 0; i < 10; ++i) {
        EXPECT_EQ(font.glyphs[i].code, 0x6941 + i);
    }
    EXPECT_EQ(font.glyphs[9].bitmap, Merged(Halves(9)));
}

// The two good records map 0xA384 to 0x6941 and 0xB495 to 0x7FFE. In each case below, reading ends
// at the bad record, so the valid record after it is never converted. The bad records are: the
// next code 0xB496, a length byte of 0x77 instead of 120, a full header for 0xA386 followed by
// only 2 glyph bytes, and a lone code byte.
TEST(RecordReaderTest, ContiguousReadingEndsAtABadRecordOrACutOne) {
    const Bytes good = Concat({MakeRecord(0xA384, Halves(0)), MakeRecord(0xB495, Halves(1))});
    const Bytes later = MakeRecord(0xA387, Halves(3));
    struct Case {
        const char* what;
        Bytes file;
    };
    for (const Case& c :
         {Case{"code", Concat({good, MakeRecord(0xB496, Halves(2)), later})},
          Case{"length", Concat({good, MakeRecord(0xA386, Halves(2), 0x77), later})},
          Case{"cut glyph", Concat({good, Bytes{0x86, 0xA3, 0x78, 0x00, 0x01}})},
          Case{"cut code", Concat({good, Bytes{0x86}})}}) {
        EXPECT_EQ(CodesOf(ParseFont(Convert(c.file).output)),
                  (std::vector<std::uint16_t>{0x6941, 0x7FFE}))
            << c.what;
    }
}

// A blocked record file: a first block that is not read, then blocks of records.
Bytes BlockedFile(const std::vector<std::vector<std::uint16_t>>& blocks) {
    // The first 512-byte block is filler. Each later block holds up to four 123-byte records, 492
    // bytes, padded with zeros to 512. Each record's halves are seeded with the low byte of its
    // code.
    Bytes file(512, 0x11);
    for (const auto& codes : blocks) {
        Bytes block;
        for (std::uint16_t code : codes) {
            const Bytes record = MakeRecord(code, Halves(static_cast<std::uint8_t>(code)));
            block.insert(block.end(), record.begin(), record.end());
        }
        block.resize(512, 0);
        file.insert(file.end(), block.begin(), block.end());
    }
    return file;
}

TEST(RecordReaderTest, BlockedRecordsAreAllConverted) {
    const Bytes file =
        BlockedFile({{0xA384, 0xA385, 0xA386, 0xA387}, {0xA388, 0xA389, 0xA38A, 0xA38B}});
    const ConvertResult result = Convert(file);
    const ParsedFont font = ParseFont(result.output);
    EXPECT_EQ(CodesOf(font), (std::vector<std::uint16_t>{0x6941, 0x6942, 0x6943, 0x6944, 0x6945,
                                                         0x6946, 0x6947, 0x6948}));
    // Output position 5 is source 0xA389, whose halves were seeded with 0x89.
    EXPECT_EQ(font.glyphs[5].bitmap, Merged(Halves(static_cast<std::uint8_t>(0xA389))));
}

TEST(RecordReaderTest, BlockedRecordCutByTheBlockEndIsDropped) {
    Bytes file = BlockedFile({{0xA384, 0xA385, 0xA386, 0xA387}, {0xA390}});
    // A fifth record in the 20 bytes left of the block cannot finish there.
    const Bytes cut = MakeRecord(0xA388, Halves(5));
    // Four records end at 512 + 492 = 1004, so the cut record fills bytes 1004 to 1023, just
    // before the next block. It is dropped, and reading goes on to 0xA390, which becomes 0x694D.
    std::copy(cut.begin(), cut.begin() + 20, file.begin() + 1024 - 20);
    EXPECT_EQ(CodesOf(ParseFont(Convert(file).output)),
              (std::vector<std::uint16_t>{0x6941, 0x6942, 0x6943, 0x6944, 0x694D}));
}

TEST(RecordReaderTest, ByteSoupEndsWithoutStalling) {
    // Input that matches no signature is read as records. The test only requires that reading
    // ends, and that any output is a 16-byte header plus 76 bytes per glyph.
    Bytes noise(5000);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const ConvertResult result = Convert(noise);
    EXPECT_EQ(result.kind, InputKind::Record);
    EXPECT_EQ(result.output.size(), result.count ? 16 + 76 * result.count : 0u);
}

TEST(ConvertFontFileTest, EmptyInputWritesNothing) {
    // With no glyphs, not even the header is written.
    const ConvertResult result = Convert({});
    EXPECT_EQ(result.count, 0u);
    EXPECT_TRUE(result.output.empty());
}

TEST(ConvertFontFileTest, DumpShowsEachGlyphWithItsSourceCode) {
    zorp::ConvertSettings settings;
    settings.dump = true;
    const ConvertResult result = Convert(Concat({MakeRecord(0xA389, Halves(0))}), settings);
    // 0xA389 maps to 0x6946, and the length 0x48 is 72. Dumping one glyph waits for exactly one
    // key.
    EXPECT_NE(result.console.find(" Code : 6946(A389), Length : 0048\n"), std::string::npos);
    EXPECT_EQ(result.keys, 1);
}

} // namespace
