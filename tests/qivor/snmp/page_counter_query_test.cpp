// The page counter reading over a scripted agent that walks like a real one.
#include "qivor/snmp/page_counter_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qivor {
namespace {

using Oid = std::vector<std::uint32_t>;

Oid Parse(const std::string& text) {
    std::uint32_t parsed[kSnmpMaxOidLength];
    const std::size_t length = ParseOidText(text.c_str(), parsed);
    return Oid(parsed, parsed + length);
}

std::vector<std::uint8_t> Unsigned(std::uint64_t value) {
    std::vector<std::uint8_t> octets;
    do {
        octets.insert(octets.begin(), static_cast<std::uint8_t>(value & 0xFF));
        value >>= 8;
    } while (value != 0);
    if ((octets[0] & 0x80) != 0)
        octets.insert(octets.begin(), 0);
    return octets;
}

std::vector<std::uint8_t> Signed(std::int64_t value) {
    std::vector<std::uint8_t> octets;
    for (int shift = 56; shift >= 0; shift -= 8)
        octets.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> shift));
    while (octets.size() > 1 && ((octets[0] == 0 && (octets[1] & 0x80) == 0) ||
                                 (octets[0] == 0xFF && (octets[1] & 0x80) != 0)))
        octets.erase(octets.begin());
    return octets;
}

// An SNMPv1 agent with GET and GETNEXT over an ordered set of objects; an
// object it lacks gets noSuchName (naming its binding). Once it has no answers
// left, it answers nothing.
struct ScriptedAgent : SnmpClient {
    std::map<Oid, std::pair<std::uint8_t, std::vector<std::uint8_t>>> objects;
    std::vector<std::string> asked;
    int answersLeft = 1000;
    // When set, every GETNEXT is answered with this object.
    std::optional<Oid> stuck;

    void Set(const std::string& oid, std::uint8_t tag, std::vector<std::uint8_t> value) {
        objects[Parse(oid)] = {tag, std::move(value)};
    }
    void Counter(const std::string& oid, std::uint64_t value) { Set(oid, 0x41, Unsigned(value)); }
    void Integer(const std::string& oid, std::int64_t value) { Set(oid, 0x02, Signed(value)); }
    void Text(const std::string& oid, const std::string& text) {
        Set(oid, 0x04, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    SnmpReply Get(const SnmpRequest& request) override {
        std::string text;
        for (std::uint32_t id : request.Oids.front())
            text += "." + std::to_string(id);
        asked.push_back((request.GetNext ? "next " : "get ") + text);
        SnmpReply reply;
        if (answersLeft-- <= 0)
            return reply; // NoResponse
        for (std::size_t i = 0; i < request.Oids.size(); ++i) {
            const Oid& oid = request.Oids[i];
            auto found = !request.GetNext ? objects.find(oid)
                         : stuck          ? objects.find(*stuck)
                                          : objects.upper_bound(oid);
            if (found == objects.end()) {
                reply = SnmpReply{};
                reply.Outcome = SnmpOutcome::ErrorStatus;
                reply.ErrorStatus = 2;
                reply.ErrorIndex = static_cast<int>(i) + 1;
                return reply;
            }
            reply.Bindings.push_back({found->first, found->second.first, found->second.second});
        }
        reply.Outcome = SnmpOutcome::Answered;
        reply.Name = reply.Bindings.front().Name;
        reply.Tag = reply.Bindings.front().Tag;
        reply.Value = reply.Bindings.front().Value;
        if (request.Oids.size() == 1)
            reply.Bindings.clear();
        return reply;
    }

    PageCounters Read() {
        WalkSession session(*this, "127.0.0.1", "public", {std::chrono::seconds(1), 0, 161});
        return ReadPageCounters(session);
    }
};

const std::string kKey = ".1.3.6.1.4.1.2699.1.3.1.2.1.1.2.";
std::string Impressions(int column, int key) {
    return ".1.3.6.1.4.1.2699.1.3.1.8.1.1." + std::to_string(column) + "." + std::to_string(key) +
           ".3.3";
}
std::string TwoSided(int key) {
    return ".1.3.6.1.4.1.2699.1.3.1.9.1.1.4." + std::to_string(key) + ".3.3";
}
std::string Sheets(int key) {
    return ".1.3.6.1.4.1.2699.1.3.1.10.1.1.4." + std::to_string(key) + ".3.3";
}
const std::string kUnit = ".1.3.6.1.2.1.43.10.2.1.3.1.1";
const std::string kSerial = ".1.3.6.1.2.1.43.5.1.1.17.1";
const std::string kSysObjectId = ".1.3.6.1.2.1.1.2.0";

// A colour printer whose key table has a print service (1), the device (2) and a
// scan service (5).
ScriptedAgent ImagingPrinter() {
    ScriptedAgent agent;
    agent.Integer(kKey + "1", 4);
    agent.Integer(kKey + "2", 3);
    agent.Integer(kKey + "5", 7);
    for (int key : {1, 2}) {
        // The print service's own counters must not be taken for the device's.
        const int base = key == 2 ? 0 : 900000;
        agent.Counter(Impressions(4, key), base + 1500);
        agent.Counter(Impressions(5, key), base + 1000);
        agent.Counter(Impressions(7, key), base + 400);
        agent.Counter(Impressions(8, key), base + 100);
        agent.Counter(TwoSided(key), base + 600);
        agent.Counter(Sheets(key), base + 1200);
    }
    agent.Integer(kUnit, 7);
    agent.Text(kSerial, "E7X-001234  ");
    agent.Set(kSysObjectId, 0x06, {0x2B, 6, 1, 4, 1, 11, 2, 3, 9, 1});
    return agent;
}

void ExpectCounts(const PageCounters& counters, std::vector<std::optional<std::int64_t>> expected) {
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kPageCounterKinds));
    for (int kind = 0; kind < kPageCounterKinds; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(counters.Given[kind] != 0, expected[kind].has_value());
        if (expected[kind] && counters.Given[kind] != 0) {
            EXPECT_EQ(counters.Counts[kind], *expected[kind]);
        }
    }
}

