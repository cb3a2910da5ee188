#include "qivor/model/list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "qivor/model/file_replace.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/user_interface.h"

namespace qivor {

namespace {

constexpr std::string_view kNotListFileText = "プリンタ情報CSVファイルではありません";
constexpr std::string_view kHeaderPrefix = kListFileHeader.substr(0, 16);
constexpr std::size_t kMaxPathLength = kPathCapacity - 1;

// ---- writing ----

template <std::size_t N> void AppendQuoted(std::string& line, const char (&field)[N]) {
    std::string_view text = FieldText(field);
    // A text that already starts with a quote goes out as it is.
    if (!text.empty() && text.front() == '"') {
        line += text;
    } else {
        line += '"';
        line += text;
        line += '"';
    }
}

void AppendRecordLine(std::string& out, const PrinterRecord& r) {
    AppendQuoted(out, r.Comment);
    out += ',';
    out += FieldText(r.IPAddress);
    out += ',';
    out += FieldText(r.Community);
    out += ',';
    AppendQuoted(out, r.Model);
    out += ',';
    out += FieldText(r.Count);
    out += ',';
    AppendQuoted(out, r.SysName);
    out += ',';
    AppendQuoted(out, r.SysLocation);
    out += ',';
    AppendQuoted(out, r.SysContact);
    out += ',';
    AppendQuoted(out, r.SysDescr);
    out += "\r\n";
}

// ---- reading ----

// Gives the lines of a file one by one without their line ends (LF or CR LF).
class LineReader {
  public:
    explicit LineReader(int fd) : m_fd(fd), m_buffer(64 * 1024) {}

    // False at the end of the file or on a read error (then error() is set).
    bool Next(std::string_view& line) {
        m_carry.clear();
        bool carrying = false;
        while (true) {
            if (m_pos < m_length) {
                const char* start = m_buffer.data() + m_pos;
                const void* lf = std::memchr(start, '\n', m_length - m_pos);
                if (lf != nullptr) {
                    std::size_t n = static_cast<const char*>(lf) - start;
                    m_pos += n + 1;
                    if (carrying) {
                        m_carry.append(start, n);
                        line = m_carry;
                    } else {
                        line = std::string_view(start, n);
                    }
                    if (!line.empty() && line.back() == '\r')
                        line.remove_suffix(1);
                    return true;
                }
                m_carry.append(start, m_length - m_pos);
                carrying = true;
                m_pos = m_length;
            }
            if (m_eof || !Fill()) {
                if (!carrying || m_error != 0)
                    return false;
                line = m_carry; // last line without a line end
                return true;
            }
        }
    }

    int error() const { return m_error; }

