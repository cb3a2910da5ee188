#include "qivor/model/list_file.h"
#include "qivor/model/list_file_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "qivor/model/file_replace.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/text_encoding.h"
#include "qivor/model/user_interface.h"

namespace qivor {

namespace {

constexpr std::string_view kNotListFileText = "プリンタ情報CSVファイルではありません";
constexpr std::string_view kHeaderPrefix = kListFileHeader.substr(0, 16);
constexpr std::size_t kMaxPathLength = kPathCapacity - 1;

// ---- writing ----

// Every field is written so that it reads back as it was, here and in other CSV
// readers: a quoted field has its quotes doubled; a field written bare is quoted
// all the same when it holds a quote, a comma or a line break.
void AppendQuoted(std::string& line, std::string_view text) {
    line += '"';
    for (char c : text) {
        line += c;
        if (c == '"')
            line += '"';
    }
    line += '"';
}

void AppendBare(std::string& line, std::string_view text) {
    if (text.find_first_of("\",\r\n") != std::string_view::npos)
        AppendQuoted(line, text);
    else
        line += text;
}

void AppendRecordLine(std::string& out, const PrinterRecord& r) {
    AppendQuoted(out, FieldText(r.Comment));
    out += ',';
    AppendBare(out, FieldText(r.IPAddress));
    out += ',';
    AppendBare(out, FieldText(r.Community));
    out += ',';
    AppendQuoted(out, FieldText(r.Model));
    out += ',';
    AppendBare(out, FieldText(r.Count));
    out += ',';
    AppendQuoted(out, FieldText(r.SysName));
    out += ',';
    AppendQuoted(out, FieldText(r.SysLocation));
    out += ',';
    AppendQuoted(out, FieldText(r.SysContact));
    out += ',';
    AppendQuoted(out, FieldText(r.SysDescr));
    out += "\r\n";
}

// ---- reading ----

// The longest record the writer can make, every text full and every byte a
// doubled quote, with its commas and line end; anything longer is no record.
constexpr std::size_t kMaxRecordBytes =
    2 * (7 * (sizeof(PrinterRecord::Comment) - 1) + sizeof(PrinterRecord::IPAddress) - 1 +
         sizeof(PrinterRecord::Community) - 1) +
    2 * 9 + 8 + 2;

struct SourceLine {
    std::string text;   // without its line end
    std::string ending; // "\r\n", "\n", or empty for a last line without one
};

enum class LineStatus { Line, End, TooLong, Error, NotCp932 };

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// A CP932 byte takes at most three in UTF-8 (half-width katakana).
constexpr std::size_t kUtf8Expansion = 3;

// How the file is to be read: a file that is UTF-8 by every byte (and holds
// something beyond ASCII) is a list saved by a Linux editor. Only a regular file
// is looked at, since it ends and can be read twice; a pipe or a device is read
// as Shift-JIS.
ListFileEncoding DetectListFileEncoding(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || lseek(fd, 0, SEEK_CUR) != 0)
        return ListFileEncoding::Cp932;
    Utf8Scan scan;
    std::vector<char> buffer(64 * 1024);
    long n = 0;
    while (!scan.Invalid() && (n = ReadWaiting(fd, buffer.data(), buffer.size())) > 0)
        scan.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    // A read error shows itself again when the lines are read.
    if (lseek(fd, 0, SEEK_SET) < 0 || n < 0)
        return ListFileEncoding::Cp932;
    return scan.IsUtf8Text() ? ListFileEncoding::Utf8 : ListFileEncoding::Cp932;
}

// Gives the lines of a file one by one, never holding more than limit bytes of
// one line.
class LineReader {
  public:
    LineReader(int fd, ListFileEncoding encoding)
        : m_fd(fd), m_buffer(64 * 1024), m_encoding(encoding) {}

