/*
 * Tests for usage summaries and supply status. A fixture appends collections of PrinterRecord
 * lists to a history database on disk, ComputeUsage reads a date period back into one UsageRow per
 * address, and FormatUsageCsv and FormatStatusCsv turn rows or readings into CRLF CSV. Other tests
 * cover calendar-day parsing and month periods, totals and the top printers, supply-level text,
 * status row order and warnings, and formula-like cells. Separate mono, colour and two-sided
 * counters are fed straight into a UsageTally as HistoryReading values.
 */
#include "qivor/history/usage_summary.h"

#include <memory>

#include <gtest/gtest.h>

#include "qivor/history/history_database.h"
#include "qivor/history/supply_status.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/text_encoding.h"
#include "tests/qivor/support/collection_day.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using testing::Day;
using testing::TempDir;

// Collections over three months, appended the way a run appends them.
class UsageTest : public ::testing::Test {
  protected:
    // Every test needs a database opened for appending; ASSERT in SetUp stops the test if it is
    // not.
    void SetUp() override {
        ASSERT_TRUE(history.Open(dir.File("QIVOR-history.db"), HistoryAccess::Append))
            << history.Error();
    }

    // One printer's record in a collection. Count is the text a query would store, such as a
    // number or "No Response".
    struct Printer {
        const char* address;
        const char* count; // as the query left it
        const char* model = "KORVELT KP-1";
        std::string comment = "";
        std::string sysName = ""; // empty: "prn-" + address
    };

    // Builds a fresh list with IDs counting from 1 and keeps the index AppendRecord returns for
    // each record. It then appends the collection at `when` with exactly those indexes.
    void Collect(const LocalTime& when, const std::vector<Printer>& printers) {
        auto list = std::make_unique<PrinterList>();
        ResetList(*list);
        std::vector<int> indexes;
        for (const Printer& p : printers) {
            PrinterRecord record{};
            record.ID = static_cast<int32_t>(indexes.size() + 1);
            CopyText(record.IPAddress, p.address);
            CopyText(record.Count, p.count);
            CopyText(record.Model, p.model);
            CopyText(record.Comment, p.comment);
            CopyText(record.SysName,
                     p.sysName.empty() ? std::string("prn-") + p.address : p.sysName);
            indexes.push_back(AppendRecord(*list, record));
        }
        ASSERT_TRUE(history.AppendCollection(when, *list, indexes)) << history.Error();
    }

    // A failed ComputeUsage is reported through EXPECT, and whatever rows it produced are still
    // returned.
    std::vector<UsageRow> Usage(const char* from, const char* to) {
        std::vector<UsageRow> rows;
        EXPECT_TRUE(ComputeUsage(history, UsagePeriod{from, to}, rows)) << history.Error();
        return rows;
    }

    TempDir dir;
    HistoryDatabase history;
};

// Period 2026-12-01..2026-12-31 includes both ends, so the 11-30 and 2027-01-01 collections (9999)
// are left out. For .2, the values are 150, 40, 90: the drop to 40 starts a new run, giving 50
// pages over 3 collections. For .10, the values are 5200, silent, 5900: 700 pages, and the silent
// collection is not counted.
TEST_F(UsageTest, PagesPerPrinterOverAPeriod) {
    // .10 and .2 sort by number, not as text.
    Collect(Day(2026, 11, 30), {{"127.0.0.10", "5000"}, {"127.0.0.2", "100"}});
    Collect(Day(2026, 12, 1), {{"127.0.0.10", "5200"}, {"127.0.0.2", "150"}});
    // The board of .2 was replaced: its counter starts again.
    Collect(Day(2026, 12, 10), {{"127.0.0.10", "No Response", "No Response"},
                                {"127.0.0.2", "40"},
                                {"127.0.0.3", "7000", "VOS LX-3", "new"}});
    Collect(Day(2026, 12, 31), {{"127.0.0.10", "5900", "KORVELT KP-1", "moved"},
                                {"127.0.0.2", "90"},
                                {"127.0.0.3", "7300", "VOS LX-3", "new"}});
    Collect(Day(2027, 1, 1), {{"127.0.0.10", "9999"}});

    const std::vector<UsageRow> rows = Usage("2026-12-01", "2026-12-31");
    ASSERT_EQ(rows.size(), 3u);
    struct Expected {
        const char* address;
        int64_t first, last, pages;
        int collections;
    };
    // Rows come in numeric address order: .2, .3, .10.
    const Expected expected[] = {
        {"127.0.0.2", 150, 90, 50, 3},
        {"127.0.0.3", 7000, 7300, 300, 2},
        {"127.0.0.10", 5200, 5900, 700, 2},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].address);
        EXPECT_EQ(rows[i].Address, expected[i].address);
        EXPECT_EQ(rows[i].FirstCount, expected[i].first);
        EXPECT_EQ(rows[i].LastCount, expected[i].last);
        EXPECT_EQ(rows[i].Pages, expected[i].pages);
        EXPECT_EQ(rows[i].Collections, expected[i].collections);
    }
    // The latest comment; the model of a collection that answered, not "No Response".
    EXPECT_EQ(rows[2].Comment, "moved");
    EXPECT_EQ(rows[2].Model, "KORVELT KP-1");

    // A printer that never answered in the period is listed with no counts.
    const std::vector<UsageRow> silent = Usage("2026-12-10", "2026-12-10");
    ASSERT_EQ(silent.size(), 3u);
    EXPECT_EQ(silent[2].Address, "127.0.0.10");
    EXPECT_EQ(silent[2].FirstCount, std::nullopt);
    EXPECT_EQ(silent[2].Model, "No Response");
    EXPECT_EQ(silent[2].Collections, 0);

    EXPECT_TRUE(Usage("2025-01-01", "2025-12-31").empty());
}

