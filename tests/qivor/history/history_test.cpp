/*
 * Tests the collection history end to end: a HistoryDatabase opened for Append stores collections
 * of printer records, and a second one opened for Read gets them back as latest readings, readings
 * in a time range, supply courses, collection summaries and attention states. Each test builds its
 * data with MakeList and AllIndexes in a fresh TempDir, and CountRows checks table sizes through
 * SQLite directly. Some tests write first-schema tables or damaged blobs by hand, fork children
 * that append at once or under a file size limit, or drop to an unprivileged user to meet
 * read-only folders. The HistoryRecorder, report usage, HistoryPath and CountNumber tests check
 * what the user is told and where files land.
 */
#include "qivor/history/history_database.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "qivor/history/history_recorder.h"
#include "qivor/history/report_usage.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/text_encoding.h"
#include "qivor/settings/settings.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/temp_dir.h"
#include "tests/qivor/support/unprivileged.h"

namespace qivor {
namespace {

using testing::AsUnprivilegedUser;
using testing::FakeUserInterface;
using testing::OpenToEveryone;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Builds a LocalTime for one day; with the default hour of 12, the tests below expect it back as
// text such as "2026-12-01 12:00:00".
LocalTime At(int year, int month, int day, int hour = 12) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    return t;
}

// A list of printers 127.0.0.1 .. n, each with a count and two supplies.
std::unique_ptr<PrinterList> MakeList(int n) {
    auto list = std::make_unique<PrinterList>();
    // The list starts empty before any AppendRecord, so record i sits in PrinterTable[i] and has
    // address 127.0.0.(i + 1), the mapping every test relies on.
    ResetList(*list);
    for (int i = 0; i < n; ++i) {
        // Value-initialized, so page counters, alerts, conditions and other fields not set here
        // start at zero; a later test relies on this when a printer gets no page_count row.
        PrinterRecord record{};
        record.ID = i + 1;
        CopyText(record.IPAddress, "127.0.0." + std::to_string(i + 1));
        CopyText(record.Comment, "printer " + std::to_string(i + 1));
        CopyText(record.Model, "KORVELT KP-" + std::to_string(i + 1));
        CopyText(record.SysName, "prn-" + std::to_string(i + 1));
        // Counts are stored as text, 1000 * (i + 1): MakeList(3) gives "1000", "2000" and "3000",
        // which the readers return as numbers.
        CopyText(record.Count, std::to_string(1000 * (i + 1)));
        // The tests expect a reader to show this pair of status values as StatusText "Online".
        record.DeviceStatus = 2;
        record.PrinterStatus = 3;
        record.SupplyCount = 2;
        CopyText(record.Supplies[0].Description, "Black Toner");
        record.Supplies[0].MaxCapacity = 100;
        record.Supplies[0].Level = 5;
        CopyText(record.Supplies[1].Description, "Drum");
        // Negative capacity and level are kept as given; later tests check that -2 and -3 come
        // back unchanged.
        record.Supplies[1].MaxCapacity = -2;
        record.Supplies[1].Level = -3;
        AppendRecord(*list, record);
    }
    return list;
}

// Collects the indexes ForEachLiveRecord visits, in its order. The result is a snapshot, so a slot
// marked dead afterwards stays in it.
std::vector<int> AllIndexes(const PrinterList& list) {
    std::vector<int> indexes;
    ForEachLiveRecord(list, [&](int i, const PrinterRecord&) { indexes.push_back(i); });
    return indexes;
}

// Opens the file read-only with SQLite itself, beside any HistoryDatabase. It uses EXPECT rather
// than ASSERT because gtest's ASSERT macros only compile in functions that return void.
int64_t CountRows(const std::string& path, const char* table) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    std::string sql = std::string("SELECT count(*) FROM ") + table;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    int64_t n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return n;
}

// Two collections of the same list differ only in printer 0's count, so the latest readings must
// come from the later one, and a slot that is dead at append time must leave no reading.
TEST(HistoryDatabase, KeepsWhatEachCollectionGot) {
    TempDir dir;
    const std::string path = dir.File("QIVOR-history.db");
    auto list = MakeList(3);
    // A Shift-JIS comment, a count that is no number, and a slot deleted after the run.
    CopyText(list->PrinterTable[0].Comment, Utf8ToCp932("本社 2階"));
    CopyText(list->PrinterTable[1].Count, "Not Support");
    list->PrinterTable[1].SupplyCount = 0;
    // The test expects the reader to show this ErrorState of 0x40 as StatusText "NoPaper".
    list->PrinterTable[1].ErrorState = 0x40;
    // The indexes are taken while all three slots are live. Killing slot 2 afterwards makes
    // AppendCollection meet a dead slot in its index list, and only two addresses come back.
    const std::vector<int> indexes = AllIndexes(*list);
    list->PrinterTable[2].ID = kDeadSlotId;

    HistoryDatabase history;
    ASSERT_TRUE(history.Open(path, HistoryAccess::Append)) << history.Error();
    ASSERT_TRUE(history.AppendCollection(At(2026, 11, 30), *list, indexes)) << history.Error();
    // The count changes between the two appends, so a latest Count of 1500 proves the 12-01
    // collection was read and not the 11-30 one with 1000.
    CopyText(list->PrinterTable[0].Count, "1500");
    ASSERT_TRUE(history.AppendCollection(At(2026, 12, 1), *list, indexes)) << history.Error();

    HistoryDatabase reader;
    // A second object opened for Read sees what the Append object committed, while that object is
    // still open.
    ASSERT_TRUE(reader.Open(path, HistoryAccess::Read)) << reader.Error();
    std::vector<HistoryReading> latest;
    ASSERT_TRUE(reader.ReadLatestReadings(latest)) << reader.Error();
    ASSERT_EQ(latest.size(), 2u);
    // Sorted by address so the checks do not depend on the order in which ReadLatestReadings
    // returns them.
    std::sort(latest.begin(), latest.end(),
              [](const auto& a, const auto& b) { return a.Address < b.Address; });
    EXPECT_EQ(latest[0].Address, "127.0.0.1");
    EXPECT_EQ(latest[0].Time, "2026-12-01 12:00:00");
    EXPECT_EQ(latest[0].Comment, Utf8ToCp932("本社 2階"));
    EXPECT_EQ(latest[0].Count, 1500);
    EXPECT_EQ(latest[0].StatusText, "Online");
    ASSERT_EQ(latest[0].Supplies.size(), 2u);
    EXPECT_STREQ(latest[0].Supplies[1].Description, "Drum");
    EXPECT_EQ(latest[0].Supplies[1].MaxCapacity, -2);
    EXPECT_EQ(latest[0].Supplies[1].Level, -3);
    // The text "Not Support" is stored as no count rather than zero, and a SupplyCount of 0 gives
    // an empty supply list.
    EXPECT_EQ(latest[1].Count, std::nullopt);
    EXPECT_EQ(latest[1].StatusText, "NoPaper");
    EXPECT_TRUE(latest[1].Supplies.empty());

    std::vector<std::string> seen;
    // The bounds compare as text. "2026-12-01~" sorts after every "2026-12-01 hh:mm:ss" because
    // '~' is above the digits and the space in ASCII, and the 11-30 readings fall below the lower
    // bound, so only the second collection's two readings are seen.
    ASSERT_TRUE(reader.ForEachReading("2026-12-01", "2026-12-01~", [&](const HistoryReading& r) {
        seen.push_back(r.Time + " " + r.Address);
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"2026-12-01 12:00:00 127.0.0.1",
                                              "2026-12-01 12:00:00 127.0.0.2"}));
}

