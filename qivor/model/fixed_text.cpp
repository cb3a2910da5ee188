/*
 * Trims and parses short field texts without locale or overflow: blanks are only spaces and tabs,
 * a number reads like atoi but stays within 32 bits, and a two-digit value allows nothing else.
 */
#include "qivor/model/fixed_text.h"

namespace qivor {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsSpace(char c) {
    // Tab through carriage return, plus space: the set C's isspace gives in the C locale, which
    // atoi skips before a number.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::int32_t ParseDecimalClamped(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    // The magnitude stops at 2147483648, so "99999999999" cannot overflow; negated it is exactly
    // INT32_MIN, while a positive one is cut to INT32_MAX below.
    constexpr long long kBeyond = static_cast<long long>(INT32_MAX) + 1;
    long long value = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        value = value * 10 + (text[pos] - '0');
        if (value > kBeyond)
            value = kBeyond;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

int ParseTwoDigits(std::string_view text) {
    if (text.empty() || text.size() > 2)
        return -1;
    int value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace qivor