    LineStatus Next(SourceLine& line, std::size_t limit) {
        line.text.clear();
        line.ending.clear();
        const std::size_t rawLimit =
            m_encoding == ListFileEncoding::Utf8 ? limit * kUtf8Expansion : limit;
        while (true) {
            if (m_pos < m_length) {
                const char* start = m_buffer.data() + m_pos;
                const void* lf = std::memchr(start, '\n', m_length - m_pos);
                std::size_t n =
                    lf != nullptr ? static_cast<const char*>(lf) - start : m_length - m_pos;
                if (line.text.size() + n > rawLimit)
                    return LineStatus::TooLong;
                line.text.append(start, n);
                m_pos += n;
                if (lf != nullptr) {
                    ++m_pos;
                    line.ending = "\n";
                    if (!line.text.empty() && line.text.back() == '\r') {
                        line.text.pop_back();
                        line.ending = "\r\n";
                    }
                    return Decode(line, limit);
                }
            }
            if (m_eof || !Fill()) {
                if (m_error != 0)
                    return LineStatus::Error;
                return line.text.empty() ? LineStatus::End : Decode(line, limit);
            }
        }
    }

    int error() const { return m_error; }
    ListFileEncoding encoding() const { return m_encoding; }
    // The lines of a Shift-JIS file that were UTF-8 and were converted.
    const std::vector<long>& utf8Lines() const { return m_utf8Lines; }
    // The number of the last line given, counting from 1.
    long lineNumber() const { return m_lineNumber; }

  private:
    // A line of a UTF-8 file becomes the CP932 text every other line is.
    LineStatus Decode(SourceLine& line, std::size_t limit) {
        ++m_lineNumber;
        if (m_encoding != ListFileEncoding::Utf8)
            return DecodeMixed(line, limit);
        std::string_view text = line.text;
        if (m_lineNumber == 1 && text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
            text.remove_prefix(kUtf8ByteOrderMark.size());
        std::string converted;
        if (!Utf8ToCp932Exact(text, converted))
            return LineStatus::NotCp932;
        if (converted.size() > limit)
            return LineStatus::TooLong;
        line.text = std::move(converted);
        return LineStatus::Line;
    }

    // A line appended to a Shift-JIS list in a UTF-8 terminal is UTF-8 by every
    // byte. Its Japanese (three bytes a character) often happens to be valid
    // Shift-JIS too, half-width katakana often valid UTF-8: a line is taken as
    // UTF-8 when it is valid UTF-8 and either is no Shift-JIS or holds a
    // character of three bytes or more.
    LineStatus DecodeMixed(SourceLine& line, std::size_t limit) {
        Utf8Scan scan;
        scan.Feed(line.text);
        if (!scan.IsUtf8Text())
            return LineStatus::Line;
        const bool cp932 = IsCp932Text(line.text);
        const bool wide = std::any_of(line.text.begin(), line.text.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0xE0; });
        if (cp932 && !wide)
            return LineStatus::Line;
        std::string converted;
        if (!Utf8ToCp932Exact(line.text, converted))
            return cp932 ? LineStatus::Line : LineStatus::NotCp932;
        if (converted.size() > limit)
            return LineStatus::TooLong;
        line.text = std::move(converted);
        m_utf8Lines.push_back(m_lineNumber);
        return LineStatus::Line;
    }

    bool Fill() {
        long n = ReadWaiting(m_fd, m_buffer.data(), m_buffer.size());
        if (n < 0) {
            m_error = errno;
            return false;
        }
        if (n == 0) {
            m_eof = true;
            return false;
        }
        m_pos = 0;
        m_length = static_cast<std::size_t>(n);
        return true;
    }

    int m_fd;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_length = 0;
    bool m_eof = false;
    int m_error = 0;
    ListFileEncoding m_encoding;
    long m_lineNumber = 0;
    std::vector<long> m_utf8Lines;
};

// The lines of the record being read. Both ways of reading a record below start
// again from its first line, so the lines stay until the record is taken.
class RecordLines {
  public:
    explicit RecordLines(LineReader& reader) : m_reader(reader) {}

    // Line i of the record; nullptr when the file ends (or fails, or the record
    // grows past any valid one) before it.
    const SourceLine* Get(std::size_t i) {
        while (m_lines.size() <= i && m_status == LineStatus::Line) {
            SourceLine line;
            std::size_t room = kMaxRecordBytes - std::min(m_bytes, kMaxRecordBytes);
            m_status = m_reader.Next(line, room);
            if (m_status != LineStatus::Line)
                break;
            m_bytes += line.text.size() + line.ending.size();
            if (m_bytes > kMaxRecordBytes) {
                m_status = LineStatus::TooLong;
                break;
            }
            m_lines.push_back(std::move(line));
        }
        return i < m_lines.size() ? &m_lines[i] : nullptr;
    }