// The latest readings of some addresses, read back from the latest collections,
// are those of the whole history's latest readings: over twenty collections, one
// made after another but dated before it (a clock set back), a printer only in
// the first collection, one never collected and one asked twice.
TEST(HistoryDatabase, LatestReadingsOfSomeAddressesAreTheLatestOfEach) {
    TempDir dir;
    const std::string path = dir.File("QIVOR-history.db");
    HistoryDatabase history;
    ASSERT_TRUE(history.Open(path, HistoryAccess::Append)) << history.Error();
    auto list = MakeList(4);
    const std::vector<int> all = AllIndexes(*list);
    ASSERT_TRUE(history.AppendCollection(At(2026, 11, 1), *list, all)) << history.Error();
    const std::vector<int> threeOnly(all.begin(), all.begin() + 3);
    for (int day = 1; day <= 20; ++day) {
        for (int i = 0; i < 3; ++i) {
            // The level falls by one per day and per printer: on day 20, printer 0 is at 100 - 20
            // - 0 = 80, the value that some[1] must show.
            list->PrinterTable[i].Supplies[0].Level = 100 - day - i;
            CopyText(list->PrinterTable[i].Count, std::to_string(1000 * day + i));
        }
        // Printer 1 has an alert and printer 2 has conditions 0x0400 only on day 20, so a reading
        // from days 1 to 19 would show no alert and conditions 0.
        list->PrinterTable[1].AlertCount = day == 20 ? 1 : 0;
        list->PrinterTable[1].Alerts[0] = PrinterAlert{3, 8, 8, "Jam at tray 2"};
        list->PrinterTable[2].ConditionOctets = 2;
        list->PrinterTable[2].Conditions = static_cast<uint16_t>(day == 20 ? 0x0400 : 0);
        ASSERT_TRUE(history.AppendCollection(At(2026, 12, day), *list, threeOnly))
            << history.Error();
    }
    // Appended last but dated 2026-12-10. The latest reading goes by time, so printer 0's level 1
    // here must not win over the 80 from the 12-20 collection.
    list->PrinterTable[0].Supplies[0].Level = 1;
    ASSERT_TRUE(history.AppendCollection(At(2026, 12, 10), *list, threeOnly)) << history.Error();

    HistoryDatabase reader;
    ASSERT_TRUE(reader.Open(path, HistoryAccess::Read)) << reader.Error();
    std::vector<HistoryReading> every;
    ASSERT_TRUE(reader.ReadLatestReadings(every)) << reader.Error();
    std::vector<HistoryReading> some;
    ASSERT_TRUE(reader.ReadLatestReadingsOf(
        {"127.0.0.4", "127.0.0.99", "127.0.0.1", "127.0.0.3", "127.0.0.1", "127.0.0.2"}, some))
        << reader.Error();
    std::vector<std::string> order;
    for (const HistoryReading& reading : some)
        order.push_back(reading.Address);
    EXPECT_EQ(order,
              (std::vector<std::string>{"127.0.0.4", "127.0.0.1", "127.0.0.3", "127.0.0.2"}));
    for (const HistoryReading& reading : some) {
        SCOPED_TRACE(reading.Address);
        // Each reading fetched for some addresses must match, field by field, the one
        // ReadLatestReadings gives for that address.
        auto same = std::find_if(every.begin(), every.end(), [&](const HistoryReading& r) {
            return r.Address == reading.Address;
        });
        ASSERT_NE(same, every.end());
        EXPECT_EQ(reading.Time, same->Time);
        EXPECT_EQ(reading.Collection, same->Collection);
        EXPECT_EQ(reading.Count, same->Count);
        EXPECT_EQ(reading.Conditions, same->Conditions);
        ASSERT_EQ(reading.Supplies.size(), same->Supplies.size());
        EXPECT_EQ(reading.Supplies[0].Level, same->Supplies[0].Level);
    }
    EXPECT_EQ(some[0].Time, "2026-11-01 12:00:00");
    EXPECT_EQ(some[1].Time, "2026-12-20 12:00:00");
    EXPECT_EQ(some[1].Supplies[0].Level, 80);
    EXPECT_EQ(some[2].Conditions, 0x0400);
    ASSERT_EQ(some[3].Alerts.size(), 1u);
    EXPECT_EQ(some[3].Alerts[0].Code, 8);
    EXPECT_STREQ(some[3].Alerts[0].Description, "Jam at tray 2");
    EXPECT_TRUE(some[0].Alerts.empty());
}

