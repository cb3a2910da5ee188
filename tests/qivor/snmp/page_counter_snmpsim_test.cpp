// The page counter reading over net-snmp against simulated printers: the
// fixtures of tests/qivor/support/counters and one printer per row of the
// makers' table.
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/snmp/page_counter_query.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/qivor/support/snmpsim_agents.h"

namespace qivor {
namespace {

// Reads the fixture file from the QIVOR_COUNTER_FIXTURES directory whole. A missing or empty file
// is only a non-fatal failure, and that case then runs with empty agent data.
std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(QIVOR_COUNTER_FIXTURES) + "/" + name);
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

using Counts = std::vector<std::optional<std::int64_t>>;

// Counts the exchanges that pass through, and those that are GETBULKs.
class CountingClient : public SnmpClient {
  public:
    // The wrapped client is held by reference and must outlive this wrapper. In the test, both
    // wrappers share one NetSnmpClient.
    explicit CountingClient(SnmpClient& inner) : m_inner(inner) {}
    // Each request is counted once. It also counts as a GETBULK when MaxRepetitions is positive.
    // The request and the reply pass through unchanged.
    SnmpReply Get(const SnmpRequest& request) override {
        ++exchanges;
        bulks += request.MaxRepetitions > 0 ? 1 : 0;
        return m_inner.Get(request);
    }
    int exchanges = 0;
    int bulks = 0;