    // Drops the first count lines: the record is taken and the next one starts.
    void Take(std::size_t count) {
        m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(count));
        m_bytes = 0;
        for (const SourceLine& line : m_lines)
            m_bytes += line.text.size() + line.ending.size();
    }

    LineStatus status() const { return m_status; }

  private:
    LineReader& m_reader;
    std::deque<SourceLine> m_lines; // stays in place while more lines come in
    std::size_t m_bytes = 0;
    LineStatus m_status = LineStatus::Line;
};

enum class Parse {
    Complete,  // every field ended
    Open,      // the file ended inside a quoted field
    NotStrict, // (strict reading only) the record is not in the doubled-quote form
    TooLong,   // the record runs past any valid one
    Error,     // the file could not be read
};

constexpr int kStoredFields = 3; // comment, address, community

struct RecordFields {
    std::vector<std::string> values; // the first kStoredFields fields that ended
    std::size_t lines = 0;           // lines the record took
    void Add(std::string value) {
        if (values.size() < kStoredFields)
            values.push_back(std::move(value));
    }
};

Parse Unavailable(const RecordLines& lines) {
    switch (lines.status()) {
    case LineStatus::TooLong:
        return Parse::TooLong;
    case LineStatus::Error:
        return Parse::Error;
    default:
        return Parse::Open;
    }
}

// Reads a record as the writer writes it (and as CSV is commonly written): a
// quoted field holds commas and line breaks, and "" in it stands for one quote.
// Anything else gives NotStrict, and the record is read the older way.
Parse ReadStrict(RecordLines& lines, RecordFields& fields) {
    std::size_t index = 0;
    const SourceLine* line = lines.Get(0);
    std::size_t pos = 0;
    while (true) {
        std::string value;
        if (pos < line->text.size() && line->text[pos] == '"') {
            ++pos;
            while (true) {
                std::size_t quote = line->text.find('"', pos);
                if (quote == std::string::npos) {
                    value.append(line->text, pos, std::string::npos);
                    value += line->ending;
                    if (line->ending.empty())
                        return Parse::Open;
                    line = lines.Get(++index);
                    if (line == nullptr)
                        return Unavailable(lines);
                    pos = 0;
                    continue;
                }
                value.append(line->text, pos, quote - pos);
                if (quote + 1 < line->text.size() && line->text[quote + 1] == '"') {
                    value += '"';
                    pos = quote + 2;
                    continue;
                }
                pos = quote + 1;
                break;
            }
            if (pos < line->text.size() && line->text[pos] != ',')
                return Parse::NotStrict;
        } else {
            std::size_t comma = std::min(line->text.find(',', pos), line->text.size());
            value = line->text.substr(pos, comma - pos);
            if (value.find('"') != std::string::npos)
                return Parse::NotStrict;
            pos = comma;
        }
        fields.Add(std::move(value));
        if (pos >= line->text.size()) {
            fields.lines = index + 1;
            return Parse::Complete;
        }
        ++pos; // the comma
    }
}

// The older reading: a field that begins with a quote runs until a piece of it
// (cut at commas) ends with a quote; a line end inside it is dropped; the outer
// quotes are removed and every run of quotes becomes one.
std::string LegacyValue(std::string buffer) {
    if (!buffer.empty() && buffer.front() == '"' && buffer.size() >= 2) {
        buffer.pop_back();
        buffer.erase(0, 1);
    }
    std::size_t out = 0;
    char previous = '\0';
    for (char c : buffer) {
        if (c == '"' && previous == '"')
            continue;
        buffer[out++] = c;
        previous = c;
    }
    buffer.resize(out);
    return buffer;
}

Parse ReadLegacy(RecordLines& lines, RecordFields& fields) {
    std::string buffer;
    for (std::size_t index = 0;; ++index) {
        const SourceLine* line = lines.Get(index);
        if (line == nullptr)
            return Unavailable(lines);
        std::string_view text = line->text;
        std::size_t pos = 0;
        while (true) {
            std::size_t comma = text.find(',', pos);
            bool commaFollows = comma != std::string_view::npos;
            std::size_t end = commaFollows ? comma : text.size();
            buffer.append(text.substr(pos, end - pos));
            bool open = !buffer.empty() && buffer.front() == '"' &&
                        !(buffer.size() >= 2 && buffer.back() == '"');
            if (open && !commaFollows)
                break; // the field goes on in the next line
            if (open) {
                buffer += ',';
            } else {
                fields.Add(LegacyValue(std::move(buffer)));
                buffer.clear();
                if (!commaFollows) {
                    fields.lines = index + 1;
                    return Parse::Complete;
                }
            }
            pos = end + 1;
        }
    }
}