// An address listed twice in the latest collection: its first reading there is
// its latest, for every printer's latest readings as for some of them and for the
// course of its supplies; the latest readings come in the addresses' byte order.
TEST(HistoryDatabase, AnAddressListedTwiceHasItsFirstReadingAsItsLatest) {
    TempDir dir;
    const std::string path = dir.File("QIVOR-history.db");
    auto list = MakeList(3);
    CopyText(list->PrinterTable[1].IPAddress, "127.0.0.10");
    CopyText(list->PrinterTable[2].IPAddress, "127.0.0.1");
    list->PrinterTable[2].Supplies[0].Level = 60;
    HistoryDatabase history;
    ASSERT_TRUE(history.Open(path, HistoryAccess::Append)) << history.Error();
    ASSERT_TRUE(history.AppendCollection(At(2026, 12, 2), *list, AllIndexes(*list)))
        << history.Error();
    const std::vector<int> firstOnly{0};
    // Appended later but dated a day earlier, with slot 0 only; being older by time, it is not the
    // latest.
    ASSERT_TRUE(history.AppendCollection(At(2026, 12, 1), *list, firstOnly)) << history.Error();

    HistoryDatabase reader;
    ASSERT_TRUE(reader.Open(path, HistoryAccess::Read)) << reader.Error();
    std::vector<HistoryReading> every;
    ASSERT_TRUE(reader.ReadLatestReadings(every)) << reader.Error();
    ASSERT_EQ(every.size(), 2u);
    EXPECT_EQ(every[0].Address, "127.0.0.1");
    EXPECT_EQ(every[0].Time, "2026-12-02 12:00:00");
    EXPECT_EQ(every[0].Count, 1000);
    EXPECT_EQ(every[0].Supplies[0].Level, 5);
    EXPECT_EQ(every[1].Address, "127.0.0.10");
    std::vector<HistoryReading> some;
    ASSERT_TRUE(reader.ReadLatestReadingsOf({"127.0.0.1"}, some)) << reader.Error();
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0].Count, 1000);
    std::vector<SupplyReading> course;
    // The course lists every toner reading stored for the address by time: the 12-01 one, then
    // both from 12-02, with slot 0 before slot 2.
    ASSERT_TRUE(reader.ReadSupplyCourse("127.0.0.1", course)) << reader.Error();
    std::vector<std::pair<std::string, int>> levels;
    for (const SupplyReading& row : course)
        if (std::string_view(row.Supply.Description) == "Black Toner")
            levels.emplace_back(row.Time, row.Supply.Level);
    EXPECT_EQ(levels, (std::vector<std::pair<std::string, int>>{{"2026-12-01 12:00:00", 5},
                                                                {"2026-12-02 12:00:00", 5},
                                                                {"2026-12-02 12:00:00", 60}}));
}

// The version-1 tables exactly as that QIVOR made them, with one reading.
constexpr const char* kVersionOneFile =
    "CREATE TABLE collection (id INTEGER PRIMARY KEY, time TEXT NOT NULL);"
    "CREATE INDEX collection_time ON collection(time, id);"
    "CREATE TABLE reading (id INTEGER PRIMARY KEY,"
    "  collection INTEGER NOT NULL REFERENCES collection(id), address TEXT NOT NULL,"
    "  comment BLOB NOT NULL, model BLOB NOT NULL, sys_name BLOB NOT NULL, count INTEGER,"
    "  device_status INTEGER NOT NULL, printer_status INTEGER NOT NULL,"
    "  error_state INTEGER NOT NULL, status_text TEXT NOT NULL);"
    "CREATE INDEX reading_collection ON reading(collection);"
    "CREATE INDEX reading_address ON reading(address);"
    "CREATE TABLE supply (reading INTEGER NOT NULL REFERENCES reading(id),"
    "  position INTEGER NOT NULL, description BLOB NOT NULL, max_capacity INTEGER NOT NULL,"
    "  level INTEGER NOT NULL, PRIMARY KEY (reading, position)) WITHOUT ROWID;"
    "CREATE TABLE report (id INTEGER PRIMARY KEY, time TEXT NOT NULL, collection_time TEXT);"
    "INSERT INTO collection VALUES(1, '2026-11-01 12:00:00');"
    "INSERT INTO reading VALUES(1, 1, '127.0.0.1', '', 'KORVELT KP-1', 'prn-1', 900, 2, 3, 0,"
    "  'Online');"
    "PRAGMA user_version=1;";

