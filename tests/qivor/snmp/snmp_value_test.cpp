#include "qivor/snmp/snmp_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qivor {
namespace {

std::string Render(std::uint8_t tag, const std::vector<std::uint8_t>& bytes) {
    char text[kSnmpResultSize];
    std::memset(text, 'x', sizeof text);
    RenderSnmpValue(tag, bytes.data(), bytes.size(), text);
    return text;
}

struct RenderCase {
    const char* name;
    std::uint8_t tag;
    std::vector<std::uint8_t> bytes;
    const char* expected;
};

TEST(RenderSnmpValue, RendersEveryTagAsItsTableSays) {
    const RenderCase cases[] = {
        {"integer minus one", 0x02, {0xFF}, "-1"},
        {"integer positive", 0x02, {0x01, 0x00}, "256"},
        {"integer 32-bit minimum", 0x02, {0x80, 0x00, 0x00, 0x00}, "-2147483648"},
        {"integer empty", 0x02, {}, "0"},
        {"bits", 0x03, {0x0A, 0xF0}, "<0x0A><0xF0>"},
        {"octets with CR LF", 0x04, {'A', 'B', 0x0D, 0x0A}, "AB<0x0D><0x0A>"},
        {"octets empty", 0x04, {}, ""},
        {"octet zero", 0x04, {0x00, 'Z'}, "<0x00>Z"},
        {"octets 0x7F and high", 0x04, {0x7F, 0x80, 0xFF, 0x20}, "\x7F\x80\xFF "},
        {"Shift-JIS unchanged", 0x04, {0x93, 0x8C, 0x8B, 0x9E, 0x5C}, "\x93\x8C\x8B\x9E\x5C"},
        {"object identifier", 0x06, {0x2B, 0x06, 0x01, 0x04, 0x01}, "1.3.6.1.4.1"},
        {"object identifier large sub-id", 0x06, {0x2B, 0x86, 0x8D, 0x1F}, "1.3.99999"},
        {"object identifier first arc 2", 0x06, {0x88, 0x37, 0x03}, "2.999.3"},
        {"object identifier truncated sub-id", 0x06, {0x2B, 0x81}, "1.3.1"},
        {"object identifier empty", 0x06, {}, ""},
        {"sequence", 0x30, {0x02, 0x01, 0x05}, "<0x02><0x01><0x05>"},
        {"ip address", 0x40, {192, 168, 1, 10}, "192.168.1.10"},
        {"ip address three octets", 0x40, {192, 168, 1}, "Invalid"},
        {"ip address five octets", 0x40, {1, 2, 3, 4, 5}, "Invalid"},
        {"counter32 maximum", 0x41, {0x00, 0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {"gauge32", 0x42, {0x01, 0x00}, "256"},
        {"timeticks", 0x43, {0x30, 0x39}, "12345"},
        {"opaque", 0x44, {0x9F, 0x78}, "<0x9F><0x78>"},
        {"counter64 low half only",
         0x46,
         {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
         "00000001"},
        {"counter64 upper-case hex", 0x46, {0x00, 0xAB, 0xCD, 0xEF, 0x12}, "ABCDEF12"},
        {"uinteger32", 0x47, {0x07}, "7"},
        {"null", 0x05, {}, "Invalid type(5)"},
        {"v2 exception tag", 0x80, {}, "Invalid type(128)"},
        {"unknown tag", 0x45, {0x01}, "Invalid type(69)"},
    };
    for (const RenderCase& c : cases)
        EXPECT_EQ(Render(c.tag, c.bytes), c.expected) << c.name;
}

TEST(RenderSnmpValue, LongOctetStringStopsAtTheOctetLimit) {
    const std::vector<std::uint8_t> letters(1100, 'a');
    const std::string text = Render(0x04, letters);
    EXPECT_EQ(text, std::string(1023, 'a'));
}

TEST(RenderSnmpValue, LongCp932TextIsCutBetweenCharacters) {
    // 1022 plain octets leave room for one more: the next character takes two.
    std::vector<std::uint8_t> text(1022, 'a');
    for (int i = 0; i < 20; ++i) {
        text.push_back(0x83); // katakana "pu", a lead and a trail octet
        text.push_back(0x76);
    }
    EXPECT_EQ(Render(0x04, text), std::string(1022, 'a'));

    // 1021 plain octets: the character fits whole, the one after it does not.
    text.erase(text.begin());
    EXPECT_EQ(Render(0x04, text), std::string(1021, 'a') + "\x83\x76");

    // A lead octet whose next octet is a control character is no pair: the
    // control character is shown as a group of its own.
    EXPECT_EQ(Render(0x04, {'a', 0x83, 0x0A}), "a\x83<0x0A>");
}

TEST(RenderSnmpValue, LongValuesAreCutAtAWholeRenderedOctet) {
    // 170 groups of six characters fill 1020; the next group would not fit whole.
    const std::vector<std::uint8_t> controls(1024, 0x01);
    std::string text = Render(0x04, controls);
    EXPECT_EQ(text.size(), 1020u);
    EXPECT_EQ(text.substr(text.size() - 6), "<0x01>");

    // One plain octet first shifts the groups: 1 + 170 * 6 = 1021, still whole.
    std::vector<std::uint8_t> mixed(1024, 0x1F);
    mixed[0] = 'A';
    text = Render(0x04, mixed);
    EXPECT_EQ(text.size(), 1021u);
    EXPECT_EQ(text.substr(text.size() - 6), "<0x1F>");

    // Plain octets after the groups fill the remaining room one by one.
    std::vector<std::uint8_t> tail(1024, 'b');
    for (int i = 0; i < 170; ++i)
        tail[i] = 0x0A;
    text = Render(0x04, tail);
    EXPECT_EQ(text.size(), 1023u);
    EXPECT_EQ(text.substr(text.size() - 4), ">bbb");

    const std::vector<std::uint8_t> opaque(5000, 0xEE);
    text = Render(0x44, opaque);
    EXPECT_EQ(text.size(), 1020u);
    EXPECT_EQ(text.back(), '>');
}

TEST(RenderSnmpValue, LongObjectIdentifierIsCutAtAWholeSubIdentifier) {
    std::vector<std::uint8_t> bytes = {0x2B};
    for (int i = 0; i < 200; ++i) {
        // 4294967295 in base 128
        bytes.insert(bytes.end(), {0x8F, 0xFF, 0xFF, 0xFF, 0x7F});
    }
    const std::string text = Render(0x06, bytes);
    ASSERT_LE(text.size(), 1023u);
    EXPECT_EQ(text.substr(0, 14), "1.3.4294967295");
    EXPECT_EQ((text.size() - 3) % 11, 0u);
    EXPECT_EQ(text.substr(text.size() - 11), ".4294967295");
}

} // namespace
} // namespace qivor
