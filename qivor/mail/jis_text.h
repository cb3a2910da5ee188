#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qivor {

// Room for an encoded header text, its terminating NUL not counted.
inline constexpr std::size_t kHeaderTextCapacity = 1413;

// The JIS X 0208 code written for a double-byte character that has none (a lead
// byte at the very end of the text, a bad trail byte, or a code beyond row 94):
// the geta mark, Shift-JIS 0x81AC.
inline constexpr unsigned kJisSubstitute = 0x222E;

// Shift-JIS text to ISO-2022-JP: kanji behind ESC $ B, half-width katakana in
// their JIS X 0201 form behind ESC ( I, back to ESC ( B at the end.
std::string Cp932ToJis(std::string_view cp932);

// The same conversion cut into pieces of at most maxLength bytes each; every
// piece ends in ASCII mode, no character is split and nothing is lost.
std::vector<std::string> Cp932ToJisPieces(std::string_view cp932, std::size_t maxLength);

// Header form of a Shift-JIS text: ASCII stays as it is, every run between a
// shift-in and the following ESC ( B becomes one "=?ISO-2022-JP?B?...?=" word.
// The result never exceeds maxLength; it ends before the first encoded word
// that would not fit whole.
std::string EncodeHeaderText(std::string_view cp932, std::size_t maxLength = kHeaderTextCapacity);

} // namespace qivor