// A file made with the first schema must be readable before and after an Append open migrates it,
// and page counters must be stored only for printers that report some.
TEST(HistoryDatabase, KeepsThePageCountersAndMigratesAnOlderFileForward) {
    TempDir dir;
    const std::string path = dir.File("QIVOR-history.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // sqlite3_exec runs the whole multi-statement script; the final user_version=1 marks the file
    // as the first schema.
    ASSERT_EQ(sqlite3_exec(db, kVersionOneFile, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // Opens a fresh reader on each call and gathers every reading from the given lower bound up to
    // "9999", which as text lies above any time in 2026.
    auto readAll = [&](const char* from) {
        HistoryDatabase reader;
        EXPECT_TRUE(reader.Open(path, HistoryAccess::Read)) << reader.Error();
        std::vector<HistoryReading> readings;
        EXPECT_TRUE(reader.ForEachReading(from, "9999", [&](const HistoryReading& r) {
            readings.push_back(r);
        })) << reader.Error();
        return readings;
    };
    // The older file is read as it is, without the counters it never had.
    std::vector<HistoryReading> old = readAll("2026");
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].Count, 900);
    // A reading stored before the counters existed has no page count values at all.
    EXPECT_EQ(old[0].PageCounts[kMonoImpressions], std::nullopt);

    auto list = MakeList(3);
    PageCounters& pages = list->PrinterTable[0].Pages;
    // Printer 0 reports total, mono and color counts with their Given flags, a unit and a serial;
    // only the counts marked as given are expected back.
    pages.Counts[kTotalImpressions] = 1500;
    pages.Counts[kMonoImpressions] = 1000;
    pages.Counts[kColorImpressions] = 500;
    pages.Given[kTotalImpressions] = pages.Given[kMonoImpressions] =
        pages.Given[kColorImpressions] = 1;
    pages.Unit = 7;
    CopyText(pages.Serial, "KVC7-000123");
    list->PrinterTable[1].Pages.Unit = 8; // a unit alone
    HistoryDatabase history;
    ASSERT_TRUE(history.Open(path, HistoryAccess::Append)) << history.Error();
    ASSERT_TRUE(history.AppendCollection(At(2026, 12, 1), *list, AllIndexes(*list)))
        << history.Error();
    // There are two rows: printer 0 with counts and printer 1 with only a unit. Printer 2, with no
    // counter given and unit 0, gets none.
    EXPECT_EQ(CountRows(path, "page_count"), 2);

    // The lower bound "2026-12" leaves out the old file's 2026-11-01 reading, so only the three
    // new readings remain, in slot order.
    const std::vector<HistoryReading> readings = readAll("2026-12");
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[0].PageCounts[kTotalImpressions], 1500);
    EXPECT_EQ(readings[0].PageCounts[kMonoImpressions], 1000);
    EXPECT_EQ(readings[0].PageCounts[kColorImpressions], 500);
    // Counts without a Given flag come back as no value, not as zero.
    EXPECT_EQ(readings[0].PageCounts[kTwoSidedImpressions], std::nullopt);
    EXPECT_EQ(readings[0].PageCounts[kSheets], std::nullopt);
    EXPECT_EQ(readings[0].CounterUnit, 7);
    EXPECT_EQ(readings[0].Serial, "KVC7-000123");
    EXPECT_EQ(readings[1].CounterUnit, 8);
    EXPECT_EQ(readings[1].PageCounts[kMonoImpressions], std::nullopt);
    // A reading without a page_count row reads back as unit 0 with an empty serial.
    EXPECT_EQ(readings[2].CounterUnit, 0);
    EXPECT_EQ(readings[2].Serial, "");
    // The reading from before the migration is still there.
    EXPECT_EQ(readAll("2026").size(), 4u);
}

