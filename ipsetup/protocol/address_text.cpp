/*
 * Turns dotted address text into four bytes for requests, and judges typed addresses before they
 * are used. Both paths split the text at dots and read each part with ParseInteger. Conversion
 * keeps the low byte of any integer, while the check also demands short parts and the ranges of
 * the address kind.
 */
#include "ipsetup/protocol/address_text.h"

#include <array>
#include <climits>

namespace ipsetup {

namespace {

// Takes the text up to the first dot off the front of rest. Without a dot the
// part is empty and rest stays whole, so the empty part fails to convert.
std::string TakePart(std::string& rest) {
    const std::size_t dot = rest.find('.');
    if (dot == std::string::npos)
        return {};
    std::string part = rest.substr(0, dot);
    rest.erase(0, dot + 1);
    return part;
}

bool InRange(long value, long low, long high) {
    return value >= low && value <= high;
}

bool FirstPartUsable(long value) {
    return InRange(value, 1, 126) || InRange(value, 128, 223);
}

} // namespace

std::optional<long> ParseInteger(const std::string& text) {
    std::size_t i = 0;
    // Only spaces are skipped in front; a trailing blank as in "12 " is not a digit and fails.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // The INT_MAX + 1 bound stops long digit runs early yet lets "-2147483648" become INT_MIN;
        // "2147483648" passes here and fails the range check below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<long>(value);
}

std::string ConversionErrorMessage(const std::string& part) {
    return "'" + part + "' は有効な整数値ではありません。";
}

AddressConversion AddressTextToBytes(const std::string& text) {
    std::string rest = text;
    std::array<std::string, 4> parts;
    // Extra dots stay in the fourth part: "1.2.3.4.5" names "4.5" as the bad part.
    for (std::size_t i = 0; i < 3; ++i)
        parts[i] = TakePart(rest);
    parts[3] = rest;

    AddressConversion conversion;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<long> value = ParseInteger(parts[i]);
        if (!value) {
            conversion.badPart = parts[i];
            return conversion;
        }
        // Out-of-range integers wrap rather than fail: 256 becomes 0 and -1 becomes 255.
        conversion.bytes[i] = static_cast<std::uint8_t>(static_cast<unsigned long>(*value) & 0xFF);
    }
    conversion.converted = true;
    return conversion;
}

AddressCheck CheckAddressText(const std::string& text, AddressKind kind) {
    std::string rest = text;
    std::array<std::string, 4> parts;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        // The first three parts must be 1 to 4 characters, so "1..2.3" fails before any integer is
        // read.
        if (dot == std::string::npos || dot < 1 || dot > 4)
            return {CheckVerdict::Failed, {}};
        parts[i] = rest.substr(0, dot);
        rest.erase(0, dot + 1);
    }
    if (!rest.empty() && rest.front() == '.')
        return {CheckVerdict::Failed, {}};
    parts[3] = rest;

    std::array<long, 4> values{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<long> value = ParseInteger(parts[i]);
        // Only a well-shaped text reaches NotAnInteger: "10.x.1.1" reports "x".
        if (!value)
            return {CheckVerdict::NotAnInteger, parts[i]};
        values[i] = *value;
    }

    if (kind == AddressKind::Mask) {
        for (long value : values)
            if (!InRange(value, 0, 255))
                return {CheckVerdict::Failed, {}};
        return {CheckVerdict::Passed, {}};
    }
    if (kind == AddressKind::Gateway && values == std::array<long, 4>{0, 0, 0, 0})
        return {CheckVerdict::Passed, {}};
    const bool usable = FirstPartUsable(values[0]) && InRange(values[1], 0, 255) &&
                        InRange(values[2], 0, 255) && InRange(values[3], 1, 254);
    return {usable ? CheckVerdict::Passed : CheckVerdict::Failed, {}};
}

} // namespace ipsetup
