#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qivor {

// A value of a JSON report: null (absent), a number or a text (CP932 bytes, as
// the history keeps them).
using JsonValue = std::variant<std::monostate, int64_t, std::string>;

// Appends text (UTF-8) as a JSON string: quotes, backslashes and control
// characters escaped; bytes that are not valid UTF-8 become "?".
void AppendJsonString(std::string& out, std::string_view utf8);

// The rows as a JSON array of objects, one a line, each with the keys in order:
// UTF-8, texts converted from CP932, numbers bare, absent values null.
std::string FormatJsonRows(const std::vector<std::string_view>& keys,
                           const std::vector<std::vector<JsonValue>>& rows);

} // namespace qivor