  private:
    SnmpClient& m_inner;
};

// Counts are compared for every kind, given or not, so the v1 and v2c reads must also agree on
// what they leave in unset slots.
void ExpectSameCounters(const PageCounters& got, const PageCounters& expected) {
    EXPECT_EQ(got.Source, expected.Source);
    EXPECT_EQ(got.Unit, expected.Unit);
    EXPECT_STREQ(got.Serial, expected.Serial);
    for (int kind = 0; kind < kPageCounterKinds; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(got.Given[kind], expected.Given[kind]);
        EXPECT_EQ(got.Counts[kind], expected.Counts[kind]);
    }
}

// One simulated printer: the address it answers at, the data it holds, and what ReadPageCounters
// should find there.
struct Case {
    std::string name;
    std::string address;
    std::string snmprec;
    PageCounterSource source;
    Counts counts; // total, mono, colour, two-sided, sheets
    std::string serial;
};

TEST(PageCountersSimulated, ReadsThePwgCountersElseTheMakersElseNone) {
    // The two fixed printers sit at .51 and .52. In the first, the total of 15000 is the 9000
    // monochrome plus 6000 colour pages. "neither" expects every kind unset, since
    // Counts(kPageCounterKinds) holds only nullopt.
    std::vector<Case> cases = {
        {"PWG counters",
         "127.0.0.51",
         Fixture("pwg-colour.1.snmprec"),
         PageCounterSource::ImagingCounters,
         {15000, 9000, 6000, 6000, 12000},
         "KVC7-000123"},
        {"neither", "127.0.0.52", Fixture("no-counters.1.snmprec"), PageCounterSource::None,
         Counts(kPageCounterKinds), ""},
    };
    // One printer per row of the makers' table, answering as that maker's do:
    // 30000 monochrome and 10000 colour pages, a table's spread over its rows.
    int address = 60;
    for (const MakerCounterRow& row : MakerCounterRows()) {
        // Each agent gets a sysObjectID under the row's enterprise number and a
        // prtGeneralSerialNumber of "SN-" plus the maker. In snmprec rows, tag 6 is an OID, 4 an
        // octet string, 2 an integer and 65 a Counter32.
        std::string lines = "1.3.6.1.2.1.1.2.0|6|1.3.6.1.4.1." + std::to_string(row.Enterprise) +
                            ".1\n1.3.6.1.2.1.43.5.1.1.17.1|4|SN-" + row.Maker + "\n";
        // The row index runs on across both objects, so colour rows follow the monochrome ones and
        // never reuse an index when both live in one table.
        int index = 1;
        for (const auto& [object, total] :
             {std::pair{&row.Mono, 30000}, std::pair{&row.Color, 10000}}) {
            // A scalar object is a single integer row holding the whole total. Its OID text is
            // written from the second character on, as for the table columns below.
            if (object->Scalar != nullptr) {
                lines += std::string(object->Scalar + 1) + "|2|" + std::to_string(total) + "\n";
                continue;
            }
            for (std::size_t i = 0; i < object->Types.size(); ++i, ++index) {
                // The first row carries the remainder so that the rows add up to the total. For
                // example, three types and 30000 give 29800, 100 and 100.
                const int part =
                    i == 0 ? total - 100 * static_cast<int>(object->Types.size() - 1) : 100;
                // Each index gets its type in the type column and its share, as a Counter32, in
                // the value column.
                lines += std::string(object->TypeColumn + 1) + "." + std::to_string(index) + "|2|" +
                         std::to_string(object->Types[i]) + "\n" +
                         std::string(object->ValueColumn + 1) + "." + std::to_string(index) +
                         "|65|" + std::to_string(part) + "\n";
            }
        }
        // Maker counters are expected to give only monochrome and colour. Total, two-sided and
        // sheets stay unset.
        cases.push_back({row.Maker,
                         "127.0.0." + std::to_string(address++),
                         PrinterSnmprec("KORVELT " + std::string(row.Maker), lines),
                         PageCounterSource::MakerCounters,
                         {std::nullopt, 30000, 10000, std::nullopt, std::nullopt},
                         "SN-" + std::string(row.Maker)});
    }
    std::vector<SimulatedAgent> agents;
    for (const Case& c : cases)
        agents.push_back({c.address, "public", c.snmprec});
    SnmpSimAgents simulated;
    // Fatal, since no case can run without agents. The simulator's error and log are printed
    // alongside.
    ASSERT_TRUE(simulated.Start(agents)) << simulated.Error() << simulated.Log();

    NetSnmpClient client;
    // Two-second timeout, no retries, on the port the simulator listens on.
    const SnmpSessionSettings session{std::chrono::seconds(2), 0, simulated.Port()};
    int stepwiseExchanges = 0;
    int bulkedExchanges = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The community-string overload gives the reference result that both security-based reads
        // below must match.
        const PageCounters counters =
            ReadPageCounters(client, c.address.c_str(), "public", session);
        EXPECT_EQ(counters.Source, c.source);
        for (int kind = 0; kind < kPageCounterKinds; ++kind) {
            SCOPED_TRACE(kind);
            // A mismatch in which kinds are given is fatal and ends the whole test, skipping every
            // later case.
            ASSERT_EQ(counters.Given[kind] != 0, c.counts[kind].has_value());
            if (c.counts[kind]) {
                EXPECT_EQ(counters.Counts[kind], *c.counts[kind]);
            }
        }
        EXPECT_EQ(counters.Serial, c.serial);

        // Over v2c the key and type columns are walked with GETBULK, in no more
        // exchanges (fewer where a table has rows), and give the same counters.
        CountingClient stepwise(client);
        CountingClient bulked(client);
        SnmpSecurity v1;
        v1.Community = "public";
        // v1 leaves Version at its default, and v2c differs from it only in Version.
        SnmpSecurity v2c = v1;
        v2c.Version = SnmpProtocolVersion::V2c;
        ExpectSameCounters(ReadPageCounters(stepwise, c.address.c_str(), v1, session), counters);
        ExpectSameCounters(ReadPageCounters(bulked, c.address.c_str(), v2c, session), counters);
        // The v1 read must send no GETBULK at all, while the v2c read must send at least one.
        EXPECT_EQ(stepwise.bulks, 0);
        EXPECT_GT(bulked.bulks, 0);
        EXPECT_LE(bulked.exchanges, stepwise.exchanges);
        stepwiseExchanges += stepwise.exchanges;
        bulkedExchanges += bulked.exchanges;
    }
    // Per printer the bulk read may tie, but summed over all printers it must save at least one
    // exchange.
    EXPECT_LT(bulkedExchanges, stepwiseExchanges);
}

} // namespace
} // namespace qivor