// A history as the first schema wrote it: one collection of one printer with
// one supply.
void WriteVersion1History(const std::string& path) {
    // Creates a first-schema file in WAL mode with one collection, one reading and one supply row
    // at level 80 of 100. ASSERT works here because the function returns void.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* sql =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE collection (id INTEGER PRIMARY KEY, time TEXT NOT NULL);"
        "CREATE INDEX collection_time ON collection(time, id);"
        "CREATE TABLE reading (id INTEGER PRIMARY KEY,"
        "  collection INTEGER NOT NULL REFERENCES collection(id), address TEXT NOT NULL,"
        "  comment BLOB NOT NULL, model BLOB NOT NULL, sys_name BLOB NOT NULL, count INTEGER,"
        "  device_status INTEGER NOT NULL, printer_status INTEGER NOT NULL,"
        "  error_state INTEGER NOT NULL, status_text TEXT NOT NULL);"
        "CREATE INDEX reading_collection ON reading(collection);"
        "CREATE INDEX reading_address ON reading(address);"
        "CREATE TABLE supply (reading INTEGER NOT NULL REFERENCES reading(id),"
        "  position INTEGER NOT NULL, description BLOB NOT NULL, max_capacity INTEGER NOT NULL,"
        "  level INTEGER NOT NULL, PRIMARY KEY (reading, position)) WITHOUT ROWID;"
        "CREATE TABLE report (id INTEGER PRIMARY KEY, time TEXT NOT NULL, collection_time "
        "TEXT);"
        "INSERT INTO collection VALUES(1, '2026-11-01 09:00:00');"
        "INSERT INTO reading VALUES(1, 1, '127.0.0.9', x'', x'4b4f5256454c54', x'', 4000, 2, 3,"
        "  0, 'Online');"
        "INSERT INTO supply VALUES(1, 0, x'546f6e6572', 100, 80);"
        "PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(HistoryDatabase, AnOlderFileIsReadAsItIsAndMigratedForwardOnAppend) {
    TempDir dir;
    const std::string path = dir.File("QIVOR-history.db");
    WriteVersion1History(path);

    // Read only: the old file stays as it is and its readings are there.
    {
        HistoryDatabase reader;
        ASSERT_TRUE(reader.Open(path, HistoryAccess::Read)) << reader.Error();
        std::vector<HistoryReading> latest;
        ASSERT_TRUE(reader.ReadLatestReadings(latest)) << reader.Error();
        ASSERT_EQ(latest.size(), 1u);
        // Columns the first schema lacked read back as empty: no conditions, an empty SysLocation,
        // no collection summary (while ReadCollectionSummary still succeeds), supply class 0, no
        // alerts and no attention states.
        EXPECT_EQ(latest[0].Conditions, std::nullopt);
        EXPECT_EQ(latest[0].SysLocation, "");
        std::optional<CollectionSummary> summary;
        ASSERT_TRUE(reader.ReadCollectionSummary(latest[0].Collection, summary));
        EXPECT_FALSE(summary);
        ASSERT_EQ(latest[0].Supplies.size(), 1u);
        EXPECT_EQ(latest[0].Supplies[0].Level, 80);
        EXPECT_EQ(latest[0].Supplies[0].Class, 0);
        std::vector<HistoryReading> of;
        ASSERT_TRUE(reader.ReadLatestReadingsOf({"127.0.0.9"}, of)) << reader.Error();
        ASSERT_EQ(of.size(), 1u);
        EXPECT_EQ(of[0].Supplies[0].Level, 80);
        EXPECT_TRUE(of[0].Alerts.empty());
        std::vector<SupplyReading> course;
        ASSERT_TRUE(reader.ReadSupplyCourse("127.0.0.9", course)) << reader.Error();
        EXPECT_EQ(course.size(), 1u);
        std::vector<std::pair<std::string, AttentionState>> states;
        ASSERT_TRUE(reader.ReadAttention(states)) << reader.Error();
        EXPECT_TRUE(states.empty());
    }

    // Appending brings it to the current version and keeps the old readings.
    auto list = MakeList(1);
    PrinterRecord& record = list->PrinterTable[0];
    CopyText(record.IPAddress, "127.0.0.9");
    // The new reading fills columns the first schema lacked, so each can be checked after
    // migration: conditions, the supply's class, type and colorant, an alert, and a location in
    // CP932.
    record.Conditions = 0x4000;
    record.ConditionOctets = 1;
    record.Supplies[0].Class = 3;
    record.Supplies[0].Type = 3;
    CopyText(record.Supplies[0].Colorant, "black");
    record.AlertCount = 1;
    record.Alerts[0] = PrinterAlert{3, 13, 8, "Jam"};
    CopyText(record.SysLocation, Utf8ToCp932("２階 東"));
    HistoryDatabase history;
    ASSERT_TRUE(history.Open(path, HistoryAccess::Append)) << history.Error();
    // The optional summary is stored with this collection: 12.5 seconds of querying and the counts
    // 1, 2, 3 and 4, read back below field by field.
    const CollectionSummary ended{12.5, 1, 2, 3, 4};
    ASSERT_TRUE(history.AppendCollection(At(2026, 12, 1), *list, AllIndexes(*list), &ended))
        << history.Error();
    // There are no page_count rows, because MakeList leaves every counter not given and the unit
    // at 0.
    EXPECT_EQ(CountRows(path, "page_count"), 0);
    // Attention is stored per address: the names already sent and a missed count.
    ASSERT_TRUE(history.WriteAttention({{"127.0.0.9", AttentionState{{"noPaper"}, 1}}}));

    HistoryDatabase reader;
    ASSERT_TRUE(reader.Open(path, HistoryAccess::Read)) << reader.Error();
    std::vector<SupplyReading> course;
    ASSERT_TRUE(reader.ReadSupplyCourse("127.0.0.9", course)) << reader.Error();
    // There are three rows: the first-schema toner at 80, then this collection's toner and drum,
    // with the toner carrying the new class and colorant.
    ASSERT_EQ(course.size(), 3u);
    EXPECT_EQ(course[0].Time, "2026-11-01 09:00:00");
    EXPECT_EQ(course[0].Supply.Level, 80);
    EXPECT_EQ(course[1].Supply.Class, 3);
    EXPECT_STREQ(course[1].Supply.Colorant, "black");
    std::vector<HistoryReading> latest;
    ASSERT_TRUE(reader.ReadLatestReadings(latest)) << reader.Error();
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0].Conditions, 0x4000);
    EXPECT_EQ(latest[0].SysLocation, Utf8ToCp932("２階 東"));
    std::optional<CollectionSummary> summary;
    ASSERT_TRUE(reader.ReadCollectionSummary(latest[0].Collection, summary));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->QuerySeconds, 12.5);
    EXPECT_EQ(summary->Answered, 1);
    EXPECT_EQ(summary->Silent, 2);
    EXPECT_EQ(summary->Refused, 3);
    EXPECT_EQ(summary->Unsupported, 4);
    // The collection the older version stored has none.
    ASSERT_TRUE(reader.ReadCollectionSummary(latest[0].Collection - 1, summary));
    EXPECT_FALSE(summary);
    // One alert row, from record.Alerts[0].
    EXPECT_EQ(CountRows(path, "alert"), 1);
    std::vector<std::pair<std::string, AttentionState>> states;
    ASSERT_TRUE(reader.ReadAttention(states)) << reader.Error();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].second.Sent, std::vector<std::string>{"noPaper"});
    EXPECT_EQ(states[0].second.Missed, 1);
}

// The supplies of a reading come back as they were stored, at the edges of
// every field: full texts in Shift-JIS, the extremes of the numbers, the
// negative "unknown" values, no supplies at all and every row a printer has.
TEST(HistoryDatabase, SuppliesComeBackAsStoredAtTheEdgesOfTheirFields) {
    TempDir dir;
    const std::string path = dir.File("QIVOR-history.db");
    auto list = MakeList(3);
    PrinterRecord& full = list->PrinterTable[0];
    // Fills every supply slot a record has, kMaxSupplies of them, so one reading's supplies are as
    // large as they can get.
    full.SupplyCount = kMaxSupplies;
    // Each field walks this list with a different offset mod 10. Supply 0 gets MaxCapacity 0,
    // Level -3, Class 127, Type INT32_MAX and Unit 65535, and over ten supplies each field meets
    // every value.
    const int32_t kNumbers[] = {0, -1, -2, -3, 100, 127, 128, INT32_MAX, INT32_MIN, 65535};
    for (int i = 0; i < kMaxSupplies; ++i) {
        PrinterSupply& supply = full.Supplies[i];
        // Cleared first so no field left over from MakeList affects the comparison.
        supply = PrinterSupply{};
        // 127 bytes: "トナー" in Shift-JIS, then letters up to the field's capacity.
        std::string description = Utf8ToCp932("トナー");
        // resize pads the CP932 text with the letter 'A' + i % 26 up to one byte short of the
        // field, leaving room for the terminator.
        description.resize(sizeof supply.Description - 1, static_cast<char>('A' + i % 26));
        CopyText(supply.Description, description);
        CopyText(supply.Colorant, std::string(sizeof supply.Colorant - 1, 'c'));
        supply.MaxCapacity = kNumbers[i % 10];
        supply.Level = kNumbers[(i + 3) % 10];
        supply.Class = kNumbers[(i + 5) % 10];
        supply.Type = kNumbers[(i + 7) % 10];
        supply.Unit = kNumbers[(i + 9) % 10];
    }
    // Printer 1 has no supplies; printer 2 keeps MakeList's toner and drum.
    list->PrinterTable[1].SupplyCount = 0;
    {
        HistoryDatabase history;
        ASSERT_TRUE(history.Open(path, HistoryAccess::Append)) << history.Error();
        ASSERT_TRUE(history.AppendCollection(At(2026, 12, 1), *list, AllIndexes(*list)))
            << history.Error();
    }

    HistoryDatabase reader;
    ASSERT_TRUE(reader.Open(path, HistoryAccess::Read)) << reader.Error();
    std::vector<HistoryReading> latest;
    ASSERT_TRUE(reader.ReadLatestReadings(latest)) << reader.Error();
    ASSERT_EQ(latest.size(), 3u);
    ASSERT_EQ(latest[0].Supplies.size(), static_cast<size_t>(kMaxSupplies));
    for (int i = 0; i < kMaxSupplies; ++i) {
        const PrinterSupply& stored = full.Supplies[i];
        const PrinterSupply& read = latest[0].Supplies[i];
        EXPECT_STREQ(read.Description, stored.Description) << i;
        EXPECT_STREQ(read.Colorant, stored.Colorant) << i;
        EXPECT_EQ(read.MaxCapacity, stored.MaxCapacity) << i;
        EXPECT_EQ(read.Level, stored.Level) << i;
        EXPECT_EQ(read.Class, stored.Class) << i;
        EXPECT_EQ(read.Type, stored.Type) << i;
        EXPECT_EQ(read.Unit, stored.Unit) << i;
    }
    EXPECT_TRUE(latest[1].Supplies.empty());
    ASSERT_EQ(latest[2].Supplies.size(), 2u);
    EXPECT_STREQ(latest[2].Supplies[1].Description, "Drum");
    EXPECT_EQ(latest[2].Supplies[1].Level, -3);

    std::vector<SupplyReading> course;
    ASSERT_TRUE(reader.ReadSupplyCourse("127.0.0.1", course)) << reader.Error();
    // There is one course row per supply of the single collection, with positions in order; supply
    // 31 is checked for its position, time and level.
    ASSERT_EQ(course.size(), static_cast<size_t>(kMaxSupplies));
    EXPECT_EQ(course[31].Position, 31);
    EXPECT_EQ(course[31].Time, "2026-12-01 12:00:00");
    EXPECT_EQ(course[31].Supply.Level, full.Supplies[31].Level);
}

