#include "qivor/settings/profile.h"

#include "qivor/model/fixed_text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "qivor/model/file_replace.h"

namespace qivor {

namespace {

// One line of the file: its text without line end, and where it lies in the file
// (the end includes the line end).
struct Line {
    std::string_view text;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Gives the line starting at pos; false at the end of the file.
bool NextLine(std::string_view file, std::size_t pos, Line& line) {
    if (pos >= file.size())
        return false;
    std::size_t lf = file.find('\n', pos);
    std::size_t stop = lf == std::string_view::npos ? file.size() : lf;
    line.text = file.substr(pos, stop - pos);
    if (!line.text.empty() && line.text.back() == '\r')
        line.text.remove_suffix(1);
    line.begin = pos;
    line.end = lf == std::string_view::npos ? file.size() : lf + 1;
    return true;
}

// The section name of a "[name]" line; false for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '[')
        return false;
    std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = TrimBlanks(line.substr(1, close - 1));
    return true;
}

// The key and value of a "key=value" line; false for any other line.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = TrimBlanks(line.substr(0, equals));
    value = TrimBlanks(line.substr(equals + 1));
    return true;
}

// Where a key sits: the first section of that name and the key's line in it.
struct Location {
    bool sectionFound = false;
    Line lastContentLine; // last non-empty line of the section (its header at least)
    bool keyFound = false;
    Line keyLine;
    std::string_view value;
};

Location Find(std::string_view file, std::string_view section, std::string_view key) {
    Location where;
    bool inside = false;
    Line line;
    for (std::size_t pos = 0; NextLine(file, pos, line); pos = line.end) {
        std::string_view name;
        if (SectionName(line.text, name)) {
            if (inside)
                break; // only the first section of the name counts
            if (EqualsIgnoringCase(name, section)) {
                inside = where.sectionFound = true;
                where.lastContentLine = line;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!TrimBlanks(line.text).empty())
            where.lastContentLine = line;
        std::string_view k, v;
        if (!where.keyFound && KeyValue(line.text, k, v) && EqualsIgnoringCase(k, key)) {
            where.keyFound = true;
            where.keyLine = line;
            where.value = v;
        }
    }
    return where;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

ProfileReader::ProfileReader(const char* path) {
    m_error = path != nullptr && *path != '\0' ? ReadFileContents(path, m_file) : ENOENT;
    m_loaded = m_error == 0;
}

ProfileReader ProfileReader::FromContents(std::string contents) {
    ProfileReader reader(nullptr);
    reader.m_file = std::move(contents);
    reader.m_loaded = true;
    reader.m_error = 0;
    return reader;
}

bool ProfileReader::HasSection(std::string_view section) const {
    return m_loaded && qivor::Find(m_file, section, "").sectionFound;
}

bool ProfileReader::Find(std::string_view section, std::string_view key,
                         std::string_view& value) const {
    if (!m_loaded)
        return false;
    Location where = qivor::Find(m_file, section, key);
    if (!where.keyFound)
        return false;
    value = Unquote(where.value);
    return true;
}

std::size_t ProfileReader::ReadString(std::string_view section, std::string_view key,
                                      std::string_view def, char* out, std::size_t capacity) const {
    if (out == nullptr || capacity == 0)
        return 0;
    std::string_view value;
    if (!Find(section, key, value))
        value = def;
    std::size_t n = value.size() < capacity ? value.size() : capacity - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return n;
}

std::size_t ReadProfileString(const char* path, std::string_view section, std::string_view key,
                              std::string_view def, char* out, std::size_t capacity) {
    return ProfileReader(path).ReadString(section, key, def, out, capacity);
}

int32_t ReadProfileInt(const char* path, std::string_view section, std::string_view key,
                       int32_t def) {
    return ProfileReader(path).ReadInt(section, key, def);
}

int32_t ProfileReader::ReadInt(std::string_view section, std::string_view key, int32_t def) const {
    std::string_view value;
    // A key without a value reads as missing: "Port=" left by an emptied field
    // gives the default again, not 0.
    if (!Find(section, key, value) || value.empty())
        return def;
    return ParseDecimalClamped(value);
}

bool WriteProfileString(const char* path, std::string_view section, std::string_view key,
                        std::string_view value) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return false;
    }
    std::string file;
    int error = ReadFileContents(path, file);
    if (error != 0 && error != ENOENT) {
        errno = error;
        return false;
    }
    Location where = Find(file, section, key);

    // A value is one line: a line break in it (a recipient list typed on several
    // lines, say) would end the value there and leave the rest as stray lines that
    // are never read back. The lines run together, as the mail client joins them too.
    std::string oneLine;
    oneLine.reserve(value.size());
    for (const char c : value) {
        if (c != '\r' && c != '\n')
            oneLine += c;
    }
    value = oneLine;

    std::string keyLine(key);
    keyLine += '=';
    keyLine += value;

    std::string updated;
    updated.reserve(file.size() + keyLine.size() + section.size() + 8);
    auto lineEnd = [&updated]() {
        if (!updated.empty() && updated.back() != '\n')
            updated += "\r\n";
    };
    if (where.keyFound) {
        const Line& old = where.keyLine;
        std::string_view oldKey, oldValue;
        KeyValue(old.text, oldKey, oldValue);
        updated.append(file, 0, old.begin);
        updated += oldKey; // keep the key as the file spells it
        updated += '=';
        updated += value;
        updated += "\r\n";
        updated.append(file, old.end, std::string::npos);
    } else if (where.sectionFound) {
        std::size_t at = where.lastContentLine.end;
        updated.append(file, 0, at);
        lineEnd();
        updated += keyLine;
        updated += "\r\n";
        updated.append(file, at, std::string::npos);
    } else {
        updated = file;
        lineEnd();
        updated += '[';
        updated += section;
        updated += "]\r\n";
        updated += keyLine;
        updated += "\r\n";
    }
    error = ReplaceFileContents(path, updated);
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

} // namespace qivor
