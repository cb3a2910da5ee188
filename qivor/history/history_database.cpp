#include "qivor/history/history_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

#include "qivor/model/fixed_text.h"
#include "qivor/model/status_text.h"
#include "qivor/settings/settings.h"

namespace qivor {

namespace {

// Another QIVOR appending at the same moment holds the write lock for the time
// of one collection; this is far longer than that takes.
constexpr int kBusyTimeoutMs = 30000;

// One prepared statement, finalised when it goes out of scope. Values are only
// ever bound, never pasted into the text.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* Get() const { return m_stmt; }

    void Text(int index, std::string_view text) {
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    // CP932 bytes go in as they are: SQLite must not take them for UTF-8.
    void Bytes(int index, std::string_view bytes) {
        sqlite3_bind_blob(m_stmt, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
    }
    // The same for bytes that stay where they are until the next Step.
    void KeptText(int index, std::string_view text) {
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    void KeptBytes(int index, std::string_view bytes) {
        sqlite3_bind_blob(m_stmt, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_STATIC);
    }
    void Integer(int index, int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    void Null(int index) { sqlite3_bind_null(m_stmt, index); }
    void Real(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return sqlite3_step(m_stmt); }
    void Reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    std::string ColumnText(int column) const {
        const void* data = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        return data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string();
    }
    int64_t ColumnInteger(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double ColumnReal(int column) const { return sqlite3_column_double(m_stmt, column); }
    bool ColumnIsNull(int column) const {
        return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Each entry brings a file from the version before it to its own version.
const char* const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE collection ("
    "  id INTEGER PRIMARY KEY,"
    "  time TEXT NOT NULL);"
    "CREATE INDEX collection_time ON collection(time, id);"
    "CREATE TABLE reading ("
    "  id INTEGER PRIMARY KEY,"
    "  collection INTEGER NOT NULL REFERENCES collection(id),"
    "  address TEXT NOT NULL,"
    "  comment BLOB NOT NULL,"
    "  model BLOB NOT NULL,"
    "  sys_name BLOB NOT NULL,"
    "  count INTEGER,"
    "  device_status INTEGER NOT NULL,"
    "  printer_status INTEGER NOT NULL,"
    "  error_state INTEGER NOT NULL,"
    "  status_text TEXT NOT NULL);"
    "CREATE INDEX reading_collection ON reading(collection);"
    "CREATE INDEX reading_address ON reading(address);"
    "CREATE TABLE supply ("
    "  reading INTEGER NOT NULL REFERENCES reading(id),"
    "  position INTEGER NOT NULL,"
    "  description BLOB NOT NULL,"
    "  max_capacity INTEGER NOT NULL,"
    "  level INTEGER NOT NULL,"
    "  PRIMARY KEY (reading, position)) WITHOUT ROWID;"
    "CREATE TABLE report ("
    "  id INTEGER PRIMARY KEY,"
    "  time TEXT NOT NULL,"
    "  collection_time TEXT);",
    // 1 -> 2: the page counters beyond the life count, its unit and the serial
    // number, for the readings that have any of them.
    "CREATE TABLE page_count ("
    "  reading INTEGER PRIMARY KEY REFERENCES reading(id),"
    "  impressions INTEGER,"
    "  mono INTEGER,"
    "  color INTEGER,"
    "  two_sided INTEGER,"
    "  sheets INTEGER,"
    "  unit INTEGER NOT NULL,"
    "  serial BLOB NOT NULL);",
    // 2 -> 3: the whole detected error state, supplies with class, type, unit and
    // colorant, the alert table, and the attention state the alert mail was last
    // sent for.
    "ALTER TABLE reading ADD COLUMN conditions INTEGER;"
    "ALTER TABLE supply ADD COLUMN class INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE supply ADD COLUMN type INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE supply ADD COLUMN unit INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE supply ADD COLUMN colorant BLOB NOT NULL DEFAULT x'';"
    "CREATE TABLE alert ("
    "  reading INTEGER NOT NULL REFERENCES reading(id),"
    "  position INTEGER NOT NULL,"
    "  severity INTEGER NOT NULL,"
    "  alert_group INTEGER NOT NULL,"
    "  code INTEGER NOT NULL,"
    "  description BLOB NOT NULL,"
    "  PRIMARY KEY (reading, position)) WITHOUT ROWID;"
    "CREATE TABLE attention ("
    "  address TEXT PRIMARY KEY,"
    "  sent BLOB NOT NULL,"
    "  missed INTEGER NOT NULL) WITHOUT ROWID;",
    // 3 -> 4: the supplies of a reading as one packed row (PackSupplies) instead
    // of a row each; the supply table keeps the readings stored before.
    "CREATE TABLE supply_list ("
    "  reading INTEGER PRIMARY KEY REFERENCES reading(id),"
    "  supplies BLOB NOT NULL);",
    // 4 -> 5: each printer's location, and how the queries of a collection ended
    // and how long they took (NULL where not known).
    "ALTER TABLE reading ADD COLUMN sys_location BLOB NOT NULL DEFAULT x'';"
    "ALTER TABLE collection ADD COLUMN query_seconds REAL;"
    "ALTER TABLE collection ADD COLUMN answered INTEGER;"
    "ALTER TABLE collection ADD COLUMN silent INTEGER;"
    "ALTER TABLE collection ADD COLUMN refused INTEGER;"
    "ALTER TABLE collection ADD COLUMN unsupported INTEGER;",
    // 5 -> 6: a printer's readings are found through their collections, so that
    // a collection's readings go into the index side by side at its end instead
    // of one beside each address's earlier readings all over it.
    "DROP INDEX IF EXISTS reading_address;"
    "CREATE INDEX reading_collection_address ON reading(collection, address);",
};
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kHistorySchemaVersion);

// Whether a reading has anything for the page_count table.
bool HasPageCounts(const PageCounters& pages) {
    for (int kind = 0; kind < kPageCounterKinds; ++kind) {
        if (pages.Given[kind] != 0)
            return true;
    }
    return pages.Unit != 0 || pages.Serial[0] != '\0';
}

// The supplies of one reading packed into one value: per supply the length and
// bytes of its description, its capacity, level, class, type and unit, then the
// length and bytes of its colorant. A number goes in zigzag form (0, -1, 1, -2,
// ... as 0, 1, 2, 3, ...) seven bits a byte, lowest first, the top bit set on
// every byte but the last: the usual levels and the negative "unknown" values
// take one byte each.
void PackText(std::string& packed, std::string_view text) {
    packed += static_cast<char>(static_cast<unsigned char>(text.size()));
    packed.append(text);
}

void PackNumber(std::string& packed, int32_t value) {
    uint32_t bits = (static_cast<uint32_t>(value) << 1) ^ (value < 0 ? 0xffffffffu : 0u);
    while (bits >= 0x80) {
        packed += static_cast<char>((bits & 0x7f) | 0x80);
        bits >>= 7;
    }
    packed += static_cast<char>(bits);
}

void PrefetchStoredFields(const PrinterRecord& record) {
    __builtin_prefetch(&record.ID);
    __builtin_prefetch(record.Model);
    __builtin_prefetch(record.Count);
    __builtin_prefetch(record.Comment);
    __builtin_prefetch(record.SysName);
    __builtin_prefetch(record.SysLocation);
    __builtin_prefetch(&record.DeviceStatus);
    __builtin_prefetch(&record.SupplyCount);
    for (int i = 0; i < 4; ++i) {
        __builtin_prefetch(record.Supplies[i].Description);
        __builtin_prefetch(&record.Supplies[i].Colorant);
    }
    __builtin_prefetch(&record.Pages);
    __builtin_prefetch(&record.AlertCount);
}

void PackSupplies(std::string& packed, const PrinterSupply* supplies, int count) {
    packed.clear();
    for (int i = 0; i < count; ++i) {
        const PrinterSupply& supply = supplies[i];
        // A field without its end mark reads back cut to its capacity minus one.
        PackText(packed, FieldText(supply.Description).substr(0, sizeof supply.Description - 1));
        PackNumber(packed, supply.MaxCapacity);
        PackNumber(packed, supply.Level);
        PackNumber(packed, supply.Class);
        PackNumber(packed, supply.Type);
        PackNumber(packed, supply.Unit);
        PackText(packed, FieldText(supply.Colorant).substr(0, sizeof supply.Colorant - 1));
    }
}

// Reads a packed value back; false when it is cut short or does not fit.
class SupplyUnpacker {
  public:
    explicit SupplyUnpacker(std::string_view packed) : m_rest(packed) {}

    bool AtEnd() const { return m_rest.empty(); }

    bool Next(PrinterSupply& supply) {
        supply = PrinterSupply{};
        return Text(supply.Description, sizeof supply.Description) && Number(supply.MaxCapacity) &&
               Number(supply.Level) && Number(supply.Class) && Number(supply.Type) &&
               Number(supply.Unit) && Text(supply.Colorant, sizeof supply.Colorant);
    }

  private:
    bool Text(char* field, std::size_t capacity) {
        if (m_rest.empty())
            return false;
        const std::size_t size = static_cast<unsigned char>(m_rest[0]);
        if (size >= capacity || m_rest.size() < 1 + size)
            return false;
        std::memcpy(field, m_rest.data() + 1, size);
        field[size] = '\0';
        m_rest.remove_prefix(1 + size);
        return true;
    }
    bool Number(int32_t& value) {
        uint32_t bits = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (m_rest.empty())
                return false;
            const auto byte = static_cast<unsigned char>(m_rest[0]);
            m_rest.remove_prefix(1);
            bits |= static_cast<uint32_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) {
                value = static_cast<int32_t>((bits >> 1) ^ (0u - (bits & 1)));
                return true;
            }
        }
        return false; // longer than any 32-bit number
    }

    std::string_view m_rest;
};

// Why a history operation failed, in the user's words.
std::string HistoryReason(int code) {
    switch (code & 0xff) {
    case SQLITE_FULL:
        return "ディスクがいっぱいです。";
    case SQLITE_READONLY:
        return "書き込みが許されていません (読み取り専用のファイル、フォルダかメディアです)。";
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "アクセスが許されていません。";
    case SQLITE_CANTOPEN:
        return "ファイルを開けません (フォルダがないか、アクセスが許されていません)。";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "ほかの QIVOR が使っていて、30 秒待っても空きませんでした。";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "ファイルが壊れているか、収集履歴のファイルではありません。";
    case SQLITE_IOERR:
        return "ファイルの読み書きに失敗しました。";
    case SQLITE_NOMEM:
        return "メモリが足りません。";
    case SQLITE_OK:
        return "収集履歴が開かれていません。";
    default:
        return "収集履歴を扱えませんでした。";
    }
}

// "\n" + the system's text for the error number + "\nError Code = " + the number.
std::string SystemText(int error) {
    return std::string("\n") + std::strerror(error) + "\nError Code = " + std::to_string(error);
}

// A supply from the columns description, capacity, level, class, type, unit and
// colorant, starting at column first.
PrinterSupply SupplyFromRow(const Statement& row, int first) {
    PrinterSupply supply{};
    CopyText(supply.Description, row.ColumnText(first));
    supply.MaxCapacity = static_cast<int32_t>(row.ColumnInteger(first + 1));
    supply.Level = static_cast<int32_t>(row.ColumnInteger(first + 2));
    supply.Class = static_cast<int32_t>(row.ColumnInteger(first + 3));
    supply.Type = static_cast<int32_t>(row.ColumnInteger(first + 4));
    supply.Unit = static_cast<int32_t>(row.ColumnInteger(first + 5));
    CopyText(supply.Colorant, row.ColumnText(first + 6));
    return supply;
}

// The supplies of one reading after another: the packed row of a reading stored
// since version 4, else the rows of the supply table stored before.
class SupplyReader {
  public:
    SupplyReader(sqlite3* db, int version)
        : m_rows(db, version >= kAttentionSchemaVersion
                         ? "SELECT position, description, max_capacity, level, class, type,"
                           " unit, colorant FROM supply WHERE reading = ?1 ORDER BY position"
                         : "SELECT position, description, max_capacity, level, 0, 0, 0, ''"
                           " FROM supply WHERE reading = ?1 ORDER BY position") {
        if (version >= kSupplyListSchemaVersion)
            m_packed = std::make_unique<Statement>(
                db, "SELECT supplies FROM supply_list WHERE reading = ?1");
    }

    bool Ok() const { return m_rows.Ok() && (m_packed == nullptr || m_packed->Ok()); }
    // Set when a packed row could not be read back.
    bool Damaged() const { return m_damaged; }

    // The supplies of reading, in position order, after what supplies holds.
    bool Read(int64_t reading, std::vector<SupplyReading>& supplies) {
        if (m_packed != nullptr) {
            m_packed->Reset();
            m_packed->Integer(1, reading);
            const int step = m_packed->Step();
            if (step == SQLITE_ROW) {
                const std::string packed = m_packed->ColumnText(0);
                SupplyUnpacker unpacker(packed);
                for (int position = 0; !unpacker.AtEnd(); ++position) {
                    SupplyReading row;
                    row.Position = position;
                    if (!unpacker.Next(row.Supply)) {
                        m_damaged = true;
                        return false;
                    }
                    supplies.push_back(std::move(row));
                }
                return true;
            }
            if (step != SQLITE_DONE)
                return false;
        }
        m_rows.Reset();
        m_rows.Integer(1, reading);
        int step;
        while ((step = m_rows.Step()) == SQLITE_ROW) {
            SupplyReading row;
            row.Position = static_cast<int>(m_rows.ColumnInteger(0));
            row.Supply = SupplyFromRow(m_rows, 1);
            supplies.push_back(std::move(row));
        }
        return step == SQLITE_DONE;
    }

  private:
    std::unique_ptr<Statement> m_packed;
    Statement m_rows;
    bool m_damaged = false;
};

// An SQLite URI that opens the file at path read-only as a file nobody changes:
// no lock, no shared-memory file, no journal.
std::string ImmutableUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

// A reading's comment, model, system name, count, status text and conditions,
// from the row's columns first to first + 5.
void ReadReadingTexts(const Statement& row, int first, HistoryReading& reading) {
    reading.Comment = row.ColumnText(first);
    reading.Model = row.ColumnText(first + 1);
    reading.SysName = row.ColumnText(first + 2);
    if (!row.ColumnIsNull(first + 3))
        reading.Count = row.ColumnInteger(first + 3);
    reading.StatusText = row.ColumnText(first + 4);
    if (!row.ColumnIsNull(first + 5))
        reading.Conditions = static_cast<uint16_t>(row.ColumnInteger(first + 5));
}

// The readings of one address with their collections. From version 6 on each
// collection is looked up in the index of its addresses, the collections in
// time order (SQLite would rather scan that whole index); before, the index of
// every reading's address leads.
const char* ReadingsOfAddress(int version) {
    return version >= kCollectionAddressSchemaVersion
               ? " FROM collection c CROSS JOIN reading r ON r.collection = c.id"
                 " WHERE r.address = ?1"
               : " FROM reading r JOIN collection c ON c.id = r.collection"
                 " WHERE r.address = ?1";
}

} // namespace

std::string HistoryFolder(const Settings& settings) {
    return SaveFolder(settings);
}

std::string HistoryPath(const Settings& settings) {
    std::string folder = HistoryFolder(settings);
    if (folder.back() != '/')
        folder += '/';
    return folder + std::string(kHistoryFileName);
}

std::string HistoryTimeText(const LocalTime& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return text;
}

std::optional<int64_t> CountNumber(std::string_view count) {
    if (count.empty() || count.size() > 18)
        return std::nullopt;
    int64_t value = 0;
    for (char c : count) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

HistoryDatabase::~HistoryDatabase() {
    sqlite3_close_v2(m_db);
}

bool HistoryDatabase::Fail(const char* what) {
    m_failCode = m_db != nullptr ? sqlite3_errcode(m_db) : SQLITE_OK;
    m_error = HistoryReason(m_failCode);
    // The system's own text for a failed file operation, as every file error has.
    const int systemError = m_db != nullptr ? sqlite3_system_errno(m_db) : 0;
    if (systemError != 0 && m_failCode != SQLITE_BUSY && m_failCode != SQLITE_LOCKED)
        m_error += SystemText(systemError);
    m_error += "\n(";
    m_error += what;
    if (m_db != nullptr) {
        m_error += ": ";
        m_error += sqlite3_errmsg(m_db);
    }
    m_error += ")";
    return false;
}

bool HistoryDatabase::Execute(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<int64_t> HistoryDatabase::ReadNumber(const char* sql) {
    Statement statement(m_db, sql);
    if (!statement.Ok() || statement.Step() != SQLITE_ROW)
        return std::nullopt;
    return statement.ColumnInteger(0);
}

bool HistoryDatabase::SwitchToWal() {
    // While another process switches a new file to WAL, SQLite answers this one
    // BUSY at once instead of calling the busy handler: ask again within the
    // same wait a locked history is given.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        if (ReadNumber("PRAGMA journal_mode=WAL").has_value())
            return true;
        if ((sqlite3_errcode(m_db) & 0xFF) != SQLITE_BUSY ||
            std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool HistoryDatabase::Open(const std::string& path, HistoryAccess access) {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_error.clear();
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        m_error = "ファイルを調べられません。" + SystemText(errno);
        return false;
    }
    // SQLite would wait for ever on a FIFO's writer; nothing but a file is a history.
    if (exists && !S_ISREG(info.st_mode)) {
        m_error = "通常のファイルではありません (FIFO やデバイスは収集履歴になりません)。";
        return false;
    }
    if (access == HistoryAccess::Read && !exists)
        return true;
    m_createdPath.clear();
    if (access == HistoryAccess::Append && !exists) {
        // Made here rather than by SQLite, so that this object knows the file is its own.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            m_createdPath = path;
        }
    }
    const int flags = access == HistoryAccess::Append ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                      : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK)
        return FailCreated("cannot open the history");
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    if (access == HistoryAccess::Append) {
        // WAL lets readers and one writer work side by side; the mode is kept in
        // the file, so only its creator really switches it.
        if (!SwitchToWal())
            return FailCreated("cannot open the history");
        if (!Migrate()) {
            DiscardCreated();
            return false;
        }
        return true;
    }
    std::optional<int64_t> version = ReadNumber("PRAGMA user_version");
    if (!version && sqlite3_errcode(m_db) == SQLITE_READONLY) {
        // A reader of a WAL file makes the shared-memory file beside it. Where
        // that cannot be made (a folder or medium this user may not write, a
        // backup copy) and no writer has made one, nobody is writing the file:
        // it is read as it lies.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (sqlite3_open_v2(ImmutableUri(path).c_str(), &m_db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
            return Fail("cannot open the history");
        version = ReadNumber("PRAGMA user_version");
    }
    if (!version)
        return Fail("cannot read the history");
    // The courses of every printer's supplies go over the same pages once a
    // printer (a collection's readings lie side by side): 16 MB keeps a year's
    // worth of them between printers instead of reading each page again.
    Execute("PRAGMA cache_size=-16384");
    const int64_t found = *version;
    if (found > kHistorySchemaVersion) {
        m_error = "新しい版の QIVOR が書いた収集履歴です。この版では扱えません。";
        return false;
    }
    if (found < 1) {
        // Never written at all: nothing to read here.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return true;
    }
    // An older file is read as it is, with what its version holds.
    m_version = static_cast<int>(found);
    return true;
}

bool HistoryDatabase::FailReadingSupplies(bool damaged) {
    if (!damaged)
        return Fail("cannot read the history");
    m_failCode = SQLITE_CORRUPT;
    m_error = HistoryReason(SQLITE_CORRUPT) + "\n(cannot read the history: a reading's supplies"
                                              " are damaged)";
    return false;
}

bool HistoryDatabase::FailCreated(const char* what) {
    Fail(what);
    DiscardCreated();
    return false;
}

void HistoryDatabase::DiscardCreated() {
    if (m_createdPath.empty())
        return;
    // Another QIVOR may have stored a collection in it meanwhile, or be storing
    // one while this one waited for it: that stays.
    if (m_failCode == SQLITE_BUSY || m_failCode == SQLITE_LOCKED) {
        m_createdPath.clear();
        return;
    }
    bool nothingStored = m_db == nullptr;
    if (m_db != nullptr) {
        Statement any(m_db, "SELECT EXISTS(SELECT 1 FROM collection)");
        if (!any.Ok())
            nothingStored = sqlite3_errcode(m_db) == SQLITE_ERROR; // no such table
        else
            nothingStored = any.Step() == SQLITE_ROW && any.ColumnInteger(0) == 0;
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    if (nothingStored) {
        for (const char* suffix : {"-wal", "-shm", "-journal", ""})
            unlink((m_createdPath + suffix).c_str());
    }
    m_createdPath.clear();
}

bool HistoryDatabase::Migrate() {
    // The version is looked at inside the write transaction, so that two
    // processes creating the file at once do not both build the tables.
    if (!Execute("BEGIN IMMEDIATE"))
        return Fail("cannot open the history");
    const std::optional<int64_t> version = ReadNumber("PRAGMA user_version");
    if (!version) {
        Fail("cannot read the history");
        Execute("ROLLBACK");
        return false;
    }
    const int64_t found = *version;
    if (found > kHistorySchemaVersion) {
        Execute("ROLLBACK");
        m_error = "新しい版の QIVOR が書いた収集履歴です。この版では扱えません。";
        return false;
    }
    for (int64_t v = found; v < kHistorySchemaVersion; ++v) {
        if (!Execute(kMigrations[v])) {
            Fail("cannot update the history");
            Execute("ROLLBACK");
            return false;
        }
    }
    if (found < kHistorySchemaVersion) {
        char pragma[64];
        std::snprintf(pragma, sizeof pragma, "PRAGMA user_version=%d", kHistorySchemaVersion);
        if (!Execute(pragma)) {
            Fail("cannot update the history");
            Execute("ROLLBACK");
            return false;
        }
    }
    if (!Execute("COMMIT")) {
        Fail("cannot update the history");
        Execute("ROLLBACK");
        return false;
    }
    m_version = kHistorySchemaVersion;
    return true;
}

bool HistoryDatabase::AppendCollection(const LocalTime& time, const PrinterList& list,
                                       const std::vector<int>& indexes,
                                       const CollectionSummary* summary) {
    if (m_db == nullptr)
        return Fail("the history is not open");
    if (!Execute("BEGIN IMMEDIATE"))
        return FailCreated("cannot write the history");
    auto abandon = [this](const char* what) {
        Fail(what);
        Execute("ROLLBACK");
        DiscardCreated();
        return false;
    };

    Statement collection(m_db, "INSERT INTO collection(time, query_seconds, answered, silent,"
                               " refused, unsupported) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    Statement reading(m_db, "INSERT INTO reading(collection, address, comment, model, sys_name,"
                            " count, device_status, printer_status, error_state, status_text,"
                            " conditions, sys_location)"
                            " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    Statement supplyList(m_db, "INSERT INTO supply_list(reading, supplies) VALUES(?1, ?2)");
    Statement alert(m_db, "INSERT INTO alert(reading, position, severity, alert_group, code,"
                          " description) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    Statement pages(m_db, "INSERT INTO page_count(reading, impressions, mono, color, two_sided,"
                          " sheets, unit, serial) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!collection.Ok() || !reading.Ok() || !supplyList.Ok() || !alert.Ok() || !pages.Ok())
        return abandon("cannot write the history");

    collection.Text(1, HistoryTimeText(time));
    if (summary != nullptr) {
        collection.Real(2, summary->QuerySeconds);
        collection.Integer(3, summary->Answered);
        collection.Integer(4, summary->Silent);
        collection.Integer(5, summary->Refused);
        collection.Integer(6, summary->Unsupported);
    } else {
        for (int column = 2; column <= 6; ++column)
            collection.Null(column);
    }
    if (collection.Step() != SQLITE_DONE)
        return abandon("cannot write the history");
    const int64_t collectionId = sqlite3_last_insert_rowid(m_db);

    std::string packed;
    std::string status;
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        const int index = indexes[k];
        if (index < 0 || index >= kTableSize)
            continue;
        // Each record is some 18 KB with the fields stored here far apart: fetch
        // those of the record after next while this one is stored.
        if (k + 2 < indexes.size() && indexes[k + 2] >= 0 && indexes[k + 2] < kTableSize)
            PrefetchStoredFields(list.PrinterTable[indexes[k + 2]]);
        const PrinterRecord& record = list.PrinterTable[index];
        if (record.ID == kDeadSlotId || record.ID == kEndMarkId)
            continue;
        reading.Reset();
        reading.Integer(1, collectionId);
        // The record and the texts made here stay until the row is stored.
        reading.KeptText(2, FieldText(record.IPAddress));
        reading.KeptBytes(3, FieldText(record.Comment));
        reading.KeptBytes(4, FieldText(record.Model));
        reading.KeptBytes(5, FieldText(record.SysName));
        if (std::optional<int64_t> count = CountNumber(FieldText(record.Count)))
            reading.Integer(6, *count);
        else
            reading.Null(6);
        reading.Integer(7, record.DeviceStatus);
        reading.Integer(8, record.PrinterStatus);
        reading.Integer(9, record.ErrorState);
        status = StatusText(record, false);
        reading.KeptText(10, status);
        if (record.ConditionOctets > 0)
            reading.Integer(11, record.Conditions);
        else
            reading.Null(11);
        reading.KeptBytes(12, FieldText(record.SysLocation));
        if (reading.Step() != SQLITE_DONE)
            return abandon("cannot write the history");
        const int64_t readingId = sqlite3_last_insert_rowid(m_db);
        if (HasPageCounts(record.Pages)) {
            pages.Reset();
            pages.Integer(1, readingId);
            for (int kind = 0; kind < kPageCounterKinds; ++kind) {
                if (record.Pages.Given[kind] != 0)
                    pages.Integer(2 + kind, record.Pages.Counts[kind]);
                else
                    pages.Null(2 + kind);
            }
            pages.Integer(7, record.Pages.Unit);
            pages.Bytes(8, FieldText(record.Pages.Serial));
            if (pages.Step() != SQLITE_DONE)
                return abandon("cannot write the history");
        }
        const int supplies = record.SupplyCount < 0              ? 0
                             : record.SupplyCount > kMaxSupplies ? kMaxSupplies
                                                                 : record.SupplyCount;
        if (supplies > 0) {
            PackSupplies(packed, record.Supplies, supplies);
            supplyList.Reset();
            supplyList.Integer(1, readingId);
            supplyList.KeptBytes(2, packed);
            if (supplyList.Step() != SQLITE_DONE)
                return abandon("cannot write the history");
        }
        const int alerts = std::clamp(record.AlertCount, 0, kMaxAlerts);
        for (int i = 0; i < alerts; ++i) {
            const PrinterAlert& row = record.Alerts[i];
            alert.Reset();
            alert.Integer(1, readingId);
            alert.Integer(2, i);
            alert.Integer(3, row.Severity);
            alert.Integer(4, row.Group);
            alert.Integer(5, row.Code);
            alert.Bytes(6, FieldText(row.Description));
            if (alert.Step() != SQLITE_DONE)
                return abandon("cannot write the history");
        }
    }
    if (!Execute("COMMIT"))
        return abandon("cannot write the history");
    m_createdPath.clear();
    return true;
}

bool HistoryDatabase::ReadingsBetween(const std::string& from, const std::string& to,
                                      void (*visit)(void*, const HistoryReading&), void* context,
                                      const std::string* address) {
    if (m_db == nullptr)
        return true;
    std::string sql = m_version >= kPageCountSchemaVersion
                          ? "SELECT c.id, c.time, r.address, r.comment, r.model, r.sys_name,"
                            " r.count, r.status_text, p.impressions, p.mono, p.color,"
                            " p.two_sided, p.sheets, p.unit, p.serial"
                            " FROM collection c JOIN reading r ON r.collection = c.id"
                            " LEFT JOIN page_count p ON p.reading = r.id"
                            " WHERE c.time >= ?1 AND c.time < ?2"
                          : "SELECT c.id, c.time, r.address, r.comment, r.model, r.sys_name,"
                            " r.count, r.status_text, NULL, NULL, NULL, NULL, NULL, NULL, NULL"
                            " FROM collection c JOIN reading r ON r.collection = c.id"
                            " WHERE c.time >= ?1 AND c.time < ?2";
    if (address != nullptr)
        sql += " AND r.address = ?3";
    sql += " ORDER BY c.time, c.id, r.id";
    Statement query(m_db, sql.c_str());
    if (!query.Ok())
        return Fail("cannot read the history");
    query.Text(1, from);
    query.Text(2, to);
    if (address != nullptr)
        query.Text(3, *address);
    HistoryReading reading;
    int step;
    while ((step = query.Step()) == SQLITE_ROW) {
        reading.Collection = query.ColumnInteger(0);
        reading.Time = query.ColumnText(1);
        reading.Address = query.ColumnText(2);
        reading.Comment = query.ColumnText(3);
        reading.Model = query.ColumnText(4);
        reading.SysName = query.ColumnText(5);
        reading.Count.reset();
        if (!query.ColumnIsNull(6))
            reading.Count = query.ColumnInteger(6);
        reading.StatusText = query.ColumnText(7);
        for (int kind = 0; kind < kPageCounterKinds; ++kind) {
            reading.PageCounts[kind].reset();
            if (!query.ColumnIsNull(8 + kind))
                reading.PageCounts[kind] = query.ColumnInteger(8 + kind);
        }
        reading.CounterUnit = static_cast<int32_t>(query.ColumnInteger(13));
        reading.Serial = query.ColumnText(14);
        visit(context, reading);
    }
    if (step != SQLITE_DONE)
        return Fail("cannot read the history");
    return true;
}

bool HistoryDatabase::AppendReport(const LocalTime& time) {
    if (m_db == nullptr)
        return Fail("the history is not open");
    // The collection the report was made from starts the next report's period.
    Statement report(m_db, "INSERT INTO report(time, collection_time)"
                           " VALUES(?1, (SELECT max(time) FROM collection))");
    if (!report.Ok())
        return Fail("cannot write the history");
    report.Text(1, HistoryTimeText(time));
    if (report.Step() != SQLITE_DONE)
        return Fail("cannot write the history");
    return true;
}

bool HistoryDatabase::LastReportStart(std::optional<std::string>& time) {
    time.reset();
    if (m_db == nullptr)
        return true;
    Statement last(m_db, "SELECT collection_time FROM report ORDER BY time DESC, id DESC LIMIT 1");
    if (!last.Ok())
        return Fail("cannot read the history");
    const int step = last.Step();
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        return Fail("cannot read the history");
    if (step == SQLITE_ROW && !last.ColumnIsNull(0))
        time = last.ColumnText(0);
    return true;
}

bool HistoryDatabase::ReadLatestReadings(std::vector<HistoryReading>& readings) {
    readings.clear();
    if (m_db == nullptr)
        return true;
    // The collections from the latest back, each address taken from the first
    // that has it (within one collection its first reading), through the index
    // of each collection's addresses; then the rows of the readings taken.
    Statement collections(m_db, "SELECT id, time FROM collection ORDER BY time DESC, id DESC");
    Statement addresses(m_db, "SELECT address, id FROM reading WHERE collection = ?1");
    if (!collections.Ok() || !addresses.Ok())
        return Fail("cannot read the history");
    struct Latest {
        int64_t reading;
        std::size_t collection; // into times
    };
    std::map<std::string, Latest> latest; // in the addresses' byte order
    std::vector<std::pair<int64_t, std::string>> times;
    int step;
    while ((step = collections.Step()) == SQLITE_ROW) {
        times.emplace_back(collections.ColumnInteger(0), collections.ColumnText(1));
        addresses.Reset();
        addresses.Integer(1, times.back().first);
        int row;
        while ((row = addresses.Step()) == SQLITE_ROW) {
            const int64_t id = addresses.ColumnInteger(1);
            auto [it, added] =
                latest.try_emplace(addresses.ColumnText(0), Latest{id, times.size() - 1});
            if (!added && it->second.collection == times.size() - 1 && id < it->second.reading)
                it->second.reading = id;
        }
        if (row != SQLITE_DONE)
            return Fail("cannot read the history");
    }
    if (step != SQLITE_DONE)
        return Fail("cannot read the history");

    const bool attention = m_version >= kAttentionSchemaVersion;
    const bool location = m_version >= kCollectionSummarySchemaVersion;
    const std::string sql = std::string("SELECT comment, model, sys_name, count, status_text, ") +
                            (attention ? "conditions" : "NULL") + ", " +
                            (location ? "sys_location" : "x''") + " FROM reading WHERE id = ?1";
    Statement row(m_db, sql.c_str());
    SupplyReader supplies(m_db, m_version);
    if (!row.Ok() || !supplies.Ok())
        return Fail("cannot read the history");
    std::vector<SupplyReading> rows;
    readings.reserve(latest.size());
    for (const auto& [address, found] : latest) {
        row.Reset();
        row.Integer(1, found.reading);
        if (row.Step() != SQLITE_ROW)
            return Fail("cannot read the history");
        HistoryReading reading;
        reading.Collection = times[found.collection].first;
        reading.Time = times[found.collection].second;
        reading.Address = address;
        ReadReadingTexts(row, 0, reading);
        reading.SysLocation = row.ColumnText(6);
        rows.clear();
        if (!supplies.Read(found.reading, rows))
            return FailReadingSupplies(supplies.Damaged());
        for (const SupplyReading& supply : rows)
            reading.Supplies.push_back(supply.Supply);
        readings.push_back(std::move(reading));
    }
    return true;
}

bool HistoryDatabase::ReadLatestReadingsOf(const std::vector<std::string>& addresses,
                                           std::vector<HistoryReading>& readings) {
    readings.clear();
    if (m_db == nullptr || addresses.empty())
        return true;
    const bool attention = m_version >= kAttentionSchemaVersion;
    // Each address wanted, and where its reading went (-1 while not found).
    std::unordered_map<std::string, int> found;
    for (const std::string& address : addresses)
        found.emplace(address, -1);
    std::size_t missing = found.size();
    std::vector<int64_t> readingIds;
    auto take = [&](const Statement& row, int64_t collection, const std::string& time) {
        auto wanted = found.find(row.ColumnText(1));
        if (wanted == found.end() || wanted->second >= 0)
            return;
        HistoryReading reading;
        reading.Collection = collection;
        reading.Time = time;
        reading.Address = wanted->first;
        ReadReadingTexts(row, 2, reading);
        wanted->second = static_cast<int>(readings.size());
        readings.push_back(std::move(reading));
        readingIds.push_back(row.ColumnInteger(0));
        --missing;
    };

    // The latest collections first: most printers answer in every collection,
    // so a few of them hold nearly every address.
    constexpr int kCollectionsWalked = 16;
    Statement collections(m_db, "SELECT id, time FROM collection ORDER BY time DESC, id DESC");
    Statement ofCollection(m_db, attention ? "SELECT id, address, comment, model, sys_name, count,"
                                             " status_text, conditions FROM reading"
                                             " WHERE collection = ?1 ORDER BY id"
                                           : "SELECT id, address, comment, model, sys_name, count,"
                                             " status_text, NULL FROM reading"
                                             " WHERE collection = ?1 ORDER BY id");
    if (!collections.Ok() || !ofCollection.Ok())
        return Fail("cannot read the history");
    int walked = 0;
    int step = SQLITE_DONE;
    while (missing > 0 && walked < kCollectionsWalked &&
           (step = collections.Step()) == SQLITE_ROW) {
        ++walked;
        const int64_t collection = collections.ColumnInteger(0);
        const std::string time = collections.ColumnText(1);
        ofCollection.Reset();
        ofCollection.Integer(1, collection);
        int row;
        while ((row = ofCollection.Step()) == SQLITE_ROW)
            take(ofCollection, collection, time);
        if (row != SQLITE_DONE)
            return Fail("cannot read the history");
    }
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        return Fail("cannot read the history");

    // The rest, each through the address index: an address the history never
    // saw costs one look-up, one left out of the latest collections its own readings.
    if (missing > 0) {
        const std::string sql = std::string("SELECT r.id, r.address, r.comment, r.model,"
                                            " r.sys_name, r.count, r.status_text, ") +
                                (attention ? "r.conditions" : "NULL") + ", c.id, c.time" +
                                ReadingsOfAddress(m_version) +
                                " ORDER BY c.time DESC, c.id DESC, r.id LIMIT 1";
        Statement ofAddress(m_db, sql.c_str());
        if (!ofAddress.Ok())
            return Fail("cannot read the history");
        for (const std::string& address : addresses) {
            if (found[address] >= 0)
                continue;
            ofAddress.Reset();
            ofAddress.Text(1, address);
            const int row = ofAddress.Step();
            if (row == SQLITE_ROW)
                take(ofAddress, ofAddress.ColumnInteger(8), ofAddress.ColumnText(9));
            else if (row != SQLITE_DONE)
                return Fail("cannot read the history");
        }
    }

    SupplyReader supplies(m_db, m_version);
    if (!supplies.Ok())
        return Fail("cannot read the history");
    std::vector<SupplyReading> supplyRows;
    std::optional<Statement> alerts;
    if (attention) {
        alerts.emplace(m_db, "SELECT severity, alert_group, code, description FROM alert"
                             " WHERE reading = ?1 ORDER BY position");
        if (!alerts->Ok())
            return Fail("cannot read the history");
    }
    for (std::size_t i = 0; i < readings.size(); ++i) {
        supplyRows.clear();
        if (!supplies.Read(readingIds[i], supplyRows))
            return FailReadingSupplies(supplies.Damaged());
        for (const SupplyReading& supply : supplyRows)
            readings[i].Supplies.push_back(supply.Supply);
        int row;
        if (!alerts)
            continue;
        alerts->Reset();
        alerts->Integer(1, readingIds[i]);
        while ((row = alerts->Step()) == SQLITE_ROW) {
            PrinterAlert alert{};
            alert.Severity = static_cast<int32_t>(alerts->ColumnInteger(0));
            alert.Group = static_cast<int32_t>(alerts->ColumnInteger(1));
            alert.Code = static_cast<int32_t>(alerts->ColumnInteger(2));
            CopyText(alert.Description, alerts->ColumnText(3));
            readings[i].Alerts.push_back(alert);
        }
        if (row != SQLITE_DONE)
            return Fail("cannot read the history");
    }
    // In the order asked for.
    std::vector<HistoryReading> ordered;
    ordered.reserve(readings.size());
    for (const std::string& address : addresses) {
        int& index = found[address];
        if (index >= 0) {
            ordered.push_back(std::move(readings[static_cast<std::size_t>(index)]));
            index = -2; // an address asked twice is given once
        }
    }
    readings = std::move(ordered);
    return true;
}

bool HistoryDatabase::ReadCollectionSummary(int64_t collection,
                                            std::optional<CollectionSummary>& summary) {
    summary.reset();
    if (m_db == nullptr || m_version < kCollectionSummarySchemaVersion)
        return true;
    Statement query(m_db, "SELECT query_seconds, answered, silent, refused, unsupported"
                          " FROM collection WHERE id = ?1 AND query_seconds IS NOT NULL");
    if (!query.Ok())
        return Fail("cannot read the history");
    query.Integer(1, collection);
    const int step = query.Step();
    if (step == SQLITE_ROW) {
        CollectionSummary found;
        found.QuerySeconds = query.ColumnReal(0);
        found.Answered = static_cast<int>(query.ColumnInteger(1));
        found.Silent = static_cast<int>(query.ColumnInteger(2));
        found.Refused = static_cast<int>(query.ColumnInteger(3));
        found.Unsupported = static_cast<int>(query.ColumnInteger(4));
        summary = found;
    } else if (step != SQLITE_DONE) {
        return Fail("cannot read the history");
    }
    return true;
}

bool HistoryDatabase::ReadSupplyCourse(const std::string& address,
                                       std::vector<SupplyReading>& course) {
    course.clear();
    if (m_db == nullptr)
        return true;
    const std::string sql = std::string("SELECT c.time, r.id") + ReadingsOfAddress(m_version) +
                            " ORDER BY c.time, c.id, r.id";
    Statement query(m_db, sql.c_str());
    SupplyReader supplies(m_db, m_version);
    if (!query.Ok() || !supplies.Ok())
        return Fail("cannot read the history");
    query.Text(1, address);
    int step;
    while ((step = query.Step()) == SQLITE_ROW) {
        const std::size_t first = course.size();
        if (!supplies.Read(query.ColumnInteger(1), course))
            return FailReadingSupplies(supplies.Damaged());
        const std::string time = query.ColumnText(0);
        for (std::size_t i = first; i < course.size(); ++i)
            course[i].Time = time;
    }
    if (step != SQLITE_DONE)
        return Fail("cannot read the history");
    return true;
}

namespace {

// The attention items are kept as one text, one item a line.
std::string JoinLines(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) {
        joined += item;
        joined += '\n';
    }
    return joined;
}

std::vector<std::string> SplitLines(const std::string& joined) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < joined.size()) {
        const std::size_t end = joined.find('\n', start);
        const std::size_t stop = end == std::string::npos ? joined.size() : end;
        if (stop > start)
            items.push_back(joined.substr(start, stop - start));
        start = stop + 1;
    }
    return items;
}

} // namespace

bool HistoryDatabase::ReadAttention(std::vector<std::pair<std::string, AttentionState>>& states) {
    states.clear();
    if (m_db == nullptr || m_version < kAttentionSchemaVersion)
        return true;
    Statement query(m_db, "SELECT address, sent, missed FROM attention ORDER BY address");
    if (!query.Ok())
        return Fail("cannot read the history");
    int step;
    while ((step = query.Step()) == SQLITE_ROW) {
        AttentionState state;
        state.Sent = SplitLines(query.ColumnText(1));
        state.Missed = static_cast<int>(query.ColumnInteger(2));
        states.emplace_back(query.ColumnText(0), std::move(state));
    }
    if (step != SQLITE_DONE)
        return Fail("cannot read the history");
    return true;
}

bool HistoryDatabase::WriteAttention(
    const std::vector<std::pair<std::string, AttentionState>>& states) {
    if (m_db == nullptr)
        return Fail("the history is not open");
    if (!Execute("BEGIN IMMEDIATE"))
        return Fail("cannot write the history");
    Statement write(m_db, "INSERT OR REPLACE INTO attention(address, sent, missed)"
                          " VALUES(?1, ?2, ?3)");
    if (!write.Ok()) {
        Fail("cannot write the history");
        Execute("ROLLBACK");
        return false;
    }
    for (const auto& [address, state] : states) {
        write.Reset();
        write.Text(1, address);
        write.Bytes(2, JoinLines(state.Sent));
        write.Integer(3, state.Missed);
        if (write.Step() != SQLITE_DONE) {
            Fail("cannot write the history");
            Execute("ROLLBACK");
            return false;
        }
    }
    if (!Execute("COMMIT")) {
        Fail("cannot write the history");
        Execute("ROLLBACK");
        return false;
    }
    return true;
}

} // namespace qivor