// When the stored supply blob is overwritten with malformed bytes, every reader of supplies must
// fail with a message instead of returning made-up supplies.
TEST(HistoryDatabase, DamagedSuppliesAreAnErrorNotAGuess) {
    TempDir dir;
    const std::string path = dir.File("QIVOR-history.db");
    auto list = MakeList(1);
    {
        HistoryDatabase history;
        ASSERT_TRUE(history.Open(path, HistoryAccess::Append)) << history.Error();
        ASSERT_TRUE(history.AppendCollection(At(2026, 12, 1), *list, AllIndexes(*list)))
            << history.Error();
    }
    // Cut short, a text longer than its field, a number that never ends.
    for (const char* damage : {"x'0b426c61636b'", "x'ff41'", "x'0141ffffffffff'"}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // There is no WHERE clause, so every supply_list row gets the damaged blob.
        const std::string sql = std::string("UPDATE supply_list SET supplies = ") + damage;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        // A new reader each round reads the blob that was just written.
        HistoryDatabase reader;
        ASSERT_TRUE(reader.Open(path, HistoryAccess::Read)) << reader.Error();
        std::vector<HistoryReading> latest;
        EXPECT_FALSE(reader.ReadLatestReadings(latest)) << damage;
        // Error() must contain this phrase, not merely report that the read failed.
        EXPECT_NE(reader.Error().find("壊れて"), std::string::npos) << reader.Error();
        std::vector<SupplyReading> course;
        // The supply course and the latest readings of some addresses decode the same blob and
        // must fail on it too.
        EXPECT_FALSE(reader.ReadSupplyCourse("127.0.0.1", course)) << damage;
        EXPECT_FALSE(reader.ReadLatestReadingsOf({"127.0.0.1"}, latest)) << damage;
    }
}

// Two forked processes each append fifteen collections of fifty printers to one file at the same
// time; both must finish, and no row may be lost.
TEST(HistoryDatabase, TwoProcessesAppendingAtOnceBothSucceed) {
    TempDir dir;
    const std::string path = dir.File("QIVOR-history.db");
    auto list = MakeList(50);
    const std::vector<int> indexes = AllIndexes(*list);
    constexpr int kCollections = 15;
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        // The child works on its own copy of the list, made before fork.
        if (child == 0) {
            // Each collection opens the file anew, as every run does.
            for (int i = 0; i < kCollections; ++i) {
                HistoryDatabase history;
                if (!history.Open(path, HistoryAccess::Append) ||
                    !history.AppendCollection(At(2026, 12, 1 + i), *list, indexes))
                    _exit(1);
            }
            _exit(0);
        }
    }
    // The parent waits for both children and expects a normal exit with status 0 from each.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // 2 * 15 = 30 collections and 30 * 50 = 1500 readings, with one supply_list row per reading.
    EXPECT_EQ(CountRows(path, "collection"), 2 * kCollections);
    EXPECT_EQ(CountRows(path, "reading"), 2 * kCollections * 50);
    EXPECT_EQ(CountRows(path, "supply_list"), 2 * kCollections * 50);
}