// The pages of one address over its collections, each collection a list of
// readings of that address (two when the list holds it twice).
TEST_F(UsageTest, PagesOfCounterHistories) {
    struct Reading {
        const char* count;
        const char* model = "KORVELT KP-1";
        const char* sysName = "prn-a";
    };
    struct History {
        const char* name;
        std::vector<std::vector<Reading>> collections;
        int64_t pages;
        int collections_counted;
    };
    // Worked cases: a wrap gives 4294967296-4294967000+200 = 496, plus 100, totalling 596. A drop
    // from 3000000000 is far from the 32-bit top, so it is no wrap and only 100→200 counts. After
    // the loan, the old printer's run begins again at 1010, giving 20. A reading with a different
    // model or system name is another device and adds nothing.
    const std::vector<History> histories = {
        {"steady", {{{"100"}}, {{"150"}}, {{"400"}}}, 300, 3},
        {"loan machine with another model takes over the address",
         {{{"1000"}}, {{"50000", "VOS LX-9"}}, {{"50100", "VOS LX-9"}}},
         100,
         3},
        {"another printer of the same model (system name differs)",
         {{{"1000"}}, {{"60000", "KORVELT KP-1", "prn-b"}}, {{"60010", "KORVELT KP-1", "prn-b"}}},
         10,
         3},
        {"the old printer comes back after the loan",
         {{{"1000"}}, {{"50000", "VOS LX-9"}}, {{"1010"}}, {{"1030"}}},
         20,
         4},
        {"Counter32 wraps", {{{"4294967000"}}, {{"200"}}, {{"300"}}}, 596, 3},
        {"a single low reading between two higher", {{{"1000"}}, {{"5"}}, {{"1010"}}}, 10, 3},
        {"a single zero between two higher", {{{"1000"}}, {{"0"}}, {{"1000"}}, {{"1004"}}}, 4, 4},
        {"a drop that stays low is a new board", {{{"1000"}}, {{"40"}}, {{"90"}}}, 50, 3},
        {"a new board whose counter drops again", {{{"1000"}}, {{"40"}}, {{"30"}}, {{"35"}}}, 5, 4},
        {"a drop from far below the top is no wrap",
         {{{"3000000000"}}, {{"100"}}, {{"200"}}},
         100,
         3},
        {"counters wider than 32 bits just grow", {{{"4294967000"}}, {{"4294968000"}}}, 1000, 2},
        {"the same address twice in one list",
         {{{"1000"}, {"1000"}}, {{"1100"}, {"1101"}}, {{"1200"}, {"1200"}}},
         200,
         3},
        {"no answer, then an answer in the same list",
         {{{"No Response", "No Response", ""}, {"1000"}}, {{"1100"}}},
         100,
         2},
    };
    int n = 0;
    std::vector<std::string> addresses;
    for (size_t h = 0; h < histories.size(); ++h) {
        addresses.push_back("127.0.1." + std::to_string(h + 1));
        for (size_t c = 0; c < histories[h].collections.size(); ++c) {
            std::vector<Printer> printers;
            for (const Reading& r : histories[h].collections[c])
                printers.push_back({addresses[h].c_str(), r.count, r.model, "", r.sysName});
            // Day is n/20 and hour is n%20, so every collection gets a distinct time.
            LocalTime when = Day(2026, 10, 1 + n / 20);
            when.hour = n++ % 20;
            Collect(when, printers);
        }
    }
    const std::vector<UsageRow> rows = Usage("2026-10-01", "2026-10-31");
    ASSERT_EQ(rows.size(), histories.size());
    for (size_t h = 0; h < histories.size(); ++h) {
        SCOPED_TRACE(histories[h].name);
        EXPECT_EQ(rows[h].Address, addresses[h]);
        EXPECT_EQ(rows[h].Pages, histories[h].pages);
        EXPECT_EQ(rows[h].Collections, histories[h].collections_counted);
    }
}