// Stores a finished field into record r. Gives false when the line is faulty.
bool StoreField(PrinterRecord& r, int field, std::string_view value) {
    switch (field) {
    case 0:
        return value.size() < sizeof(r.Comment) && CopyText(r.Comment, value);
    case 1:
        if (value.size() >= sizeof(r.IPAddress))
            return false;
        CopyText(r.IPAddress, value);
        // An empty address is no address: the record stays without one, as when
        // the line has no address field at all.
        return r.IPAddress[0] == '\0' || CheckIpAddress(r.IPAddress);
    case 2:
        return value.size() < sizeof(r.Community) && CopyText(r.Community, value);
    default:
        return true;
    }
}

enum class ReadOutcome { EndOfFile, Limit, Faulty, NotCp932, ReadError };

ReadOutcome ReadRecords(LineReader& reader, PrinterList& list, int& n) {
    PrinterRecord* table = list.PrinterTable;
    RecordLines lines(reader);
    while (true) {
        const SourceLine* first = lines.Get(0);
        if (first == nullptr)
            break;
        if (std::string_view(first->text).substr(0, kHeaderPrefix.size()) == kHeaderPrefix) {
            lines.Take(1);
            if (lines.Get(0) == nullptr)
                break;
        }
        table[n].ID = n + 1;

        RecordFields fields;
        Parse parse = ReadStrict(lines, fields);
        if (parse == Parse::NotStrict || parse == Parse::Open) {
            fields = RecordFields();
            parse = ReadLegacy(lines, fields);
        }
        if (parse == Parse::TooLong)
            return ReadOutcome::Faulty;
        if (parse == Parse::Error)
            break;
        for (int f = 0; f < static_cast<int>(fields.values.size()); ++f) {
            if (!StoreField(table[n], f, fields.values[static_cast<std::size_t>(f)]))
                return ReadOutcome::Faulty;
        }
        if (parse == Parse::Open)
            break; // a quoted field still open at the end: the record is dropped
        lines.Take(fields.lines);
        if (++n == kTableSize)
            return ReadOutcome::Limit;
    }
    switch (lines.status()) {
    case LineStatus::Error:
        return ReadOutcome::ReadError;
    case LineStatus::TooLong:
        table[n].ID = n + 1; // the line that is too long is the faulty record
        return ReadOutcome::Faulty;
    case LineStatus::NotCp932:
        table[n].ID = n + 1;
        return ReadOutcome::NotCp932;
    default:
        return ReadOutcome::EndOfFile;
    }
}

// "3, 5行目は UTF-8 で…": the converted lines, the first ten of them by number.
std::string Utf8LinesNote(const std::vector<long>& lines) {
    constexpr std::size_t kNamed = 10;
    std::string note;
    for (std::size_t i = 0; i < lines.size() && i < kNamed; ++i) {
        if (i > 0)
            note += ", ";
        note += std::to_string(lines[i]);
    }
    note += "行目";
    if (lines.size() > kNamed)
        note += " ほか " + std::to_string(lines.size() - kNamed) + " 行";
    note += "は UTF-8 で書かれていたため、シフトJISに変換して読み込みました。";
    return note;
}

} // namespace

std::string ListFileContents(const PrinterList& list) {
    std::string data;
    data.reserve(static_cast<std::size_t>(EndIndex(list)) * 1024 + 256);
    data += kListFileHeader;
    data += "\r\n";
    ForEachLiveRecord(list, [&data](int, const PrinterRecord& r) { AppendRecordLine(data, r); });
    return data;
}

std::string ListFileLine(const PrinterRecord& record) {
    std::string line;
    AppendRecordLine(line, record);
    return line;
}

