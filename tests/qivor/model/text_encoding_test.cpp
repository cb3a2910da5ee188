#include "qivor/model/text_encoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace qivor {
namespace {

TEST(TextEncodingTest, ConvertsBothWays) {
    struct Case {
        std::string cp932, utf8;
    } cases[] = {
        {"ABC", "ABC"},
        {"\x83\x76\x83\x8A\x83\x93\x83\x5E", "プリンタ"}, // 0x5C as a trail byte
        {"\xB1\xB2", "ｱｲ"},                               // half-width katakana
        {"\x87\x40", "①"},                                // NEC special row
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8);
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
    }
}

TEST(TextEncodingTest, BadBytesBecomeQuestionMarksAndTheRestSurvives) {
    EXPECT_EQ(Cp932ToUtf8("a\x83"), "a?"); // lead byte cut off at the end
    EXPECT_EQ(Cp932ToUtf8("a\x83\x20"
                          "b"),
              "a? b"); // lead byte with an invalid trail
    EXPECT_EQ(Utf8ToCp932("a\xFF"
                          "b"),
              "a?b");                     // not UTF-8
    EXPECT_EQ(Utf8ToCp932("x😀y"), "x?y"); // no CP932 form: one mark per character
    EXPECT_EQ(Utf8ToCp932(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextEncodingTest, Utf8ScanTellsUtf8TextFromEverythingElse) {
    const struct {
        std::vector<std::string> pieces;
        bool utf8;
    } cases[] = {
        {{"plain ASCII"}, false},
        {{"本社"}, true},
        {{"\xE6\x9C", "\xAC"}, true},      // a character cut between two reads
        {{"\xE6\x9C"}, false},             // cut off at the end
        {{Utf8ToCp932("本社")}, false},    // Shift-JIS
        {{"\xC0\x80"}, false},             // overlong
        {{"\xE0\x80\xAF"}, false},         // overlong
        {{"\xED\xA0\x80"}, false},         // surrogate
        {{"\xF4\x90\x80\x80"}, false},     // past U+10FFFF
        {{"\xF0\x9F\x98\x80", "a"}, true}, // four bytes
        {{"\xEF\xBB\xBF"}, true},          // a byte-order mark alone
    };
    for (const auto& c : cases) {
        Utf8Scan scan;
        std::string all;
        for (const std::string& piece : c.pieces) {
            scan.Feed(piece);
            all += piece;
        }
        EXPECT_EQ(scan.IsUtf8Text(), c.utf8) << all;
    }
}

TEST(TextEncodingTest, ExactConversionFailsOnACharacterWithoutCp932Form) {
    std::string out;
    EXPECT_TRUE(Utf8ToCp932Exact("本社〜ｱ①", out));
    EXPECT_EQ(out, Utf8ToCp932("本社〜ｱ①"));
    EXPECT_TRUE(Utf8ToCp932Exact("", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(Utf8ToCp932Exact("Café", out));
    EXPECT_FALSE(Utf8ToCp932Exact("\xF0\xA0\xAE\xB7", out)); // outside the BMP
}

TEST(TextEncodingTest, ConsoleCharsets) {
    EXPECT_EQ(Utf8ToCharset("プリンタ", "UTF-8"), "プリンタ");
    EXPECT_EQ(Utf8ToCharset("プリンタ", "SHIFT_JIS"), "\x83\x76\x83\x8A\x83\x93\x83\x5E");
    EXPECT_EQ(Utf8ToCharset("プリンタ", "ANSI_X3.4-1968"), "プリンタ"); // C locale gets UTF-8
    EXPECT_EQ(Utf8ToCharset("abc", "NO-SUCH-CHARSET"), "abc");
    EXPECT_FALSE(Utf8ToConsole("エラー").empty());
}

} // namespace
} // namespace qivor