// Text columns are quoted with inner quotes doubled, and the CP932 comment bytes are written
// unchanged. "Not Support" leaves the counts empty, with 0 pages and 0 collections. The mono,
// colour and two-sided cells stay empty because those counters were never given.
TEST_F(UsageTest, CsvBytes) {
    Collect(Day(2026, 12, 1), {{"127.0.0.1", "100", "KORVELT \"A\"", Utf8ToCp932("本社")},
                               {"127.0.0.2", "Not Support"}});
    Collect(Day(2026, 12, 2), {{"127.0.0.1", "130", "KORVELT \"A\"", Utf8ToCp932("本社")}});
    EXPECT_EQ(
        FormatUsageCsv(Usage("2026-12-01", "2026-12-31")),
        "IP Address,Comment,Printer Model,System Name,First Count,Last Count,Pages,Mono Pages,"
        "Color Pages,Two-Sided Pages,Collections\r\n"
        "127.0.0.1,\"\x96\x7b\x8e\xd0\",\"KORVELT \"\"A\"\"\",\"prn-127.0.0.1\",100,130,30,,,,2\r\n"
        "127.0.0.2,\"\",\"KORVELT KP-1\",\"prn-127.0.0.2\",,,0,,,,0\r\n");
    // With no rows, the output is only the header line.
    EXPECT_EQ(FormatUsageCsv({}), std::string(kUsageHeader) + "\r\n");
}

TEST(UsageDays, OnlyDaysOfTheCalendar) {
    EXPECT_EQ(DayText(*ParseDay("2024-02-29")), "2024-02-29");
    // Days must be zero-padded YYYY-MM-DD, exist in the calendar and have a year above 0000. Any
    // trailing text is rejected.
    for (const char* text : {"2023-02-29", "2026-13-01", "2026-00-10", "2026-04-31", "2026-4-01",
                             "2026/04/01", "20260401", "2026-04-01x", "", "0000-01-01"})
        EXPECT_FALSE(ParseDay(text)) << text;
    // A month period runs from the 1st to its last day, including 29 February in a leap year. The
    // previous month of January is December of the year before.
    const UsagePeriod february = CurrentMonth(Day(2028, 2, 14));
    EXPECT_EQ(february.From, "2028-02-01");
    EXPECT_EQ(february.To, "2028-02-29");
    const UsagePeriod lastYear = PreviousMonth(Day(2027, 1, 31));
    EXPECT_EQ(lastYear.From, "2026-12-01");
    EXPECT_EQ(lastYear.To, "2026-12-31");
    EXPECT_EQ(PreviousMonth(Day(2028, 3, 31)).To, "2028-02-29");
}

// Printers counts rows even at 0 pages, giving 4. Colour is 20+5, and mono is only row 3's 45.
// Two-sided stays empty because no row gave it.
TEST(UsageSummary, TotalsAndThePrintersThatPrintedMost) {
    std::vector<UsageRow> rows(4);
    const char* addresses[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};
    const int64_t pages[] = {50, 0, 120, 50};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].Address = addresses[i];
        rows[i].Pages = pages[i];
    }
    rows[2].ColorPages = 20;
    rows[3].ColorPages = 5;
    rows[3].MonoPages = 45;
    const UsageTotals totals = SumUsage(rows);
    EXPECT_EQ(totals.Printers, 4);
    EXPECT_EQ(totals.Pages, 220);
    EXPECT_EQ(totals.ColorPages, 25);
    EXPECT_EQ(totals.MonoPages, 45);
    EXPECT_FALSE(totals.TwoSidedPages);                                  // no printer gave it
    // MostPages returns indexes by pages, most first, and leaves out rows with 0 pages. The tied
    // 50s keep list order, index 0 before 3, and the second argument caps the count.
    EXPECT_EQ(MostPages(rows, 10), (std::vector<std::size_t>{2, 0, 3})); // none without pages
    EXPECT_EQ(MostPages(rows, 2), (std::vector<std::size_t>{2, 0}));
}