TEST(PageCounterQuery, TakesTheWholeDevicesLifetimeTotals) {
    ScriptedAgent agent = ImagingPrinter();
    const PageCounters counters = agent.Read();
    EXPECT_EQ(counters.Source, PageCounterSource::ImagingCounters);
    // Colour is full colour and highlight colour together.
    ExpectCounts(counters, {1500, 1000, 500, 600, 1200});
    EXPECT_EQ(counters.Unit, 7);
    EXPECT_STREQ(counters.Serial, "E7X-001234");
    // The maker's counters are not asked where the PWG counters are.
    for (const std::string& asked : agent.asked)
        EXPECT_NE(asked, "get " + kSysObjectId);
}

TEST(PageCounterQuery, ACounterNotThereOrOutOfRangeIsNotGiven) {
    ScriptedAgent agent = ImagingPrinter();
    agent.objects.erase(Parse(Impressions(8, 2)));                // no highlight colour
    agent.Set(TwoSided(2), 0x41, {0x01, 0x00, 0x00, 0x00, 0x64}); // 2^32 + 100 as a Counter32
    agent.Integer(Sheets(2), -2);                                 // unknown
    agent.Text(Impressions(5, 2), "1000");                        // no number type
    agent.Integer(kUnit, 0);
    agent.Text(kSerial, std::string("AB\x01", 3));
    const PageCounters counters = agent.Read();
    ExpectCounts(counters, {1500, std::nullopt, 400, std::nullopt, std::nullopt});
    EXPECT_EQ(counters.Unit, 0);
    EXPECT_STREQ(counters.Serial, "");
}

// sysObjectID 1.3.6.1.4.1.<enterprise>.1 with the enterprise in base 128.
std::vector<std::uint8_t> MakerObjectId(std::uint32_t enterprise) {
    std::vector<std::uint8_t> id = {0x2B, 6, 1, 4, 1};
    std::vector<std::uint8_t> groups;
    for (std::uint32_t e = enterprise; groups.empty() || e != 0; e >>= 7)
        groups.insert(groups.begin(), static_cast<std::uint8_t>(e & 0x7F));
    for (std::size_t i = 0; i + 1 < groups.size(); ++i)
        groups[i] |= 0x80;
    id.insert(id.end(), groups.begin(), groups.end());
    id.push_back(1);
    return id;
}