  private:
    bool Fill() {
        while (true) {
            ssize_t n = read(m_fd, m_buffer.data(), m_buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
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
    }

    int m_fd;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_length = 0;
    bool m_eof = false;
    int m_error = 0;
    std::string m_carry;
};

// The field being collected. For the fields that are stored the text is kept;
// for the ignored ones only what decides whether a quote is still open.
class FieldBuffer {
  public:
    void Reset(bool keepText) {
        m_text.clear();
        m_keep = keepText;
        m_length = 0;
        m_first = m_last = '\0';
    }
    void Append(std::string_view piece) {
        if (piece.empty())
            return;
        if (m_length == 0)
            m_first = piece.front();
        m_last = piece.back();
        m_length += piece.size();
        if (m_keep)
            m_text += piece;
    }
    bool StartsWithQuote() const { return m_length > 0 && m_first == '"'; }
    bool QuoteStillOpen() const { return StartsWithQuote() && !(m_length >= 2 && m_last == '"'); }
    // The stored value: outer quotes removed, runs of quotes made single. Only
    // for a buffer that keeps its text.
    std::string_view Value() {
        if (StartsWithQuote() && m_text.size() >= 2) {
            m_text.pop_back();
            m_text.erase(0, 1);
        }
        std::size_t out = 0;
        char previous = '\0';
        for (char c : m_text) {
            if (c == '"' && previous == '"')
                continue;
            m_text[out++] = c;
            previous = c;
        }
        m_text.resize(out);
        return m_text;
    }

  private:
    std::string m_text;
    bool m_keep = true;
    std::size_t m_length = 0;
    char m_first = '\0';
    char m_last = '\0';
};

constexpr int kStoredFields = 3; // comment, address, community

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

// Takes one line apart. Gives false on a faulty line; open tells whether a
// quoted field runs on into the next line.
bool ParseLine(std::string_view line, PrinterRecord& r, int& field, FieldBuffer& buffer,
               bool& open) {
    std::size_t pos = 0;
    while (true) {
        std::size_t comma = line.find(',', pos);
        bool commaFollows = comma != std::string_view::npos;
        std::size_t end = commaFollows ? comma : line.size();
        buffer.Append(line.substr(pos, end - pos));
        if (buffer.QuoteStillOpen()) {
            if (!commaFollows) {
                open = true;
                return true;
            }
            buffer.Append(",");
        } else {
            if (field < kStoredFields && !StoreField(r, field, buffer.Value()))
                return false;
            ++field;
            buffer.Reset(field < kStoredFields);
            if (!commaFollows) {
                open = false;
                return true;
            }
        }
        pos = end + 1;
    }
}

enum class ReadOutcome { EndOfFile, Limit, Faulty, ReadError };

ReadOutcome ReadRecords(LineReader& reader, PrinterList& list, int& n) {
    PrinterRecord* table = list.PrinterTable;
    FieldBuffer buffer;
    int field = 0;
    bool open = false;
    std::string_view line;
    while (reader.Next(line)) {
        if (line.substr(0, kHeaderPrefix.size()) == kHeaderPrefix) {
            if (!reader.Next(line))
                break;
        }
        table[n].ID = n + 1;
        if (!open) {
            field = 0;
            buffer.Reset(true);
        }
        if (!ParseLine(line, table[n], field, buffer, open))
            return ReadOutcome::Faulty;
        if (!open && ++n == kTableSize)
            return ReadOutcome::Limit;
    }
    return reader.error() != 0 ? ReadOutcome::ReadError : ReadOutcome::EndOfFile;
}

} // namespace

bool WriteListFile(PrinterList& list, UserInterface& ui, const char* path) {
    std::string target = path != nullptr ? path : "";
    if (target.size() > kMaxPathLength) {
        ShowSystemError(ui, kListWriteErrorText, ENAMETOOLONG);
        return false;
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(EndIndex(list)) * 1024 + 256);
    data += kListFileHeader;
    data += "\r\n";
    ForEachLiveRecord(list, [&data](int, const PrinterRecord& r) { AppendRecordLine(data, r); });

    int error = target.empty() ? ENOENT : ReplaceFileContents(target, data);
    if (error != 0) {
        ShowSystemError(ui, kListWriteErrorText, error);
        return false;
    }
    list.ListModified = false;
    return true;
}

bool ReadListFile(PrinterList& list, UserInterface& ui, const char* path) {
    list.ListModified = false;
    int fd = path != nullptr ? open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    if (fd < 0) {
        int error = path != nullptr ? errno : ENOENT;
        ShowSystemError(ui, kListOpenErrorText, error);
        list.PrinterCount = 0;
        return false;
    }

    LineReader reader(fd);
    int n = 0;
    ReadOutcome outcome = ReadRecords(reader, list, n);
    close(fd);
    PrinterRecord* table = list.PrinterTable;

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
    case ReadOutcome::ReadError:
        // The file opened but could not be read (a folder, an I/O error): nothing
        // of it is kept.
        table[0].ID = kEndMarkId;
        ShowSystemError(ui, kListOpenErrorText, reader.error());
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
        ShowSystemError(ui, kListWriteErrorText, ENAMETOOLONG);
        return false;
    }
    CopyText(list.AutoSaveFile, name);
    return true;
}

} // namespace qivor