PrinterSupply Supply(const char* description, int32_t max, int32_t level) {
    PrinterSupply supply{};
    CopyText(supply.Description, description);
    supply.MaxCapacity = max;
    supply.Level = level;
    return supply;
}

TEST(SupplyStatus, LevelsInWordsAndPercentages) {
    struct Case {
        int32_t max, level;
        const char* text;
    };
    // Percentages round down, so 2/3 gives 66%, and a level above capacity gives 100%. Levels -3,
    // -2 and -1 are words, and other negatives such as -9 read "unknown". With an unknown capacity
    // (-2) or a capacity of 0, the bare level is printed. The last case tests values at the top of
    // int32.
    const Case cases[] = {
        {100, 5, "5%"},
        {2000, 0, "0%"},
        {3, 2, "66%"},
        {100, 150, "100%"},
        {100, -3, "some remaining"},
        {100, -2, "unknown"},
        {100, -1, "other"},
        {-2, 40, "40"},
        {-1, -3, "some remaining"},
        {0, 0, "0"},
        {100, -9, "unknown"},
        {2147483647, 2147483646, "99%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SupplyLevelText(Supply("x", c.max, c.level)), c.text) << c.max << " " << c.level;
}

TEST(SupplyStatus, LowestFirstAndMarked) {
    HistoryReading colour;
    colour.Address = "127.0.0.3";
    colour.Model = "KORVELT C-3";
    colour.StatusText = "Online";
    colour.Time = "2026-12-01 09:00:00";
    // Black at 10% with a threshold of 10 is marked LOW, so the threshold is inclusive.
    colour.Supplies = {Supply("Cyan", 100, 60), Supply("Black", 100, 10), Supply("Drum", -2, -3)};
    colour.Supplies[0].Type = 3;
    CopyText(colour.Supplies[0].Colorant, "cyan");
    HistoryReading mono = colour;
    mono.Address = "127.0.0.2";
    mono.Comment = "2F";
    mono.StatusText = "NoToner";
    // The condition words in the expected rows come from this mask.
    mono.Conditions = 0x1480; // noToner jammed inputTrayMissing
    mono.Supplies = {Supply("Toner", 200, 8), Supply("Waste", 100, -2), Supply("Box", 100, 5),
                     Supply("Empty", 100, 0), Supply("Bin", 100, 50)};
    mono.Supplies[1].Type = 4;
    // Waste-toner type 4 is written as a receptacle. For a receptacle, 5% left is FULL rather than
    // LOW. Bin (Class 4) is also a receptacle, but at 50% it gets no warning.
    mono.Supplies[2].Type = 4; // a waste toner box with 5 % of its space left
    mono.Supplies[4].Class = 4;
    HistoryReading bare = colour;
    bare.Address = "127.0.0.1";
    bare.Supplies.clear();
    // Days left are indexed by reading, then supply: 12 for colour's Cyan and 3 for mono's Toner.
    const DaysLeftTable days = {{12, std::nullopt, std::nullopt}, {3}, {}};
    const std::string header = "IP Address,Comment,Printer Model,Status,Conditions,Collected,"
                               "Supply,Class,Type,Colorant,Level,Warning,Days Left\r\n";
    // Rows are sorted by level across all printers, lowest first. Word levels follow the
    // percentages, and a reading with no supplies comes last as one row of empty supply cells.
    // mono and bare were copied from colour, so they keep the model "KORVELT C-3".
    EXPECT_EQ(FormatStatusCsv({colour, mono, bare}, 10, days),
              header + "127.0.0.2,\"2F\",\"KORVELT C-3\",NoToner,noToner jammed inputTrayMissing,"
                       "2026-12-01 09:00:00,\"Empty\",consumed,,\"\",0%,EMPTY,\r\n"
                       "127.0.0.2,\"2F\",\"KORVELT C-3\",NoToner,noToner jammed inputTrayMissing,"
                       "2026-12-01 09:00:00,\"Toner\",consumed,,\"\",4%,LOW,3\r\n"
                       "127.0.0.2,\"2F\",\"KORVELT C-3\",NoToner,noToner jammed inputTrayMissing,"
                       "2026-12-01 09:00:00,\"Box\",receptacle,wasteToner,\"\",5%,FULL,\r\n"
                       "127.0.0.3,\"\",\"KORVELT C-3\",Online,,2026-12-01 09:00:00,\"Black\","
                       "consumed,,\"\",10%,LOW,\r\n"
                       "127.0.0.2,\"2F\",\"KORVELT C-3\",NoToner,noToner jammed inputTrayMissing,"
                       "2026-12-01 09:00:00,\"Bin\",receptacle,,\"\",50%,,\r\n"
                       "127.0.0.3,\"\",\"KORVELT C-3\",Online,,2026-12-01 09:00:00,\"Cyan\","
                       "consumed,toner,\"cyan\",60%,,12\r\n"
                       "127.0.0.3,\"\",\"KORVELT C-3\",Online,,2026-12-01 09:00:00,\"Drum\","
                       "consumed,,\"\",some remaining,,\r\n"
                       "127.0.0.2,\"2F\",\"KORVELT C-3\",NoToner,noToner jammed inputTrayMissing,"
                       "2026-12-01 09:00:00,\"Waste\",receptacle,wasteToner,\"\",unknown,,\r\n"
                       "127.0.0.1,\"\",\"KORVELT C-3\",Online,,2026-12-01 09:00:00,,,,,,,\r\n");
    // On a terminal the conditions are Japanese words (CP932 like the rest).
    const std::string japanese = FormatStatusCsv({mono}, 10, {}, true);
    EXPECT_NE(japanese.find(",NoToner," + Utf8ToCp932("トナー切れ 紙づまり 給紙トレイなし") + ","),
              std::string::npos);
}

// Sorted as text, .10 would come before .2 and .9.
TEST(SupplyStatus, AddressesInNumericOrder) {
    std::vector<HistoryReading> readings(3);
    const char* addresses[] = {"127.1.0.10", "127.1.0.2", "127.1.0.9"};
    for (int i = 0; i < 3; ++i) {
        readings[i].Address = addresses[i];
        readings[i].Supplies = {Supply("Toner", 100, 50)};
    }
    const std::string csv = FormatStatusCsv(readings, 10);
    const size_t two = csv.find("127.1.0.2,");
    const size_t nine = csv.find("127.1.0.9,");
    const size_t ten = csv.find("127.1.0.10,");
    EXPECT_LT(two, nine) << csv;
    EXPECT_LT(nine, ten) << csv;
}

// Texts from printers and lists open in spreadsheets: one that begins like a
// formula is kept as text there, by a leading apostrophe inside its quotes.
TEST_F(UsageTest, FormulaLikeCellsStayText) {
    // The fields in order are address, count, model, comment and system name. A cell that starts
    // with =, +, - or @ gets an apostrophe inside its quotes, and "a=b" does not. One collection
    // gives first and last counts equal and 0 pages.
    Collect(Day(2026, 12, 1), {{"127.0.0.1", "100", "+KORVELT", "=HYPERLINK(\"x\")", "@SUM(A1)"},
                               {"127.0.0.2", "5", "-1", "a=b"}});
    EXPECT_EQ(
        FormatUsageCsv(Usage("2026-12-01", "2026-12-31")),
        std::string(kUsageHeader) +
            "\r\n"
            "127.0.0.1,\"'=HYPERLINK(\"\"x\"\")\",\"'+KORVELT\",\"'@SUM(A1)\",100,100,0,,,,1\r\n"
            "127.0.0.2,\"a=b\",\"'-1\",\"prn-127.0.0.2\",5,5,0,,,,1\r\n");

    HistoryReading reading;
    reading.Address = "-127.0.0.3";
    reading.Comment = "@home";
    reading.Model = "=1+1";
    reading.StatusText = "Online";
    reading.Time = "2026-12-01 09:00:00";
    reading.Supplies = {Supply("+Toner", 100, 50)};
    CopyText(reading.Supplies[0].Colorant, "=cyan");
    // An address that begins with "-" is quoted and marked, although addresses are otherwise
    // written unquoted.
    EXPECT_EQ(FormatStatusCsv({reading}, 10),
              std::string(kStatusHeader) +
                  "\r\n"
                  "\"'-127.0.0.3\",\"'@home\",\"'=1+1\",Online,,2026-12-01 09:00:00,\"'+Toner\","
                  "consumed,,\"'=cyan\",50%,,\r\n");
}

// The monochrome, colour and two-sided pages, each from its own counter, and
// the serial number that tells a replaced device.
TEST(UsageTally, PagesByColourAndSides) {
    using Count = std::optional<int64_t>;
    struct Reading {
        Count count, mono, colour, twoSided;
        const char* serial = "S1";
    };
    struct History {
        const char* name;
        std::vector<Reading> readings;
        int64_t pages;
        Count mono, colour, twoSided;
    };
    const Count none;
    // A counter given in only one reading gives 0, not empty. A colour drop that stays low starts
    // a new run (10→30, 20), while a single low reading is skipped (400→420). A new serial with
    // higher counts counts only from its own first reading, and an empty serial is not compared.
    // Without the life count, Pages is 0 while the other counters still add up.
    const std::vector<History> histories = {
        {"all counters move", {{1000, 600, 400, 100}, {1500, 900, 600, 300}}, 500, 300, 200, 200},
        {"never given: empty",
         {{1000, none, none, none}, {1200, none, none, none}},
         200,
         none,
         none,
         none},
        {"given once: no pages yet",
         {{1000, 600, none, none}, {1200, none, none, none}},
         200,
         0,
         none,
         none},
        {"a colour counter that goes back and stays back starts a new run",
         {{1000, 600, 400, 0}, {1100, 650, 10, 0}, {1200, 700, 30, 0}},
         200,
         100,
         20,
         0},
        {"a single low colour reading is passed over",
         {{1000, 600, 400, 0}, {1100, 650, 5, 0}, {1200, 700, 420, 0}},
         200,
         100,
         20,
         0},
        {"a new serial with higher counts is another device",
         {{1000, 600, 400, 50, "S1"}, {5000, 3000, 2000, 900, "S2"}, {5100, 3060, 2040, 910, "S2"}},
         100,
         60,
         40,
         10},
        {"a serial not read is not compared",
         {{1000, 600, 400, 50, "S1"}, {1100, 660, 440, 60, ""}, {1200, 720, 480, 70, "S1"}},
         200,
         120,
         80,
         20},
        {"the counters without the life count",
         {{none, 600, 400, 50}, {none, 660, 440, 60}},
         0,
         60,
         40,
         10},
    };
    UsageTally tally;
    int64_t collection = 0;
    for (std::size_t h = 0; h < histories.size(); ++h) {
        for (const Reading& r : histories[h].readings) {
            HistoryReading reading;
            // Each reading gets its own collection number, and each history its own address.
            reading.Collection = ++collection;
            reading.Address = "127.0.2." + std::to_string(h + 1);
            reading.Model = "KORVELT C-7000";
            reading.Count = r.count;
            reading.PageCounts[kMonoImpressions] = r.mono;
            reading.PageCounts[kColorImpressions] = r.colour;
            reading.PageCounts[kTwoSidedImpressions] = r.twoSided;
            reading.Serial = r.serial;
            tally.Add(reading);
        }
    }
    const std::vector<UsageRow> rows = tally.Rows();
    ASSERT_EQ(rows.size(), histories.size());
    for (std::size_t h = 0; h < histories.size(); ++h) {
        SCOPED_TRACE(histories[h].name);
        EXPECT_EQ(rows[h].Pages, histories[h].pages);
        EXPECT_EQ(rows[h].MonoPages, histories[h].mono);
        EXPECT_EQ(rows[h].ColorPages, histories[h].colour);
        EXPECT_EQ(rows[h].TwoSidedPages, histories[h].twoSided);
    }
    // Clearing TwoSidedPages leaves that cell empty. The system name is "" because the readings
    // gave none.
    UsageRow row = rows[0];
    row.TwoSidedPages.reset();
    EXPECT_EQ(FormatUsageCsv({row}),
              std::string(kUsageHeader) +
                  "\r\n127.0.2.1,\"\",\"KORVELT C-7000\",\"\",1000,1500,500,300,200,,2\r\n");
}

} // namespace
} // namespace qivor