// A printer of the row's maker without the device's key row, whose counters
// for monochrome and colour come to the given totals: a scalar holds its total,
// a table spreads it over rows of its types (the first type the rest, the others
// 100 each), in the order the makers' printers list them. Without a colour
// total the printer has no colour counter at all.
ScriptedAgent MakerPrinter(const MakerCounterRow& row, std::int64_t mono,
                           std::optional<std::int64_t> color) {
    ScriptedAgent agent;
    agent.Integer(kKey + "1", 4); // a print service but no device row
    agent.Set(kSysObjectId, 0x06, MakerObjectId(row.Enterprise));
    int index = 1;
    for (const auto& [object, given] :
         {std::pair{&row.Mono, std::optional<std::int64_t>(mono)}, std::pair{&row.Color, color}}) {
        if (!given)
            continue;
        const std::int64_t total = *given;
        if (object->Scalar != nullptr) {
            agent.Integer(object->Scalar, total);
            continue;
        }
        for (std::size_t i = 0; i < object->Types.size(); ++i, ++index) {
            const std::string at = "." + std::to_string(index);
            const std::int64_t part =
                i == 0 ? total - 100 * static_cast<std::int64_t>(object->Types.size() - 1) : 100;
            agent.Integer(object->TypeColumn + at, object->Types[i]);
            agent.Counter(object->ValueColumn + at, static_cast<std::uint64_t>(part));
        }
    }
    agent.Text(kSerial, "SN1");
    return agent;
}

TEST(PageCounterQuery, FallsBackToTheMakersCountersWithoutTheSystemKey) {
    ASSERT_FALSE(MakerCounterRows().empty());
    for (const MakerCounterRow& row : MakerCounterRows()) {
        SCOPED_TRACE(row.Maker);
        ScriptedAgent agent = MakerPrinter(row, 8800, 1200);
        const PageCounters counters = agent.Read();
        EXPECT_EQ(counters.Source, PageCounterSource::MakerCounters);
        ExpectCounts(counters, {std::nullopt, 8800, 1200, std::nullopt, std::nullopt});
        EXPECT_STREQ(counters.Serial, "SN1");
    }
}

TEST(PageCounterQuery, AMakersCounterThatIsNotThereStaysAbsent) {
    for (const MakerCounterRow& row : MakerCounterRows()) {
        SCOPED_TRACE(row.Maker);
        // A monochrome printer: no colour counter (its rows or its scalar).
        ScriptedAgent agent = MakerPrinter(row, 8800, std::nullopt);
        const PageCounters counters = agent.Read();
        EXPECT_EQ(counters.Source, PageCounterSource::MakerCounters);
        ExpectCounts(counters, {std::nullopt, 8800, std::nullopt, std::nullopt, std::nullopt});
    }
}

// The table rows of a maker that counts printer, fax and copier apart.
const MakerCounterRow& TableRow() {
    for (const MakerCounterRow& row : MakerCounterRows()) {
        if (row.Mono.Scalar == nullptr && row.Mono.Types.size() > 1)
            return row;
    }
    ADD_FAILURE() << "no table row with several types";
    return MakerCounterRows().front();
}