bool WriteListFile(PrinterList& list, UserInterface& ui, const char* path) {
    std::string target = path != nullptr ? path : "";
    if (target.size() > kMaxPathLength) {
        ShowSystemError(ui, kListWriteErrorText, ENAMETOOLONG, target);
        return false;
    }
    std::string data = ListFileContents(list);
    int error = target.empty() ? ENOENT : ReplaceFileContents(target, data);
    if (error != 0) {
        ShowSystemError(ui, kListWriteErrorText, error, target);
        return false;
    }
    list.ListModified = false;
    return true;
}

bool ReadListFile(PrinterList& list, UserInterface& ui, const char* path,
                  ListFileEncoding* encoding) {
    list.ListModified = false;
    int fd = path != nullptr ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        int error = path != nullptr ? errno : ENOENT;
        ShowSystemError(ui, kListOpenErrorText, error, path != nullptr ? path : "");
        list.PrinterCount = 0;
        return false;
    }

    const ListFileEncoding found = DetectListFileEncoding(fd);
    if (encoding != nullptr)
        *encoding = found;
    LineReader reader(fd, found);
    int n = 0;
    ReadOutcome outcome = ReadRecords(reader, list, n);
    close(fd);
    PrinterRecord* table = list.PrinterTable;
    if (!reader.utf8Lines().empty())
        ShowAppMessage(ui, Utf8LinesNote(reader.utf8Lines()), MessageButtons::OK,
                       MessageIcon::Information);

    switch (outcome) {
    case ReadOutcome::EndOfFile:
        table[n].ID = kEndMarkId; // also drops a record whose quote never closed
        list.PrinterCount = n;
        return true;
    case ReadOutcome::Limit:
        ShowAppMessage(ui, kTableFullMessage, MessageButtons::OK, MessageIcon::Warning);
        table[kMaxPrinters].ID = kEndMarkId;
        list.PrinterCount = kMaxPrinters;
        return true;
    case ReadOutcome::Faulty:
        // The faulty record stays with what was stored before the fault.
        table[n < kMaxPrinters ? n + 1 : n].ID = kEndMarkId;
        ShowAppMessage(ui, kNotListFileText, MessageButtons::OK, MessageIcon::Critical);
        return false;
    case ReadOutcome::NotCp932:
        table[n < kMaxPrinters ? n + 1 : n].ID = kEndMarkId;
        ShowAppMessage(
            ui,
            std::to_string(reader.lineNumber()) +
                (reader.encoding() == ListFileEncoding::Utf8
                     ? "行目に、シフトJISで表せない文字があります (UTF-8のリストファイル)"
                     : "行目に、シフトJISで表せない文字があります (UTF-8の行)"),
            MessageButtons::OK, MessageIcon::Critical);
        return false;
    case ReadOutcome::ReadError:
        // The file opened but could not be read (a folder, an I/O error): nothing
        // of it is kept.
        table[0].ID = kEndMarkId;
        ShowSystemError(ui, kListOpenErrorText, reader.error(), path);
        list.PrinterCount = 0;
        return false;
    }
    return false;
}

bool MakeAutoSaveFileName(PrinterList& list, UserInterface& ui, const char* saveFolder,
                          const LocalTime& when) {
    char stamp[96];
    std::snprintf(stamp, sizeof(stamp), "%02d%02d%02d%02d%02d%02d", when.year, when.month, when.day,
                  when.hour, when.minute, when.second);
    std::string name = saveFolder != nullptr ? saveFolder : "";
    name += "/QIVOR_";
    name += stamp;
    name += ".csv";
    if (name.size() > kMaxPathLength) {
        list.AutoSaveFile[0] = '\0';
        errno = ENAMETOOLONG;
        ShowSystemError(ui, kListWriteErrorText, ENAMETOOLONG, name);
        return false;
    }
    CopyText(list.AutoSaveFile, name);
    return true;
}

bool CreateAutoSaveFile(PrinterList& list, UserInterface& ui, const char* saveFolder,
                        const LocalTime& when) {
    if (!MakeAutoSaveFileName(list, ui, saveFolder, when))
        return false;
    std::string name(FieldText(list.AutoSaveFile));
    const int error = CreateNewFile(name, kMaxPathLength);
    if (error != 0) {
        list.AutoSaveFile[0] = '\0';
        ShowSystemError(ui, kListWriteErrorText, error, name);
        return false;
    }
    CopyText(list.AutoSaveFile, name);
    return true;
}

} // namespace qivor
