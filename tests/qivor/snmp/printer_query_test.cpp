/*
 * QueryPrinter is driven against FakeSnmpClient, which answers per agent address and OID as each
 * test sets it up and records every request. This lets the tests check which objects are asked, in
 * what order and with what session values. Records are first filled with stale text and status
 * values, so each test shows which fields a query rewrites, clears or keeps. A PrinterQueryContext
 * ties together the client, the QueryRun counter and the model filter slots; tests that need a
 * fresh fake per case point m_context.Client at it before each query. The last tests cover
 * CopyShiftJisCut and how MakePrinterQueryContext carries settings into a context.
 */
#include "qivor/snmp/printer_query.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qivor/model/printer_table.h"
#include "qivor/settings/settings.h"
#include "tests/qivor/support/fake_snmp_client.h"

namespace qivor {
namespace {

// Dotted OIDs in the order QueryPrinter asks them. kCountColumn is asked only after an unusable
// first count.
const char* const kModel = ".1.3.6.1.2.1.25.3.2.1.3.1";
const char* const kCount = ".1.3.6.1.2.1.43.10.2.1.4.1.1";
// The count object without its last index, kept by the fake as a key separate from kCount.
const char* const kCountColumn = ".1.3.6.1.2.1.43.10.2.1.4.1";
const char* const kContact = ".1.3.6.1.2.1.1.4.0";
const char* const kName = ".1.3.6.1.2.1.1.5.0";
const char* const kLocation = ".1.3.6.1.2.1.1.6.0";
const char* const kDescr = ".1.3.6.1.2.1.1.1.0";
const char* const kDeviceStatus = ".1.3.6.1.2.1.25.3.2.1.5.1";
const char* const kPrinterStatus = ".1.3.6.1.2.1.25.3.5.1.1.1";
// An octet string, of which only the first octet becomes ErrorState.
const char* const kErrorState = ".1.3.6.1.2.1.25.3.5.1.2.1";
const char* const kAlert = ".1.3.6.1.2.1.43.18.1.1.8.1";

// The fake's default contact and name texts are built from this address, as the expected values
// show.
const char* const kAgent = "192.168.1.10";

class PrinterQueryTest : public ::testing::Test {
  protected:
    // The filter slots start empty, so until a test writes one, only names served without user
    // entries pass.
    void SetUp() override {
        m_record = std::make_unique<PrinterRecord>();
        MakeRecord(*m_record, 7, kAgent, "public");
        m_context.Client = &m_client;
        m_context.Run = &m_run;
        m_context.ModelFilter = m_userFilter;
        m_context.ModelFilterSlots = 64;
    }

    // A record whose result fields hold leftovers of an earlier query.
    static void MakeRecord(PrinterRecord& record, int id, const char* address,
                           const char* community) {
        // Zeroing first leaves Tentative and every field not set below at 0.
        std::memset(&record, 0, sizeof record);
        record.ID = id;
        // WorkID starts at 99 so the tests can see the query replace it with the record's ID.
        record.WorkID = 99;
        std::strcpy(record.IPAddress, address);
        std::strcpy(record.Community, community);
        // Every result field gets a stale value, so a field the query leaves alone would still
        // read "old" or 5.
        for (char* field : {record.Model, record.Count, record.SysContact, record.SysName,
                            record.SysLocation, record.SysDescr})
            std::strcpy(field, "old");
        std::strcpy(record.AlertText, "old");
        record.DeviceStatus = 5;
        record.PrinterStatus = 5;
        record.ErrorState = 5;
    }

    void Query() { QueryPrinter(*m_record, m_context); }

    // The OID of every request the fake saw, in the order sent.
    std::vector<std::string> AskedOids() const {
        std::vector<std::string> oids;
        for (const auto& request : m_client.Requests())
            oids.push_back(request.Oid);
        return oids;
    }

