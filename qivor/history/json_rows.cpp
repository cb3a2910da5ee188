/*
 * Builds JSON report text by hand. AppendJsonString writes one quoted, escaped UTF-8 string, and
 * FormatJsonRows lays out an array of objects whose CP932 texts go through Cp932ToUtf8 first.
 */
#include "qivor/history/json_rows.h"

#include <cstdio>

#include "qivor/model/text_encoding.h"

namespace qivor {

void AppendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    while (!utf8.empty()) {
        const std::size_t length = Utf8CharLength(utf8);
        // An invalid lead byte costs only that one byte, which becomes '?', so the rest of the
        // text still comes through.
        if (length == 0) {
            out += '?';
            utf8.remove_prefix(1);
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(utf8[0]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(utf8.substr(0, length));
        }
        utf8.remove_prefix(length);
    }
    out += '"';
}

std::string FormatJsonRows(const std::vector<std::string_view>& keys,
                           const std::vector<std::vector<JsonValue>>& rows) {
    std::string out = "[";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += r == 0 ? "\n  {" : ",\n  {";
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (k > 0)
                out += ", ";
            AppendJsonString(out, keys[k]);
            out += ": ";
            // A row shorter than the keys gets null for its missing values, and values beyond the
            // last key are ignored.
            const JsonValue& value = k < rows[r].size() ? rows[r][k] : JsonValue();
            if (const auto* number = std::get_if<int64_t>(&value))
                out += std::to_string(*number);
            else if (const auto* text = std::get_if<std::string>(&value))
                AppendJsonString(out, Cp932ToUtf8(*text));
            else
                out += "null";
        }
        out += '}';
    }
    // An empty array is written as [] on one line.
    out += rows.empty() ? "]\n" : "\n]\n";
    return out;
}

} // namespace qivor
