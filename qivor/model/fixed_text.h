#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qivor {

// Helpers for the fixed-capacity, NUL-terminated text fields of the model.

// The text held in a field: up to the first NUL, never past the array's end.
template <std::size_t N> std::string_view FieldText(const char (&field)[N]) {
    const void* nul = std::memchr(field, '\0', N);
    return std::string_view(field, nul ? static_cast<const char*>(nul) - field : N);
}

// Stores text into the field, cut to capacity minus one bytes. Gives false when
// the text had to be cut.
inline bool CopyText(char* field, std::size_t capacity, std::string_view text) {
    if (capacity == 0)
        return text.empty();
    std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return n == text.size();
}

template <std::size_t N> bool CopyText(char (&field)[N], std::string_view text) {
    return CopyText(field, N, text);
}

// The same for a NUL-terminated text (none counts as empty), read no further than
// the field can hold.
template <std::size_t N> bool CopyText(char (&field)[N], const char* text) {
    return CopyText(field, N, text ? std::string_view(text, strnlen(text, N)) : std::string_view());
}

// The text without the spaces and tabs around it.
std::string_view TrimBlanks(std::string_view text);

// A decimal number the way C's atoi reads one (white space, a sign, digits, and
// whatever follows ignored), held at the limits of 32 bits instead of overflowing.
std::int32_t ParseDecimalClamped(std::string_view text);

// One or two decimal digits and nothing else; -1 for any other text.
int ParseTwoDigits(std::string_view text);

// ASCII letters compared without regard to case, as the settings words are.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace qivor