// The files of the folder, by name.
std::vector<std::string> FolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    // Lists every entry of the folder, including any side file SQLite keeps beside the database.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A disk that fills while the history is being created leaves no history files
// behind to fill it further; one that already held collections keeps them all.
TEST(HistoryDatabase, FullDiskAtCreationLeavesNothing) {
    // Three file size limits are tried, 0, 4096 and 64 KiB, each with 1023 printers in one
    // collection; the store must fail every time.
    for (const rlim_t room : {rlim_t{0}, rlim_t{4096}, rlim_t{64 * 1024}}) {
        SCOPED_TRACE(room);
        TempDir dir;
        const std::string path = dir.File("QIVOR-history.db");
        auto list = MakeList(1023);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A file may grow to room bytes: the write past it fails as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
            // setrlimit caps the size of every file the child writes. Ignoring SIGXFSZ makes a
            // write past the limit return an error instead of killing the child.
            const rlimit limit{room, room};
            setrlimit(RLIMIT_FSIZE, &limit);
            HistoryDatabase history;
            const bool stored = history.Open(path, HistoryAccess::Append) &&
                                history.AppendCollection(At(2026, 12, 1), *list, AllIndexes(*list));
            // The exit status is inverted: 0 means the store failed, which is what the parent
            // expects.
            _exit(stored ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stored on a full disk";
        // The folder must be empty: no database and none of its side files.
        EXPECT_EQ(FolderFiles(dir.path()), std::vector<std::string>{});
    }

    // In the second part, a history that already holds one collection meets a limit of 0 bytes and
    // must keep that collection.
    TempDir dir;
    const std::string path = dir.File("QIVOR-history.db");
    auto small = MakeList(2);
    {
        HistoryDatabase history;
        ASSERT_TRUE(history.Open(path, HistoryAccess::Append));
        ASSERT_TRUE(history.AppendCollection(At(2026, 11, 1), *small, AllIndexes(*small)));
    }
    auto list = MakeList(1023);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        HistoryDatabase history;
        const bool stored = history.Open(path, HistoryAccess::Append) &&
                            history.AppendCollection(At(2026, 12, 1), *list, AllIndexes(*list));
        _exit(stored ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Still one collection: the failed append left the earlier one in place and added none.
    EXPECT_EQ(CountRows(path, "collection"), 1);
}

// A history that cannot be used is said once, and the caller learns it.
TEST(HistoryRecorder, UnusableHistoryIsReportedOnce) {
    // Each case prepares a save folder that the history cannot use, together with the exact reason
    // the user must be shown.
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> prepare; // gives the save folder
        const char* reason;                                 // in the user's words
    };
    // The reasons for the missing folder and for the file used as a folder end with the system's
    // error text and errno: 2 (ENOENT) and 20 (ENOTDIR) on Linux.
    const Case cases[] = {
        {"damaged file",
         [](const TempDir& dir) {
             // 4096 bytes of plain text where the database file is expected.
             WriteFile(dir.File("QIVOR-history.db"), std::string(4096, 'x'));
             return dir.path();
         },
         "ファイルが壊れているか、収集履歴のファイルではありません。"},
        {"missing folder", [](const TempDir& dir) { return dir.File("gone"); },
         "ファイルを開けません (フォルダがないか、アクセスが許されていません)。\n"
         "No such file or directory\nError Code = 2"},
        {"folder is a file",
         [](const TempDir& dir) {
             // An empty regular file serves as the save folder, so the history path runs through
             // something that is not a directory.
             WriteFile(dir.File("plain"), "");
             return dir.File("plain");
         },
         "ファイルを調べられません。\nNot a directory\nError Code = 20"},
        {"newer schema",
         [](const TempDir& dir) {
             sqlite3* db = nullptr;
             sqlite3_open(dir.File("QIVOR-history.db").c_str(), &db);
             // A user_version above any this code writes marks the file as coming from a newer
             // schema.
             sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
             sqlite3_close(db);
             return dir.path();
         },
         "新しい版の QIVOR が書いた収集履歴です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto settings = std::make_unique<Settings>();
        // Settings are loaded from an ini in the temp dir that was never written; the save folder
        // is then set and DeriveWorkingValues runs after it.
        LoadSettingsFrom(*settings, dir.File("QIVOR.ini"));
        CopyText(settings->DefalutSavePath, c.prepare(dir));
        DeriveWorkingValues(*settings);
        FakeUserInterface ui;
        HistoryRecorder recorder(*settings, ui);
        auto list = MakeList(2);
        // RecordCollection must return false and show exactly one critical message.
        EXPECT_FALSE(recorder.RecordCollection(*list, AllIndexes(*list), At(2026, 12, 1)));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Critical);
        // rfind with position 0 can only match at the start, so this checks that the message
        // begins with the heading, the history path and the reason; any text after the reason is
        // allowed.
        EXPECT_EQ(ui.messages[0].text.rfind(std::string(kHistoryWriteError) + "\n" +
                                                HistoryPath(*settings) + "\n" + c.reason,
                                            0),
                  0u)
            << ui.messages[0].text;
    }
}

// After one good collection, the file and its folder are made read-only; the next append must fail
// with one message and add no collection.
TEST(HistoryRecorder, ReadOnlyFileIsReported) {
    TempDir dir;
    OpenToEveryone(dir.path());
    auto settings = std::make_unique<Settings>();
    LoadSettingsFrom(*settings, dir.File("QIVOR.ini"));
    DeriveWorkingValues(*settings);
    auto list = MakeList(1);
    {
        FakeUserInterface ui;
        HistoryRecorder recorder(*settings, ui);
        // The first collection runs as the current user and creates the file.
        ASSERT_TRUE(recorder.RecordCollection(*list, AllIndexes(*list), At(2026, 12, 1)));
    }
    // File 0444 and folder 0555; the second append runs inside AsUnprivilegedUser, because root
    // passes file permission checks.
    chmod(dir.File("QIVOR-history.db").c_str(), 0444);
    chmod(dir.path().c_str(), 0555);
    // The lambda returns an empty string on success and otherwise says what went wrong, so a
    // single comparison outside checks it.
    const std::string failure = AsUnprivilegedUser([&]() -> std::string {
        FakeUserInterface ui;
        HistoryRecorder recorder(*settings, ui);
        if (recorder.RecordCollection(*list, AllIndexes(*list), At(2026, 12, 2)))
            return "appended to a read-only history";
        if (ui.messages.size() != 1)
            return "said " + std::to_string(ui.messages.size()) + " times";
        if (ui.messages[0].text.find("書き込みが許されていません") == std::string::npos)
            return "said " + ui.messages[0].text;
        return "";
    });
    // Restores the folder's permissions before the checks, whether or not the lambda failed.
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(failure, "");
    // Still only the first collection.
    EXPECT_EQ(CountRows(dir.File("QIVOR-history.db"), "collection"), 1);
}

// Someone who may read the history but not write its folder (another user, a
// backup copy, read-only media) still reads it, also while a writer has it open.
TEST(HistoryDatabase, ReadsFromAFolderItCannotWrite) {
    // The test runs twice: once with the writer closed, and once with it still holding the file
    // open.
    for (bool writerOpen : {false, true}) {
        SCOPED_TRACE(writerOpen ? "a writer has it open" : "nobody has it open");
        TempDir top;
        OpenToEveryone(top.path());
        // A name SQLite would take apart in a URI.
        const std::string folder = top.File("copy ?%#");
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "/QIVOR-history.db";
        auto list = MakeList(2);
        HistoryDatabase writer;
        ASSERT_TRUE(writer.Open(path, HistoryAccess::Append)) << writer.Error();
        ASSERT_TRUE(writer.AppendCollection(At(2026, 12, 1), *list, AllIndexes(*list)));
        if (!writerOpen)
            writer.Open(top.File("elsewhere.db"), HistoryAccess::Read); // closes the history
        // Makes each history file read-only, including the WAL and shared-memory files when they
        // exist; for one that does not exist, chmod just fails.
        for (const char* suffix : {"", "-wal", "-shm"})
            chmod((path + suffix).c_str(), 0444);
        // The folder is made read-only too, so the reader cannot create anything beside the
        // database.
        chmod(folder.c_str(), 0555);
        const std::string failure = AsUnprivilegedUser([&]() -> std::string {
            HistoryDatabase reader;
            std::vector<HistoryReading> latest;
            // Success means opening for Read and getting the latest readings of both printers.
            if (!reader.Open(path, HistoryAccess::Read) || !reader.ReadLatestReadings(latest))
                return reader.Error();
            if (latest.size() != 2)
                return "read " + std::to_string(latest.size()) + " printers";
            return "";
        });
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(failure, "");
    }
}

// With History=no in the ini, recording reports success yet writes no file and shows no message.
TEST(HistoryRecorder, HistoryNoKeepsNothing) {
    TempDir dir;
    WriteFile(dir.File("QIVOR.ini"), "[AppParam]\nHistory=no\n");
    auto settings = std::make_unique<Settings>();
    LoadSettingsFrom(*settings, dir.File("QIVOR.ini"));
    DeriveWorkingValues(*settings);
    FakeUserInterface ui;
    HistoryRecorder recorder(*settings, ui);
    auto list = MakeList(1);
    EXPECT_TRUE(recorder.RecordCollection(*list, AllIndexes(*list), At(2026, 12, 1)));
    EXPECT_FALSE(std::ifstream(dir.File("QIVOR-history.db")).good());
    EXPECT_TRUE(ui.messages.empty());
}

// Two reports of the same second each get a usage file of their own.
TEST(ReportUsage, UsageFileNeverReplacesAFileOfTheSameName) {
    TempDir dir;
    auto settings = std::make_unique<Settings>();
    LoadSettingsFrom(*settings, dir.File("QIVOR.ini"));
    DeriveWorkingValues(*settings);
    auto list = MakeList(1);
    FakeUserInterface ui;
    HistoryRecorder recorder(*settings, ui);
    // A collection at 2026-12-01 12:00 is recorded first, so the usage report has a reading of
    // 127.0.0.1.
    ASSERT_TRUE(recorder.RecordCollection(*list, AllIndexes(*list), At(2026, 12, 1)));
    // A file already holds the plain name for that second.
    WriteFile(dir.File("QIVOR_usage_20261201120000.csv"), "someone else's");
    // The name is built from the time as YYYYMMDDhhmmss. Because the plain name is taken, this
    // report gets -2, and a second report in the same second gets -3.
    EXPECT_EQ(WriteReportUsage(*settings, At(2026, 12, 1), ui),
              dir.File("QIVOR_usage_20261201120000-2.csv"));
    EXPECT_EQ(WriteReportUsage(*settings, At(2026, 12, 1), ui),
              dir.File("QIVOR_usage_20261201120000-3.csv"));
    // The file that was already there keeps its content.
    EXPECT_EQ(ReadFile(dir.File("QIVOR_usage_20261201120000.csv")), "someone else's");
    EXPECT_NE(ReadFile(dir.File("QIVOR_usage_20261201120000-3.csv")).find("127.0.0.1,"),
              std::string::npos);
    EXPECT_TRUE(ui.messages.empty());
}

// HistoryPath joins the file name to the save folder if one is set, and otherwise to the ini
// file's folder.
TEST(HistoryPath, SaveFolderOrTheSettingsFolder) {
    auto settings = std::make_unique<Settings>();
    LoadSettingsFrom(*settings, "/srv/qivor/QIVOR.ini");
    EXPECT_EQ(HistoryPath(*settings), "/srv/qivor/QIVOR-history.db");
    CopyText(settings->DefalutSavePath, "/data/lists/");
    // The save folder's trailing slash is not doubled.
    EXPECT_EQ(HistoryPath(*settings), "/data/lists/QIVOR-history.db");
    // Loading the settings again clears the save folder set above, and an ini name without a
    // folder gives "./".
    LoadSettingsFrom(*settings, "QIVOR.ini");
    EXPECT_EQ(HistoryPath(*settings), "./QIVOR-history.db");
}

// CountNumber accepts only a plain run of digits.
TEST(HistoryCount, OnlyDigitsAreANumber) {
    EXPECT_EQ(CountNumber("123456"), 123456);
    EXPECT_EQ(CountNumber("0"), 0);
    // Empty text, words, an inner space and a minus sign are refused, and so is a nineteen-digit
    // run, so the accepted length stops short of it.
    for (const char* text :
         {"", "Not Support", "No Response", "12 34", "-5", "1234567890123456789"})
        EXPECT_EQ(CountNumber(text), std::nullopt) << text;
}

} // namespace
} // namespace qivor
