/*
 * Table tests for the address-text helpers. CheckAddressText judges a typed text as an address,
 * mask or gateway. AddressTextToBytes turns four dotted parts into bytes, keeping each part's low
 * eight bits. ParseInteger reads a whole signed decimal text, and ConversionErrorMessage quotes a
 * bad part. The cases pin down which texts pass, which fail and which count as not an integer, and
 * which part is then named as bad.
 */
#include "ipsetup/protocol/address_text.h"

#include <gtest/gtest.h>

namespace ipsetup {
namespace {

// One table row. badPart is compared only when the verdict is NotAnInteger, and it defaults to
// empty.
struct CheckCase {
    const char* text;
    AddressKind kind;
    CheckVerdict verdict;
    const char* badPart = "";
};

constexpr AddressKind A = AddressKind::Address;
constexpr AddressKind M = AddressKind::Mask;
constexpr AddressKind G = AddressKind::Gateway;
constexpr CheckVerdict Pass = CheckVerdict::Passed;
constexpr CheckVerdict Fail = CheckVerdict::Failed;
constexpr CheckVerdict NaN = CheckVerdict::NotAnInteger;

TEST(CheckAddressText, Cases) {
    const CheckCase cases[] = {
        {"192.168.1.20", A, Pass},
        {"255.255.255.0", M, Pass},
        {"0.0.0.0", G, Pass},
        {"0.0.0.0", A, Fail},
        {"127.0.0.1", A, Fail},
        {"10.0.0.0", A, Fail},
        {"10.0.0.255", A, Fail},
        {"10.0.0.254", A, Pass},
        {"1.0.0.1", A, Pass},
        {"126.0.0.1", A, Pass},
        {"128.0.0.1", A, Pass},
        {"223.255.255.1", A, Pass},
        {"224.0.0.1", A, Fail},
        {"224.0.0.1", G, Fail},
        {"192.256.1.1", A, Fail},
        {"192.1.256.1", G, Fail},
        {"255.255.0.255", M, Pass},
        {"256.0.0.0", M, Fail},
        {"0.0.0.0", M, Pass},
        {"-1.0.0.0", M, Fail},
        {"01921.168.1.1", A, Fail},
        {"0192.168.1.1", A, Pass},
        {"192.0168.01.001", A, Pass},
        {"192.168.1", A, Fail},
        {"192..1.1", A, Fail},
        {".168.1.1", A, Fail},
        {"192.168.1..5", A, Fail},
        {"192.168.1.", A, NaN, ""},
        {"192.168.1.5.6", A, NaN, "5.6"},
        {"19a.168.1.1", A, NaN, "19a"},
        {"192.168.1.x", M, NaN, "x"},
        {"abcd.e.f.g", G, NaN, "abcd"},
        {"", A, Fail},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.text);
        const AddressCheck check = CheckAddressText(c.text, c.kind);
        EXPECT_EQ(check.verdict, c.verdict);
        if (c.verdict == NaN) {
            EXPECT_EQ(check.badPart, c.badPart);
        }
    }
}

TEST(AddressTextToBytes, KeepsTheLowEightBitsOfEachPart) {
    const AddressConversion mask = AddressTextToBytes("255.255.255.0");
    ASSERT_TRUE(mask.converted);
    EXPECT_EQ(mask.bytes, (AddressBytes{255, 255, 255, 0}));

    // Each part keeps its low eight bits: 256 gives 0, 300 gives 300 - 256 = 44, -1 gives 255, and
    // 0192 reads as decimal 192.
    const AddressConversion wide = AddressTextToBytes("256.300.-1.0192");
    ASSERT_TRUE(wide.converted);
    EXPECT_EQ(wide.bytes, (AddressBytes{0, 44, 255, 192}));
}

TEST(AddressTextToBytes, NamesThePartThatIsNotAnInteger) {
    const struct {
        const char* text;
        const char* badPart;
    } cases[] = {
        {"abc", ""}, {"1.2.3", ""}, {"1.2.3.", ""}, {"1.2.x.4", "x"}, {"1.2.3.4.5", "4.5"}};
    // Unlike CheckAddressText, too few parts here name an empty bad part rather than plainly
    // failing. The fourth part again takes everything after the third dot (4.5).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const AddressConversion conversion = AddressTextToBytes(c.text);
        EXPECT_FALSE(conversion.converted);
        EXPECT_EQ(conversion.badPart, c.badPart);
    }
}

TEST(ParseInteger, ReadsWholeDecimalTextsOnly) {
    EXPECT_EQ(ParseInteger("0192"), 192);
    EXPECT_EQ(ParseInteger(" 7"), 7);
    EXPECT_EQ(ParseInteger("-12"), -12);
    EXPECT_EQ(ParseInteger("+3"), 3);
    EXPECT_EQ(ParseInteger("2147483647"), 2147483647);
    EXPECT_EQ(ParseInteger("-2147483648"), -2147483648L);
    // Leading spaces and a sign are accepted. Trailing text, exponents, hex and values outside the
    // 32-bit signed range give nullopt, as do an empty or sign-only text.
    for (const char* bad :
         {"", " ", "-", "7 ", "1e3", "0x10", "2147483648", "99999999999999999999"})
        EXPECT_EQ(ParseInteger(bad), std::nullopt) << bad;
}

TEST(ConversionErrorMessage, QuotesThePart) {
    EXPECT_EQ(ConversionErrorMessage("abc"), "'abc' は有効な整数値ではありません。");
}

} // namespace
} // namespace ipsetup
