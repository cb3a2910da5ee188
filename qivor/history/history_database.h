#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qivor/model/clock.h"
#include "qivor/model/page_counters.h"
#include "qivor/model/printer_table.h"

struct sqlite3;

namespace qivor {

struct Settings;

constexpr std::string_view kHistoryFileName = "QIVOR-history.db";
// The schema version this program writes; older files are migrated forward.
constexpr int kHistorySchemaVersion = 6;
// The first version that keeps the page counters of each reading.
constexpr int kPageCountSchemaVersion = 2;
// The first version that keeps the conditions, the supplies' class, type, unit
// and colorant, the alerts and the attention state.
constexpr int kAttentionSchemaVersion = 3;
// The first version that keeps the supplies of a reading packed in one row.
constexpr int kSupplyListSchemaVersion = 4;
// The first version that keeps each printer's location, and how a collection's
// queries ended and how long they took.
constexpr int kCollectionSummarySchemaVersion = 5;
// The first version that finds a printer's readings through an index of each
// collection's addresses instead of an index of every reading's address.
constexpr int kCollectionAddressSchemaVersion = 6;

// The save folder of the settings (SaveFolder), where the history lives.
std::string HistoryFolder(const Settings& settings);

// "QIVOR-history.db" in the history folder.
std::string HistoryPath(const Settings& settings);

// A local time as the history stores it: "YYYY-MM-DD HH:MM:SS", which sorts in
// time order as text.
std::string HistoryTimeText(const LocalTime& time);

// The count of a printer as a number; nothing when the text is not all digits
// ("Not Support", "No Response", empty) or too large.
std::optional<int64_t> CountNumber(std::string_view count);

// One printer of one collection as read back. Texts are CP932 bytes.
struct HistoryReading {
    int64_t Collection = 0;
    std::string Time; // of the collection
    std::string Address;
    std::string Comment;
    std::string Model;
    std::string SysName;
    std::string SysLocation; // empty when not kept
    std::optional<int64_t> Count;
    std::string StatusText;
    std::optional<uint16_t> Conditions; // nothing when the printer gave none
    std::vector<PrinterSupply> Supplies;
    // The page counters (PageCounterKind): nothing where the printer gave none.
    std::optional<int64_t> PageCounts[kPageCounterKinds];
    int32_t CounterUnit = 0; // of the life count, 0 when not given
    std::string Serial;      // empty when not given
    // Read only by ReadLatestReadingsOf: the printer's alert table then.
    std::vector<PrinterAlert> Alerts;
};

// How the queries of one collection ended, as the run counted them, and how
// long they took.
struct CollectionSummary {
    double QuerySeconds = 0;
    int Answered = 0;
    int Silent = 0;
    int Refused = 0;     // by the model filter
    int Unsupported = 0; // the printer does not know the model object
};

// One supply row of one reading, for the course of a supply over time.
struct SupplyReading {
    std::string Time; // of the collection
    int Position = 0; // row of the printer's supplies table
    PrinterSupply Supply{};
};

// What the alert mail last told about one printer: the attention items then in
// force (CP932 texts, in order), and how many collections in a row it has not
// answered since.
struct AttentionState {
    std::vector<std::string> Sent;
    int Missed = 0;
};

enum class HistoryAccess {
    Append, // created on first use, migrated to the current schema
    Read,   // never created or changed; a missing file reads as an empty history
};

// The collection history: one SQLite file in WAL mode, so that several QIVOR
// processes can append at once (each waits for the others' transactions). Every
// failure leaves a readable message in Error(); nothing is shown from here.
class HistoryDatabase {
  public:
    HistoryDatabase() = default;
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    bool Open(const std::string& path, HistoryAccess access);

    // Appends one collection made at time: every record at the given table
    // indexes that is still live, with its supplies. One transaction: either the
    // whole collection is stored or nothing.
    // summary: how its queries ended, kept with it when given.
    bool AppendCollection(const LocalTime& time, const PrinterList& list,
                          const std::vector<int>& indexes,
                          const CollectionSummary* summary = nullptr);

    // Calls visit for every reading of the collections whose time lies in
    // [from, to) (texts in the form of HistoryTimeText, or shorter prefixes), in
    // time order. Supplies are not read here.
    template <typename Visit>
    bool ForEachReading(const std::string& from, const std::string& to, Visit visit);
    // The same for the readings of one address only.
    template <typename Visit>
    bool ForEachReadingOf(const std::string& address, const std::string& from,
                          const std::string& to, Visit visit);

    // Notes that a report mail went out at time, made from the latest collection.
    bool AppendReport(const LocalTime& time);
    // The time of the collection the latest report was made from, or nothing
    // before the first report.
    bool LastReportStart(std::optional<std::string>& time);

    // The latest reading of every address, with its supplies.
    bool ReadLatestReadings(std::vector<HistoryReading>& readings);

    // How the queries of a collection ended: nothing for a collection stored
    // without it (by an older version, or by a caller that gave none).
    bool ReadCollectionSummary(int64_t collection, std::optional<CollectionSummary>& summary);
    // The latest reading of each of these addresses that has one, with its
    // supplies and alerts, in the order of addresses (each address once). Reads
    // back from the latest collection rather than every reading, so that a
    // year of collections costs about what the latest few do.
    bool ReadLatestReadingsOf(const std::vector<std::string>& addresses,
                              std::vector<HistoryReading>& readings);

    // Every supply row of every reading of one address, in time order (position
    // order within a reading).
    bool ReadSupplyCourse(const std::string& address, std::vector<SupplyReading>& course);

    // The attention state of every address that has one.
    bool ReadAttention(std::vector<std::pair<std::string, AttentionState>>& states);
    // Replaces the attention state of the given addresses, in one transaction.
    bool WriteAttention(const std::vector<std::pair<std::string, AttentionState>>& states);

    const std::string& Error() const { return m_error; }

  private:
    bool Fail(const char* what);
    bool Execute(const char* sql);
    // The first column of the first row (a pragma's value): nothing on failure.
    std::optional<int64_t> ReadNumber(const char* sql);
    bool SwitchToWal();
    bool Migrate();
    // Fails after the supplies of a reading could not be read (damaged: their
    // packed row did not unpack).
    bool FailReadingSupplies(bool damaged);
    // Fails with what after a failure of the history this object created.
    bool FailCreated(const char* what);
    void DiscardCreated();
    // address: only its readings (through the address index); nullptr: all.
    bool ReadingsBetween(const std::string& from, const std::string& to,
                         void (*visit)(void*, const HistoryReading&), void* context,
                         const std::string* address = nullptr);

    sqlite3* m_db = nullptr;
    int m_version = 0; // schema version of the open file
    std::string m_error;
    int m_failCode = 0; // SQLite's code for the latest failure
    // The history this object created, until its first collection is stored:
    // a failure before that takes it away again with its WAL and shared-memory
    // files (a full disk is not filled further by a history nobody can use).
    std::string m_createdPath;
};

template <typename Visit>
bool HistoryDatabase::ForEachReading(const std::string& from, const std::string& to, Visit visit) {
    return ReadingsBetween(
        from, to,
        [](void* context, const HistoryReading& reading) {
            (*static_cast<Visit*>(context))(reading);
        },
        &visit);
}

template <typename Visit>
bool HistoryDatabase::ForEachReadingOf(const std::string& address, const std::string& from,
                                       const std::string& to, Visit visit) {
    return ReadingsBetween(
        from, to,
        [](void* context, const HistoryReading& reading) {
            (*static_cast<Visit*>(context))(reading);
        },
        &visit, &address);
}

} // namespace qivor