    FakeSnmpClient m_client;
    QueryRun m_run;
    PrinterQueryContext m_context;
    // 64 slots of 64 characters, matching the ModelFilterSlots that SetUp gives.
    char m_userFilter[64][64] = {};
    std::unique_ptr<PrinterRecord> m_record;
};

TEST_F(PrinterQueryTest, AnAnsweringPrinterFillsEveryFieldAskingTheObjectsInOrder) {
    m_client.AddPrinter(kAgent, "KORVELT LX-2000");
    // Timeout, retries and port must reach every request unchanged, with 3 seconds arriving as
    // 3000 ms.
    m_context.Session = {std::chrono::seconds(3), 1, 1161};
    Query();

    EXPECT_STREQ(m_record->Model, "KORVELT LX-2000");
    EXPECT_STREQ(m_record->Count, "12345");
    EXPECT_STREQ(m_record->SysContact, "admin@192.168.1.10");
    EXPECT_STREQ(m_record->SysName, "printer-192.168.1.10");
    EXPECT_STREQ(m_record->SysLocation, "2F");
    EXPECT_STREQ(m_record->SysDescr, "KORVELT LX-2000 network printer");
    EXPECT_EQ(m_record->DeviceStatus, 2);
    EXPECT_EQ(m_record->PrinterStatus, 3);
    EXPECT_EQ(m_record->ErrorState, 0);
    EXPECT_STREQ(m_record->AlertText, "Ready");
    // WorkID now equals the ID, replacing the stale 99.
    EXPECT_EQ(m_record->WorkID, 7);
    EXPECT_EQ(m_record->ID, 7);
    EXPECT_EQ(m_run.DoneCount.load(), 1);

    // Exactly ten requests: the count column is not asked because the first count, 12345, is
    // usable.
    const std::vector<std::string> expected = {kModel,      kCount, kContact,      kName,
                                               kLocation,   kDescr, kDeviceStatus, kPrinterStatus,
                                               kErrorState, kAlert};
    EXPECT_EQ(AskedOids(), expected);
    for (const auto& request : m_client.Requests()) {
        EXPECT_EQ(request.Community, "public");
        EXPECT_EQ(request.Timeout.count(), 3000);
        EXPECT_EQ(request.Retries, 1);
        EXPECT_EQ(request.Port, 1161);
    }
}

TEST_F(PrinterQueryTest, ARecordWithoutAddressCommunityOrIdIsClearedAndCountedWithoutAsking) {
    m_client.AddPrinter(kAgent, "Printer A");
    struct Case {
        int id;
        const char* address;
        const char* community;
    };
    // Each case lacks one of community, address or a nonzero ID.
    const Case cases[] = {{7, kAgent, ""}, {7, "", "public"}, {0, kAgent, "public"}};
    int done = 0;
    for (const Case& c : cases) {
        MakeRecord(*m_record, c.id, c.address, c.community);
        Query();
        // Skipped records still count as done.
        EXPECT_EQ(m_run.DoneCount.load(), ++done);
        EXPECT_STREQ(m_record->Model, "");
        EXPECT_STREQ(m_record->Count, "");
        EXPECT_STREQ(m_record->SysDescr, "");
        EXPECT_STREQ(m_record->AlertText, "");
        EXPECT_EQ(m_record->DeviceStatus, 0);
        EXPECT_EQ(m_record->PrinterStatus, 0);
        EXPECT_EQ(m_record->ErrorState, 0);
        // WorkID takes the ID even when that ID is 0.
        EXPECT_EQ(m_record->WorkID, c.id);
    }
    // Not one request reaches the fake across all three cases.
    EXPECT_EQ(m_client.TotalCount(), 0);
}

TEST_F(PrinterQueryTest, TheModelFilterAcceptsOnlyModelsThatBeginWithAServedName) {
    // A user entry set beside the names served without one.
    std::strcpy(m_userFilter[0], "ACME");
    struct Case {
        const char* model;
        bool filterOn;
        bool served;
    };
    // Matching is a case-sensitive prefix test. The lower-case names fail on case, "ACM" is
    // shorter than the entry, and "Laser Printer 3000" holds a served name but does not begin with
    // it. An empty model never matches, and with the filter off any model is served.
    const Case cases[] = {
        {"Printer 3000", true, true},
        {"KORVELT LX", true, true},
        {"VOS-9", true, true},
        {"ZELPRA 40", true, true},
        {"LUMIKAD c2", true, true},
        {"ACME laser", true, true},
        {"Laser Printer 3000", true, false},
        {"printer 3000", true, false},
        {"korvelt", true, false},
        {"ACM", true, false},
        {"", true, false},
        {"Laser Printer 3000", false, true},
    };
    for (const Case& c : cases) {
        FakeSnmpClient client;
        client.AddPrinter(kAgent, c.model);
        m_context.Client = &client;
        m_context.FilterEnabled = c.filterOn;
        MakeRecord(*m_record, 7, kAgent, "public");
        Query();
        if (c.served) {
            EXPECT_STREQ(m_record->Model, c.model);
            EXPECT_STREQ(m_record->AlertText, "Ready") << c.model;
            // A served model gets all ten objects asked.
            EXPECT_EQ(client.TotalCount(), 10) << c.model;
        } else {
            // An unserved model stops the query after the model request, and the other fields are
            // cleared rather than left stale.
            EXPECT_STREQ(m_record->Model, "Not Support") << c.model;
            EXPECT_STREQ(m_record->Count, "") << c.model;
            EXPECT_EQ(client.TotalCount(), 1) << c.model;
        }
        // Outside a range scan, an unserved record keeps its ID.
        EXPECT_EQ(m_record->ID, 7);
    }
}

TEST_F(PrinterQueryTest, WithTheFilterOffAMissingModelObjectStillLetsTheQueryGoOn) {
    m_client.AddPrinter(kAgent, "x");
    // An errorStatus reply is set for the model only; every other object still answers.
    m_client.SetOutcome(kAgent, kModel, SnmpOutcome::ErrorStatus);
    m_context.FilterEnabled = false;
    Query();
    // The model shows "Not Support", yet the query goes on to the last object, the alert.
    EXPECT_STREQ(m_record->Model, "Not Support");
    EXPECT_STREQ(m_record->AlertText, "Ready");
}

TEST_F(PrinterQueryTest, APageCountOfZeroOrNothingAsksTheCountColumn) {
    struct Case {
        const char* first;  // text of the first count object, nullptr: noSuchName
        const char* second; // text of the count column, nullptr: noSuchName
        const char* count;
        int asked; // requests in all
    };
    // For example, a first count of "0" with a column of 4711 asks the column once, 11 requests in
    // all, and shows 4711. An empty first count is treated like 0. A column reading 0 or empty
    // leaves the count empty, and a column the fake holds no text for shows "Not Support". A
    // nonzero first count, or a noSuchName on it, skips the column at 10 requests.
    const Case cases[] = {
        {"0", "4711", "4711", 11},
        {"0", nullptr, "Not Support", 11},
        {"", "4711", "4711", 11},
        {"0", "0", "", 11},
        {"0", "", "", 11},
        {"815", "4711", "815", 10},
        {nullptr, "4711", "Not Support", 10},
    };
    for (const Case& c : cases) {
        FakeSnmpClient client;
        client.AddPrinter(kAgent, "Printer");
        if (c.first)
            client.SetText(kAgent, kCount, c.first);
        else
            client.SetOutcome(kAgent, kCount, SnmpOutcome::ErrorStatus);
        if (c.second)
            client.SetText(kAgent, kCountColumn, c.second);
        m_context.Client = &client;
        MakeRecord(*m_record, 7, kAgent, "public");
        Query();
        EXPECT_STREQ(m_record->Count, c.count) << c.first << "/" << c.second;
        EXPECT_EQ(client.TotalCount(), c.asked) << c.first << "/" << c.second;
        // The column is asked once when the total is 11 and never when it is 10.
        EXPECT_EQ(client.CountFor(kAgent, kCountColumn), c.asked - 10);
        EXPECT_STREQ(m_record->AlertText, "Ready");
    }
}

TEST_F(PrinterQueryTest, MissingObjectsShowNotSupportOrLeaveTheStatusAtZero) {
    m_client.AddPrinter(kAgent, "Printer");
    // Five objects answer with errorStatus.
    for (const char* oid : {kContact, kDeviceStatus, kPrinterStatus, kErrorState, kAlert})
        m_client.SetOutcome(kAgent, oid, SnmpOutcome::ErrorStatus);
    Query();
    EXPECT_STREQ(m_record->SysContact, "Not Support");
    // sysName is not among them and still reads the fake's default.
    EXPECT_STREQ(m_record->SysName, "printer-192.168.1.10");
    EXPECT_EQ(m_record->DeviceStatus, 0);
    EXPECT_EQ(m_record->PrinterStatus, 0);
    EXPECT_EQ(m_record->ErrorState, 0);
    EXPECT_STREQ(m_record->AlertText, "Not Support");
    // An errorStatus stops nothing: all ten objects are still asked.
    EXPECT_EQ(m_client.TotalCount(), 10);
}

TEST_F(PrinterQueryTest, TheErrorStateIsTheFirstOctetOfTheDetectedErrorState) {
    struct Case {
        std::vector<std::uint8_t> octets;
        int errorState;
    };
    // Only the first octet counts: 0x00 then 0x80 gives 0, 0x1F then 0xFF gives 31, and no octets
    // give 0.
    const Case cases[] = {
        {{0x10}, 16},
        {{0x04}, 4},
        {{0x80}, 128},
        {{}, 0},
        {{0x00, 0x80}, 0},
        {{0x1F, 0xFF}, 31},
        {{0x41}, 65},
        // 0x3C is "<" itself; it must not be read as the start of a "<0x..>" group.
        {{0x3C}, 60},
        {{0x3C, 0x02}, 60},
    };
    for (const Case& c : cases) {
        FakeSnmpClient client;
        client.AddPrinter(kAgent, "Printer");
        // Tag 0x04 sets the value as an octet string.
        client.SetValue(kAgent, kErrorState, 0x04, c.octets);
        m_context.Client = &client;
        MakeRecord(*m_record, 7, kAgent, "public");
        Query();
        EXPECT_EQ(m_record->ErrorState, c.errorState) << c.errorState;
    }
}

TEST_F(PrinterQueryTest, StatusNumbersAreReadLikeDecimalText) {
    struct Case {
        std::uint8_t tag;
        std::vector<std::uint8_t> bytes;
        int value;
    };
    // An integer tag gives the signed value, so 0xFF is -1. Octet-string text is read as decimal:
    // a leading space is skipped, a plus sign is accepted, the digits end at the first other
    // character, no digits give 0, and eleven nines clamp to 2147483647. A tag 0x05 value gives 0.
    const Case cases[] = {
        {0x02, {0x05}, 5},
        {0x02, {0xFF}, -1},
        {0x04, {' ', '4', '2', 'x'}, 42},
        {0x04, {'+', '7'}, 7},
        {0x04, {'x'}, 0},
        {0x04, {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9'}, 2147483647},
        {0x05, {}, 0}, // "Invalid type(5)"
    };
    for (const Case& c : cases) {
        FakeSnmpClient client;
        client.AddPrinter(kAgent, "Printer");
        client.SetValue(kAgent, kDeviceStatus, c.tag, c.bytes);
        m_context.Client = &client;
        MakeRecord(*m_record, 7, kAgent, "public");
        Query();
        EXPECT_EQ(m_record->DeviceStatus, c.value) << c.value;
    }
}

TEST_F(PrinterQueryTest, APrinterThatStopsAnsweringKeepsWhatItGave) {
    m_client.AddPrinter(kAgent, "Printer");
    // sysName is the fourth object asked, and the printer is silent from there on.
    m_client.SetOutcome(kAgent, kName, SnmpOutcome::NoResponse);
    Query();
    EXPECT_STREQ(m_record->Model, "Printer");
    EXPECT_STREQ(m_record->SysContact, "admin@192.168.1.10");
    EXPECT_STREQ(m_record->SysName, "");
    EXPECT_STREQ(m_record->SysDescr, "");
    EXPECT_EQ(m_record->DeviceStatus, 0);
    EXPECT_STREQ(m_record->AlertText, "");
    // Model, count, contact and the failed name make four requests, then the query stops. Fields
    // after the failure read empty or 0, not stale.
    EXPECT_EQ(m_client.TotalCount(), 4);
    // The record still counts as done.
    EXPECT_EQ(m_run.DoneCount.load(), 1);
}

TEST_F(PrinterQueryTest, EngineErrorsNeverReachTheRecord) {
    for (SnmpOutcome failure :
         {SnmpOutcome::NoResponse, SnmpOutcome::OpenFailed, SnmpOutcome::CloseFailed}) {
        FakeSnmpClient client;
        client.AddPrinter(kAgent, "Printer");
        client.SetOutcome(kAgent, kModel, failure);
        client.SetOutcome(kAgent, kLocation, failure);
        m_context.Client = &client;

        MakeRecord(*m_record, 7, kAgent, "public");
        Query();
        // A failed model request shows "No Response" and ends the query after that single request.
        EXPECT_STREQ(m_record->Model, "No Response");
        EXPECT_EQ(client.TotalCount(), 1);

        // Now the model answers and only sysLocation fails.
        client.SetText(kAgent, kModel, "Printer");
        MakeRecord(*m_record, 7, kAgent, "public");
        Query();
        EXPECT_STREQ(m_record->SysName, "printer-192.168.1.10");
        // The failure shows as an empty location rather than error text, and sysName, asked before
        // it, is kept.
        EXPECT_STREQ(m_record->SysLocation, "");
    }
}

TEST_F(PrinterQueryTest, DuringARangeScanSilentCandidatesAndUnservedModelsAreDropped) {
    struct Case {
        const char* name;
        bool rangeScan;
        int tentative;
        const char* model; // nullptr: the printer does not answer
        int id;
        const char* shown;
        int tentativeAfter;
    };
    // During a scan, a silent candidate gets ID 0 but a silent listed printer keeps 7. An unserved
    // model is dropped whether candidate or listed, and a served candidate stays with its mark
    // cleared. Outside a scan no record is dropped, and only the unserved one keeps Tentative at
    // 1.
    const Case cases[] = {
        {"silent candidate", true, 1, nullptr, 0, "No Response", 0},
        {"silent listed printer", true, 0, nullptr, 7, "No Response", 0},
        {"unserved candidate", true, 1, "Laser", 0, "Not Support", 0},
        {"unserved listed printer", true, 0, "Laser", 0, "Not Support", 0},
        {"served candidate", true, 1, "VOS 10", 7, "VOS 10", 0},
        {"silent outside a scan", false, 1, nullptr, 7, "No Response", 0},
        {"unserved outside a scan", false, 1, "Laser", 7, "Not Support", 1},
    };
    for (const Case& c : cases) {
        FakeSnmpClient client;
        if (c.model)
            client.AddPrinter(kAgent, c.model);
        m_context.Client = &client;
        m_run.RangeScanActive = c.rangeScan;
        MakeRecord(*m_record, 7, kAgent, "public");
        m_record->Tentative = c.tentative;
        Query();
        EXPECT_EQ(m_record->ID, c.id) << c.name;
        EXPECT_STREQ(m_record->Model, c.shown) << c.name;
        EXPECT_EQ(m_record->Tentative, c.tentativeAfter) << c.name;
    }
}

TEST_F(PrinterQueryTest, ALongAlertIsCutAtAShiftJisCharacterBoundary) {
    // 126 ASCII characters and then a double-byte character: it does not fit in
    // the 127 characters and goes whole.
    std::string alert(126, 'a');
    // Two double-byte characters follow the ASCII run.
    alert += "\x83\x8C\x83\x7C";
    m_client.AddPrinter(kAgent, "Printer");
    m_client.SetText(kAgent, kAlert, alert);
    Query();
    EXPECT_EQ(std::string(m_record->AlertText), std::string(126, 'a'));

    // Double-byte characters only: 63 of them fill 126 bytes.
    std::string kana;
    for (int i = 0; i < 80; ++i)
        kana += "\x83\x41";
    m_client.SetText(kAgent, kAlert, kana);
    Query();
    // A 64th character would end at byte 128, where the terminator must go.
    EXPECT_EQ(std::string(m_record->AlertText), kana.substr(0, 126));
}

// size counts the terminator, so 128 keeps 127 bytes. "ab" plus a two-byte pair needs a size of 5.
TEST(CopyShiftJisCut, KeepsWholeCharacters) {
    struct Case {
        std::string text;
        std::size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", 128, "abc"},
        {std::string(200, 'z'), 128, std::string(127, 'z')},
        {"ab\x93\xFA", 4, "ab"},
        {"ab\x93\xFA", 5, "ab\x93\xFA"},
        {"a\xB1\xB2\xB3", 4, "a\xB1\xB2"}, // half-width katakana are single bytes
        {"ab\xE0\x40xy", 5, "ab\xE0\x40"},
        {"ab\x81", 8, "ab\x81"}, // a lone lead byte at the end
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        // Filled with '#' so a missing terminator or stray bytes would show in the result.
        std::vector<char> field(c.size, '#');
        CopyShiftJisCut(field.data(), field.size(), c.text.c_str());
        EXPECT_EQ(std::string(field.data()), c.expected) << c.text;
    }
}

TEST(MakePrinterQueryContext, TakesTheWorkingValuesOfTheSettings) {
    auto settings = std::make_unique<Settings>();
    // Zeroed so every setting not set below is 0 or false.
    std::memset(settings.get(), 0, sizeof *settings);
    settings->TimeoutSeconds = std::chrono::seconds(4);
    settings->RetryCount = 3;
    settings->SnmpPort = 1161;
    settings->FilterEnabled = false;
    // Splits on the semicolon into two filter entries.
    ParseModelFilter("ACME;Zeta", settings->ModelFilter);
    FakeSnmpClient client;
    QueryRun run;

    const PrinterQueryContext context = MakePrinterQueryContext(*settings, client, run);
    EXPECT_EQ(context.Client, &client);
    EXPECT_EQ(context.Run, &run);
    EXPECT_EQ(context.Session.Timeout.count(), 4000);
    EXPECT_EQ(context.Session.RetryCount, 3);
    EXPECT_EQ(context.Session.SnmpPort, 1161);
    EXPECT_FALSE(context.FilterEnabled);
    // IsServedModel matches by case-sensitive prefix, even with FilterEnabled false.
    EXPECT_TRUE(IsServedModel("Zeta 1", context));
    EXPECT_TRUE(IsServedModel("ACME", context));
    EXPECT_FALSE(IsServedModel("Acme", context));
}

TEST(MakePrinterQueryContext, HoldsTheSessionValuesWithinWhatASessionCarries) {
    struct Case {
        int seconds;
        int retries;
        long long timeoutMs;
        int retriesSent;
    };
    // 0 and values above 10 are used as written; only what no session can carry changes.
    const Case cases[] = {
        {0, 0, 0, 0},
        {11, 6, 11000, 6},
        {-5, -1, 0, 0},
        {3000000, 0, 2147483647, 0},
        {INT_MAX, INT_MAX, 2147483647, INT_MAX},
    };
    auto settings = std::make_unique<Settings>();
    // The same zeroed settings object is reused, with only timeout and retries changed per case.
    std::memset(settings.get(), 0, sizeof *settings);
    FakeSnmpClient client;
    QueryRun run;
    // Seconds become milliseconds and negatives become 0, and a result above INT_MAX clamps to it.
    // For example, 3000000 seconds is 3000000000 ms, so the timeout is 2147483647. Negative
    // retries become 0, while INT_MAX retries stay as given.
    for (const Case& c : cases) {
        settings->TimeoutSeconds = std::chrono::seconds(c.seconds);
        settings->RetryCount = c.retries;
        const PrinterQueryContext context = MakePrinterQueryContext(*settings, client, run);
        EXPECT_EQ(context.Session.Timeout.count(), c.timeoutMs) << c.seconds;
        EXPECT_EQ(context.Session.RetryCount, c.retriesSent) << c.retries;
    }
}

} // namespace
} // namespace qivor
