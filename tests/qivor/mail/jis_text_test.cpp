/*
 * Checks the mail text helpers on fixed inputs: Base64 encoding, Shift-JIS to ISO-2022-JP
 * conversion whole and in pieces, header encoding within a room limit, body line splitting, the
 * Date and Message-ID stamp, and attachment naming. Most tests are tables whose name or input is
 * streamed into the failure message, so a failing entry can be found. Expected JIS output is
 * written byte by byte, so a moved or missing escape sequence fails the comparison.
 */
#include "qivor/mail/base64.h"
#include "qivor/mail/jis_text.h"
#include "qivor/mail/report_message.h"

#include <gtest/gtest.h>

namespace qivor {
namespace {

// Each input length covers one padding case: a remainder of one byte gives two '=' signs, two
// bytes give one, a multiple of three gives none, and the empty input gives empty output.
TEST(Base64EncodeTest, MatchesPublishedVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Base64Encode(in), out) << in;
    // The explicit length 3 keeps the trailing NUL, which a C string would drop; the expected four
    // characters with no padding show the encoder takes raw bytes, 0xFF and zero included.
    EXPECT_EQ(Base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

// Shift-JIS bytes and the ISO-2022-JP they must become.
struct JisCase {
    // Printed with a failing expectation to say which case broke.
    const char* name;
    std::string cp932;
    std::string jis;
};

TEST(Cp932ToJisTest, ConvertsModesAndCodes) {
    const JisCase cases[] = {
        {"ascii stays", "Report File.", "Report File."},
        {"first kanji of level 1", "\x88\x9F", "\x1B$B\x30\x21\x1B(B"},
        {"ideographic space", "\x81\x40", "\x1B$B\x21\x21\x1B(B"},
        {"trail above 0x7F", "\x81\x80", "\x1B$B\x21\x60\x1B(B"},
        {"last code of row 94", "\xEF\xFC", "\x1B$B\x7E\x7E\x1B(B"},
        {"kana to JIS X 0201", "\xB1\xDF", "\x1B(I\x31\x5F\x1B(B"},
        {"ascii kanji ascii",
         "a\x93\xFA"
         "b",
         "a\x1B$B\x46\x7C\x1B(Bb"},
        {"kanji then kana", "\x93\xFA\xB1", "\x1B$B\x46\x7C\x1B(I\x31\x1B(B"},
        {"kana then kanji", "\xB1\x93\xFA", "\x1B(I\x31\x1B$B\x46\x7C\x1B(B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp932ToJis(c.cp932), c.jis) << c.name;
}

// Each malformed or unmapped sequence becomes the same two-byte replacement code in kanji mode.
// When the trail byte is invalid only the lead byte is consumed, so the next byte, LF or 0x7F
// here, comes out as itself after the return to ASCII.
TEST(Cp932ToJisTest, UnconvertibleCodesBecomeGetaAndNothingIsReadPastTheEnd) {
    const JisCase cases[] = {
        {"lead byte last", "ab\x88", "ab\x1B$B\x22\x2E\x1B(B"},
        {"user-defined area", "\xF0\x40x", "\x1B$B\x22\x2E\x1B(Bx"},
        {"bad trail keeps the next byte", "\x88\x0Ax", "\x1B$B\x22\x2E\x1B(B\x0Ax"},
        {"trail 0x7F", "\x88\x7F", "\x1B$B\x22\x2E\x1B(B\x7F"},
    };
    for (const auto& c : cases) {
        // A copy without spare bytes behind it lets the address sanitizer see an over-read.
        const std::string exact(c.cp932);
        EXPECT_EQ(Cp932ToJis(exact), c.jis) << c.name;
    }
}

TEST(Cp932ToJisPiecesTest, CutsBetweenCharactersAndEndsEveryPieceInAscii) {
    std::string cp932;
    for (int i = 0; i < 40; ++i)
        cp932 += "a\xB1\x93\xFA";
    // Each repeat adds ASCII, kana and kanji, so 160 characters under a 30-byte limit need many
    // pieces, each of which must leave its own mode again.
    const auto pieces = Cp932ToJisPieces(cp932, 30);
    ASSERT_GT(pieces.size(), 1u);
    std::string joined;
    for (const auto& piece : pieces) {
        EXPECT_LE(piece.size(), 30u);
        const std::size_t lastEscape = piece.rfind('\x1B');
        if (lastEscape != std::string::npos) {
            // Only the last escape counts: a piece may switch modes several times but must finish
            // in ASCII mode.
            EXPECT_EQ(piece.substr(lastEscape, 3), "\x1B(B");
        }
        joined += piece;
    }
    // Every character came through once: count the kanji codes.
    std::size_t kanji = 0;
    // Searching again from at + 1 counts every occurrence of the kanji's two JIS bytes; 40 means
    // no character was lost or doubled at a cut.
    for (std::size_t at = joined.find("\x46\x7C"); at != std::string::npos;
         at = joined.find("\x46\x7C", at + 1))
        ++kanji;
    EXPECT_EQ(kanji, 40u);
    // Text that fits comes back as one unchanged piece.
    EXPECT_EQ(Cp932ToJisPieces("short", 30), std::vector<std::string>{"short"});
}

// Only runs of non-ASCII bytes are wrapped in encoded words; ASCII around them is copied as it is.
TEST(EncodeHeaderTextTest, AsciiStaysAndJapaneseRunsBecomeEncodedWords) {
    EXPECT_EQ(EncodeHeaderText("[QIVOR]Report"), "[QIVOR]Report");
    // "[QIVOR]" followed by the two kanji of "日報".
    const std::string jis = "\x1B$B\x46\x7C\x4A\x73\x1B(B";
    EXPECT_EQ(EncodeHeaderText("[QIVOR]\x93\xFA\x95\xF1"),
              "[QIVOR]=?ISO-2022-JP?B?" + Base64Encode(jis) + "?=");
    // Two runs with ASCII between them give two words, nothing between word and text.
    const std::string word = "=?ISO-2022-JP?B?" + Base64Encode("\x1B$B\x46\x7C\x1B(B") + "?=";
    // Each run is encoded on its own, so the same one-kanji word appears twice with the ASCII
    // between them copied literally.
    EXPECT_EQ(EncodeHeaderText("\x93\xFA-x-\x93\xFA"), word + "-x-" + word);
}

// 200 kana runs separated by ASCII give 200 separate encoded words, far beyond the default room,
// so the call without a limit has to cut.
TEST(EncodeHeaderTextTest, NeverExceedsItsRoomAndCutsAtWholeWords) {
    std::string cp932;
    for (int i = 0; i < 200; ++i)
        cp932 += "ab\xB1";
    const std::string full = EncodeHeaderText(cp932, 100000);
    ASSERT_GT(full.size(), kHeaderTextCapacity);
    const std::string cut = EncodeHeaderText(cp932);
    EXPECT_LE(cut.size(), kHeaderTextCapacity);
    // The cut result must be a prefix of the uncut one: cutting only drops text from the end.
    EXPECT_EQ(full.compare(0, cut.size(), cut), 0);
    auto count = [&cut](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = cut.find(what); at != std::string::npos; at = cut.find(what, at + 1))
            ++n;
        return n;
    };
    // Base64 contains no '?', and the opening marker holds '=?' but not '?=', so equal counts mean
    // every opened word was closed.
    EXPECT_EQ(count("=?ISO-2022-JP?B?"), count("?=")) << "cut inside an encoded word";

    // ASCII is cut at a character. In the second call the kanji word would need more than the 8
    // bytes left after "ab", so the whole word is left out.
    EXPECT_EQ(EncodeHeaderText("abcdef", 4), "abcd");
    EXPECT_EQ(EncodeHeaderText("ab\x93\xFA", 10), "ab");
}

// CR LF ends a line; a trailing one adds no empty line, an empty body gives no lines, and an empty
// line between two CR LFs is kept.
TEST(BodyLinesTest, SplitsAtLineFeedsWithoutEmptyLastLine) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(BodyLines("Report File."), Lines{"Report File."});
    EXPECT_EQ(BodyLines(""), Lines{});
    EXPECT_EQ(BodyLines("one\r\ntwo\r\n"), (Lines{"one", "two"}));
    EXPECT_EQ(BodyLines("one\r\n\r\nthree"), (Lines{"one", "", "three"}));
    // A CR without a following LF is dropped, inside the text and at its end alike.
    EXPECT_EQ(BodyLines("a\r.\r\nb\r"), (Lines{"a.", "b"}));
    // Each line is converted separately and ends in ASCII mode.
    EXPECT_EQ(BodyLines("\x93\xFA\r\n"), Lines{"\x1B$B\x46\x7C\x1B(B"});
}

TEST(BodyLinesTest, LongLineIsFoldedNotCut) {
    // 2500 bytes without a line end must come back as lines shorter than 998 bytes whose
    // concatenation is exactly the input, so nothing is cut away or added.
    const std::string body(2500, 'x');
    const auto lines = BodyLines(body);
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_LT(line.size(), 998u);
        joined += line;
    }
    EXPECT_EQ(joined, body);
}

TEST(MailStampTest, DateInTheLocalZoneAndAUniqueMessageId) {
    struct Case {
        LocalTime now;
        const char* sender;
        std::uint64_t unique;
        const char* date;
        const char* messageId;
    };
    // LocalTime holds year, month, day, hour, minute, second, weekday and offset in minutes: 540
    // gives +0900, -210 gives -0330, and weekday 1, 2 and 4 give Mon, Tue and Thu. The Message-ID
    // joins the stamp digits, the unique value as 16 lowercase hex digits and the sender's domain,
    // falling back to localhost when there is no '@' or the domain holds '>'.
    const Case cases[] = {
        {{2024, 3, 26, 9, 5, 0, 2, 540},
         "qivor@example.com",
         0xFF,
         "Tue, 26 Mar 2024 09:05:00 +0900",
         "<20240326090500.00000000000000ff@example.com>"},
        {{2026, 12, 31, 23, 59, 58, 4, -210},
         "a@mail.example.org",
         0x0123456789ABCDEFull,
         "Thu, 31 Dec 2026 23:59:58 -0330",
         "<20261231235958.0123456789abcdef@mail.example.org>"},
        {{2024, 1, 1, 0, 0, 0, 1, 0},
         "no-domain",
         1,
         "Mon, 1 Jan 2024 00:00:00 +0000",
         "<20240101000000.0000000000000001@localhost>"},
        {{2024, 1, 1, 0, 0, 0, 1, 0},
         "x@bad>domain",
         1,
         "Mon, 1 Jan 2024 00:00:00 +0000",
         "<20240101000000.0000000000000001@localhost>"},
    };
    for (const Case& c : cases) {
        const MailStamp stamp = MakeMailStamp(c.now, c.sender, c.unique);
        EXPECT_EQ(stamp.Date, c.date) << c.sender;
        EXPECT_EQ(stamp.MessageId, c.messageId) << c.sender;
    }
}

TEST(AttachmentTest, Names) {
    // The name is the text after the last '/', or the whole text when there is none.
    EXPECT_EQ(AttachmentName("/tmp/save/QIVOR_20240325140500.csv"), "QIVOR_20240325140500.csv");
    EXPECT_EQ(AttachmentName("list.csv"), "list.csv");
}

} // namespace
} // namespace qivor