TEST(PageCounterQuery, AMakersTableCountIsTheSumOfItsRowsOrNothing) {
    const MakerCounterRow& row = TableRow();
    const std::string type = row.Mono.TypeColumn;
    const std::string value = row.Mono.ValueColumn;
    {
        SCOPED_TRACE("rows of other types, a repeated type and an index of two parts");
        ScriptedAgent agent = MakerPrinter(row, 8800, 1200);
        agent.Integer(type + ".40.1", row.Mono.Types[1]); // the same type again
        agent.Counter(value + ".40.1", 5000);
        agent.Integer(type + ".41.2", 99); // a type of no interest
        agent.Counter(value + ".41.2", 7000);
        const PageCounters counters = agent.Read();
        ExpectCounts(counters, {std::nullopt, 8800, 1200, std::nullopt, std::nullopt});
        // The type column is walked once for both counters.
        int walks = 0;
        for (const std::string& asked : agent.asked)
            walks += asked == "next " + type;
        EXPECT_EQ(walks, 1);
    }
    {
        SCOPED_TRACE("a listed row without a count");
        ScriptedAgent agent = MakerPrinter(row, 8800, 1200);
        agent.Text(value + ".2", "100");
        const PageCounters counters = agent.Read();
        ExpectCounts(counters, {std::nullopt, std::nullopt, 1200, std::nullopt, std::nullopt});
    }
    {
        SCOPED_TRACE("counts whose sum is past any counter");
        ScriptedAgent agent = MakerPrinter(row, 8800, 1200);
        agent.Set(value + ".1", 0x46, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        const PageCounters counters = agent.Read();
        ExpectCounts(counters, {std::nullopt, std::nullopt, 1200, std::nullopt, std::nullopt});
    }
    {
        SCOPED_TRACE("a printer that stops answering within the table");
        ScriptedAgent agent = MakerPrinter(row, 8800, 1200);
        agent.answersLeft = 4; // key walk (2), sysObjectID, the first row of the type column
        const PageCounters counters = agent.Read();
        EXPECT_EQ(counters.Source, PageCounterSource::None);
        EXPECT_EQ(agent.asked.size(), 5u) << "nothing asked after the first unanswered exchange";
    }
}

TEST(PageCounterQuery, NeitherGivesNoCountersButTheSerial) {
    ScriptedAgent agent;
    agent.Set(kSysObjectId, 0x06, {0x2B, 6, 1, 4, 1, 0x83, 0xDC, 0x29, 1}); // enterprise 61993
    agent.Text(kSerial, "XYZ");
    agent.Integer(kUnit, 8);
    const PageCounters counters = agent.Read();
    EXPECT_EQ(counters.Source, PageCounterSource::None);
    ExpectCounts(counters, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_STREQ(counters.Serial, "XYZ");
    EXPECT_EQ(counters.Unit, 8);
}

TEST(PageCounterQuery, APrinterThatStopsAnsweringKeepsWhatItGave) {
    ScriptedAgent agent = ImagingPrinter();
    // The key walk (three rows and the column's end) and the total, then silence.
    agent.answersLeft = 5;
    const PageCounters counters = agent.Read();
    ExpectCounts(counters, {1500, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(agent.asked.size(), 6u) << "nothing asked after the first unanswered exchange";
}

TEST(PageCounterQuery, AKeyWalkThatGoesRoundEnds) {
    ScriptedAgent agent;
    agent.Integer(kKey + "1", 4);
    // The agent answers every GETNEXT with the same object.
    agent.stuck = Parse(kKey + "1");
    const PageCounters counters = agent.Read();
    EXPECT_EQ(counters.Source, PageCounterSource::None);
    EXPECT_LT(agent.asked.size(), 10u);
}

TEST(PageCounterQuery, DecodesCountsWithinTheirTypesRange) {
    struct Case {
        std::uint8_t tag;
        std::vector<std::uint8_t> octets;
        std::optional<std::int64_t> count;
    };
    const Case cases[] = {
        {0x02, {0x00}, 0},
        {0x02, {0x7F, 0xFF, 0xFF, 0xFF}, 2147483647},
        {0x02, {0x00, 0x80, 0x00, 0x00, 0x00}, std::nullopt}, // 2^31: past Integer32
        {0x02, {0xFE}, std::nullopt},                         // -2, unknown
        {0x41, {0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 4294967295},
        {0x41, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2A}, 42}, // padded
        {0x41, {0x01, 0x00, 0x00, 0x00, 0x00}, std::nullopt},               // 2^32: past Counter32
        {0x41, {0x80}, std::nullopt}, // negative: no BER unsigned
        {0x42, {0x10, 0x00}, 4096},
        {0x46, {0x01, 0x00, 0x00, 0x00, 0x00}, 4294967296},
        {0x46, {0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}, std::nullopt}, // 2^63
        {0x43, {0x10}, std::nullopt},                            // TimeTicks
        {0x04, {'1'}, std::nullopt},
        {0x41, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.octets));
        EXPECT_EQ(DecodePageCount(c.tag, c.octets), c.count);
    }
}

} // namespace
} // namespace qivor
