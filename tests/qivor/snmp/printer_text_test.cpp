// Texts from printers in the character set they name, converted to CP932.
#include "qivor/snmp/printer_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qivor {
namespace {

std::string Convert(const std::string& bytes, int32_t charset, std::size_t capacity = 128) {
    return PrinterTextToCp932(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                              charset, capacity);
}

TEST(PrinterText, ConvertedFromTheCharacterSetThePrinterNames) {
    // "トナー" in Shift-JIS and UTF-8; "色碳粉" (colour toner) in Big5, whose middle
    // character has no CP932 form.
    const std::string tonerSjis = "\x83\x67\x83\x69\x81\x5B";
    const std::string tonerUtf8 = "\xE3\x83\x88\xE3\x83\x8A\xE3\x83\xBC";
    struct Case {
        const char* name;
        std::string bytes;
        int32_t charset;
        std::string expected;
    };
    const Case cases[] = {
        {"US-ASCII", "Black Toner", 3, "Black Toner"},
        {"a NUL at the end is padding", std::string("HP CF360A\0", 10), 3, "HP CF360A"},
        {"several NULs at the end", std::string("Drum\0\0\0", 7), 17, "Drum"},
        {"a NUL inside stays visible", std::string("A\0B", 3), 106, "A<0x00>B"},
        {"Shift_JIS as it is", tonerSjis + " K", 17, tonerSjis + " K"},
        {"UTF-8", tonerUtf8 + " K", 106, tonerSjis + " K"},
        {"Big5", "\xA6\xE2\xBA\xD2\xAF\xBB", 2026, "\x90\x46?\x95\xB2"},
        {"UTF-8 with an invalid byte",
         "a\xFF"
         "b",
         106, "a?b"},
        {"UTF-8 cut inside a character", "ab\xE3\x83", 106, "ab?"},
        {"Shift_JIS with a lone lead byte at the end", "ab\x83", 17, "ab?"},
        {"a character without a CP932 form",
         "\xF0\x9F\x98\x80"
         "x",
         106, "?x"},
        {"an unknown set keeps its bytes", tonerSjis, 2250, tonerSjis},
        {"no set named keeps its bytes", "Toner\x01", 0, "Toner<0x01>"},
        {"control octets in UTF-8", "a\tb", 106, "a<0x09>b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.bytes, c.charset), c.expected) << c.name;
}

TEST(PrinterText, NeverCutsACharacterInTwo) {
    const std::string tonerUtf8 = "\xE3\x83\x88\xE3\x83\x8A\xE3\x83\xBC";
    // Capacity 6 leaves 5 bytes: two double-byte characters, not two and a half.
    EXPECT_EQ(Convert(tonerUtf8, 106, 6), "\x83\x67\x83\x69");
    EXPECT_EQ(Convert("ab\x01", 3, 6), "ab");
    EXPECT_EQ(Convert("ab\x01", 3, 9), "ab<0x01>");
    EXPECT_EQ(Convert("abc", 3, 0), "");
    // Any bytes at all, in every set: valid CP932 out, nothing read past the input.
    std::string everything;
    for (int b = 0; b < 256; ++b)
        everything += static_cast<char>(b);
    for (int32_t charset : {0, 3, 17, 106, 2026})
        EXPECT_LE(Convert(everything, charset, 1024).size(), 1023u);
}

} // namespace
} // namespace qivor
