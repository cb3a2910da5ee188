#include "qivor/app/list_filter.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "qivor/model/text_encoding.h"

namespace qivor {

namespace {

// Never produced by folding: cells are joined with it.
constexpr char kCellSeparator = '\x1F';

void AppendFolded(std::string& out, std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            if (byte == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i; // a CR LF is one line break, shown as one space: the LF's
            if (byte < 0x20 || byte == 0x7F)
                out += ' ';
            else if (byte >= 'A' && byte <= 'Z')
                out += static_cast<char>(byte - 'A' + 'a');
            else
                out += static_cast<char>(byte);
            ++i;
            continue;
        }
        std::size_t length = Utf8CharLength(utf8.substr(i));
        if (length == 0) { // not UTF-8: kept as it is, it only matches itself
            out += utf8[i++];
            continue;
        }
        if (length == 3) {
            const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
            const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
            const unsigned code = ((byte & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            if (code >= 0xFF01 && code <= 0xFF5E) { // full-width ASCII
                AppendFolded(out, std::string(1, static_cast<char>(code - 0xFF01 + 0x21)));
                i += length;
                continue;
            }
            if (code == 0x3000) {
                out += ' ';
                i += length;
                continue;
            }
        }
        out.append(utf8.substr(i, length));
        i += length;
    }
}

// One character (a code point) folded as AppendFolded folds its UTF-8 form,
// written at out; gives the end of what it wrote (at most four bytes).
char* PutFoldedCode(char* out, char32_t code) {
    if (code >= 0xFF01 && code <= 0xFF5E) // full-width ASCII
        code = code - 0xFF01 + 0x21;
    else if (code == 0x3000)
        code = ' ';
    if (code < 0x80) {
        if (code < 0x20 || code == 0x7F)
            *out++ = ' ';
        else if (code >= 'A' && code <= 'Z')
            *out++ = static_cast<char>(code - 'A' + 'a');
        else
            *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// The CP932 characters as iconv's CP932 reads them, in a table made once, so
// that a row's cells are decoded and folded in one pass instead of through a
// conversion of their own each.
class Cp932Table {
  public:
    Cp932Table() {
        std::fill(std::begin(m_leadRow), std::end(m_leadRow), static_cast<int16_t>(-1));
        iconv_t cd = iconv_open("UTF-32LE", "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return;
        m_valid = true;
        for (int byte = 0; byte < 256; ++byte) {
            const char in[1] = {static_cast<char>(byte)};
            int result = Decode(cd, in, 1);
            if (result == kIncomplete)
                m_leadRow[byte] = static_cast<int16_t>(m_pairs.size() / 256);
            m_single[byte] = result > 0 ? static_cast<char32_t>(result) : 0;
            if (result == kIncomplete) {
                m_pairs.resize(m_pairs.size() + 256, 0);
                char32_t* row = &m_pairs[m_pairs.size() - 256];
                for (int trail = 0; trail < 256; ++trail) {
                    const char pair[2] = {static_cast<char>(byte), static_cast<char>(trail)};
                    const int code = Decode(cd, pair, 2);
                    row[trail] = code > 0 ? static_cast<char32_t>(code) : 0;
                }
            }
        }
        iconv_close(cd);
    }

    bool Valid() const { return m_valid; }

    // Appends the folded form of cp932 to out: as FoldFilterText of its UTF-8
    // form, an invalid or cut-off byte as "?" (as Cp932ToUtf8 gives it).
    void AppendFolded(std::string& out, std::string_view cp932) const {
        // No byte becomes more than three (a half-width kana).
        const std::size_t start = out.size();
        out.resize(start + cp932.size() * 3);
        char* put = out.data() + start;
        std::size_t i = 0;
        while (i < cp932.size()) {
            const auto byte = static_cast<unsigned char>(cp932[i]);
            char32_t code;
            if (m_leadRow[byte] >= 0) {
                code = i + 1 < cp932.size()
                           ? m_pairs[static_cast<std::size_t>(m_leadRow[byte]) * 256 +
                                     static_cast<unsigned char>(cp932[i + 1])]
                           : 0;
                if (code == 0) { // the lead byte alone is bad; its trail is read on its own
                    *put++ = '?';
                    ++i;
                    continue;
                }
                i += 2;
            } else {
                code = m_single[byte];
                ++i;
                if (code == 0 && byte != 0) {
                    *put++ = '?';
                    continue;
                }
                if (code == '\r' && i < cp932.size() && cp932[i] == '\n')
                    continue; // a CR LF is one line break, shown as one space: the LF's
            }
            put = PutFoldedCode(put, code);
        }
        out.resize(static_cast<std::size_t>(put - out.data()));
    }

  private:
    static constexpr int kIncomplete = -1;
    static constexpr int kInvalid = -2;

    // The one code point the bytes make, or kIncomplete / kInvalid.
    static int Decode(iconv_t cd, const char* bytes, std::size_t length) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes);
        std::size_t inLeft = length;
        char32_t codes[2] = {0, 0};
        char* out = reinterpret_cast<char*>(codes);
        std::size_t outLeft = sizeof codes;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
            return errno == EINVAL ? kIncomplete : kInvalid;
        if (inLeft != 0 || outLeft != sizeof codes - sizeof(char32_t))
            return kInvalid;
        unsigned char* le = reinterpret_cast<unsigned char*>(codes);
        return static_cast<int>(le[0] | le[1] << 8 | le[2] << 16 |
                                static_cast<unsigned>(le[3]) << 24);
    }

    bool m_valid = false;
    char32_t m_single[256] = {};
    int16_t m_leadRow[256];
    std::vector<char32_t> m_pairs;
};

} // namespace

std::string FoldFilterText(std::string_view utf8) {
    std::string folded;
    folded.reserve(utf8.size());
    AppendFolded(folded, utf8);
    return folded;
}

std::string FilterRowText(std::span<const std::string> cp932Cells) {
    static const Cp932Table table;
    std::size_t bytes = 0;
    for (const std::string& cell : cp932Cells)
        bytes += cell.size() + 1;
    // Made in a buffer with room for the longest form and kept at its own size:
    // a list holds a thousand of them.
    thread_local std::string row;
    row.clear();
    row.reserve(bytes * 3);
    bool first = true;
    for (const std::string& cell : cp932Cells) {
        if (!first)
            row += kCellSeparator;
        first = false;
        if (table.Valid())
            table.AppendFolded(row, cell);
        else
            AppendFolded(row, Cp932ToUtf8(cell));
    }
    return std::string(row);
}

bool RowMatchesFilter(std::string_view rowText, std::string_view foldedQuery) {
    // glibc's memmem is several times faster than a search that stops at every
    // byte equal to the first of the query, and in a list of addresses and
    // counts a digit is everywhere.
    return foldedQuery.empty() || memmem(rowText.data(), rowText.size(), foldedQuery.data(),
                                         foldedQuery.size()) != nullptr;
}

std::vector<int> FilterRows(const std::vector<std::string>& rowTexts, std::string_view query) {
    const std::string folded = FoldFilterText(query);
    std::vector<int> rows;
    rows.reserve(rowTexts.size());
    for (std::size_t row = 0; row < rowTexts.size(); ++row) {
        if (RowMatchesFilter(rowTexts[row], folded))
            rows.push_back(static_cast<int>(row));
    }
    return rows;
}

std::vector<int> FilterRowsAmong(const std::vector<std::string>& rowTexts, std::string_view query,
                                 const std::vector<int>& among) {
    const std::string folded = FoldFilterText(query);
    std::vector<int> rows;
    rows.reserve(among.size());
    for (int row : among) {
        if (RowMatchesFilter(rowTexts[static_cast<std::size_t>(row)], folded))
            rows.push_back(row);
    }
    return rows;
}

} // namespace qivor
