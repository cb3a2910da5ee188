// QueryPrinter over net-snmp against simulated printers on loopback.
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/snmp/printer_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qivor/model/printer_table.h"
#include "tests/qivor/support/snmpsim_agents.h"

namespace qivor {
namespace {

const char* const kShiftJisLocation = "\x93\x8c\x8b\x9e\x96\x7b\x8e\xd0\x20\x32\x46"; // 東京本社 2F

// One loopback address and the snmprec data the simulator serves there.
struct Printer {
    const char* address;
    std::string snmprec; // empty: nobody answers at this address
};

// Built once and shared by all tests. A printer's position here is also its slot in m_table, and
// its ID minus one.
const std::vector<Printer>& Printers() {
    // Rows .14 to .17 differ only in hrPrinterDetectedErrorState given as hex octets, the last one
    // empty. Row .12 is written out by hand rather than through PrinterSnmprec, and .19 gets no
    // agent.
    static const std::vector<Printer> printers = {
        {"127.0.0.11",
         PrinterSnmprec("KORVELT LX-2000", "1.3.6.1.2.1.1.6.0|4x|938c8b9e967b8ed0203246\n")},
        // Lacks the count column, sysContact and all status objects.
        {"127.0.0.12", "1.3.6.1.2.1.25.3.2.1.3.1|4|Printer S\n"
                       "1.3.6.1.2.1.43.10.2.1.4.1.1|65|0\n"
                       "1.3.6.1.2.1.1.5.0|4|small\n"
                       "1.3.6.1.2.1.1.6.0|4|\n"
                       "1.3.6.1.2.1.1.1.0|4|S\n"},
        {"127.0.0.13", PrinterSnmprec("VOS 3", "1.3.6.1.2.1.43.10.2.1.4.1.1|65|0\n"
                                               "1.3.6.1.2.1.43.10.2.1.4.1|65|54321\n")},
        {"127.0.0.14", PrinterSnmprec("Printer jam", "1.3.6.1.2.1.25.3.5.1.2.1|4x|10\n")},
        {"127.0.0.15", PrinterSnmprec("Printer paper", "1.3.6.1.2.1.25.3.5.1.2.1|4x|04\n")},
        {"127.0.0.16", PrinterSnmprec("Printer toner", "1.3.6.1.2.1.25.3.5.1.2.1|4x|8000\n")},
        {"127.0.0.17", PrinterSnmprec("Printer idle", "1.3.6.1.2.1.25.3.5.1.2.1|4x|\n")},
        {"127.0.0.18", PrinterSnmprec("Laser Printer 5")},
        {"127.0.0.19", ""},
    };
    return printers;
}

class PrinterQuerySimulatedTest : public ::testing::Test {
  protected:
    // One simulator serves every test of the suite. Its start result is kept rather than asserted,
    // so each test's SetUp reports the failure with the simulator's error.
    static void SetUpTestSuite() {
        s_agents = new SnmpSimAgents;
        std::vector<SimulatedAgent> agents;
        for (const Printer& printer : Printers()) {
            // Printers with empty data get no agent, so requests to them go unanswered.
            if (!printer.snmprec.empty())
                agents.push_back({printer.address, "public", printer.snmprec});
        }
        s_started = s_agents->Start(agents);
    }
    // Deletes the shared simulator once, after the last test of the suite.
    static void TearDownTestSuite() {
        delete s_agents;
        s_agents = nullptr;
    }

    void SetUp() override {
        // Fatal per test: if the simulator did not start, no query is made.
        ASSERT_TRUE(s_started) << s_agents->Error();
        m_context.Client = &m_client;
        // One-second timeout, no retries, on the simulator's port, so the silent printer gives up
        // after a single try.
        m_context.Session = {std::chrono::seconds(1), 0, s_agents->Port()};
        m_context.Run = &m_run;
        // A fresh table is built per test, in Printers() order, so results never carry over
        // between tests. IDs run from 1.
        m_table = std::make_unique<PrinterRecord[]>(Printers().size());
        for (std::size_t i = 0; i < Printers().size(); ++i) {
            m_table[i].ID = static_cast<int>(i) + 1;
            std::strcpy(m_table[i].IPAddress, Printers()[i].address);
            std::strcpy(m_table[i].Community, "public");
        }
    }

    // Looks up the record by address with a linear search. An unknown address throws, which gtest
    // reports as a failure of the test.
    PrinterRecord& Record(const char* address) {
        for (std::size_t i = 0; i < Printers().size(); ++i) {
            if (std::strcmp(Printers()[i].address, address) == 0)
                return m_table[i];
        }
        throw std::logic_error("no such printer");
    }

    // Queries every printer at once, one thread each, as a batch of the run does.
    void QueryAll() {
        std::vector<std::thread> workers;
        for (std::size_t i = 0; i < Printers().size(); ++i)
            workers.emplace_back([this, i] { QueryPrinter(m_table[i], m_context); });
        // Every thread is joined before any check reads the table.
        for (std::thread& worker : workers)
            worker.join();
    }

    // Shared by the whole suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static SnmpSimAgents* s_agents;
    static bool s_started;
    NetSnmpClient m_client;
    // m_run counts finished queries and carries the range-scan flag. m_context points at it and at
    // m_client.
    QueryRun m_run;
    PrinterQueryContext m_context;
    std::unique_ptr<PrinterRecord[]> m_table;
};

SnmpSimAgents* PrinterQuerySimulatedTest::s_agents = nullptr;
bool PrinterQuerySimulatedTest::s_started = false;

TEST_F(PrinterQuerySimulatedTest, EveryPrinterOfABatchGetsItsOwnResults) {
    QueryAll();
    // Every printer counts as done, including the silent and the unserved ones.
    EXPECT_EQ(m_run.DoneCount.load(), static_cast<int>(Printers().size()));

    // Only the location comes from this file's data. The other expected values come from what
    // PrinterSnmprec puts in.
    const PrinterRecord& full = Record("127.0.0.11");
    EXPECT_STREQ(full.Model, "KORVELT LX-2000");
    EXPECT_STREQ(full.Count, "123456");
    EXPECT_STREQ(full.SysContact, "admin@example.jp");
    EXPECT_STREQ(full.SysName, "prn-2F");
    EXPECT_STREQ(full.SysLocation, kShiftJisLocation);
    EXPECT_STREQ(full.SysDescr, "KORVELT LX-2000 network printer");
    EXPECT_EQ(full.DeviceStatus, 2);
    EXPECT_EQ(full.PrinterStatus, 3);
    EXPECT_EQ(full.ErrorState, 0);
    EXPECT_STREQ(full.AlertText, "Ready");

    // Missing objects read "Not Support" or leave statuses at 0. The sysLocation object, present
    // but with an empty value, stays empty.
    const PrinterRecord& sparse = Record("127.0.0.12");
    EXPECT_STREQ(sparse.Model, "Printer S");
    EXPECT_STREQ(sparse.Count, "Not Support");
    EXPECT_STREQ(sparse.SysContact, "Not Support");
    EXPECT_STREQ(sparse.SysName, "small");
    EXPECT_STREQ(sparse.SysLocation, "");
    EXPECT_EQ(sparse.DeviceStatus, 0);
    EXPECT_EQ(sparse.PrinterStatus, 0);
    EXPECT_EQ(sparse.ErrorState, 0);
    EXPECT_STREQ(sparse.AlertText, "Not Support");

    // Its first count is 0, so the count comes from the count column.
    EXPECT_STREQ(Record("127.0.0.13").Count, "54321");
    // ErrorState takes the first octet of the hex value. The empty value of .17 gives 0, and its
    // alert still reads Ready.
    EXPECT_EQ(Record("127.0.0.14").ErrorState, 0x10);
    EXPECT_EQ(Record("127.0.0.15").ErrorState, 0x04);
    EXPECT_EQ(Record("127.0.0.16").ErrorState, 0x80);
    EXPECT_EQ(Record("127.0.0.17").ErrorState, 0);
    EXPECT_STREQ(Record("127.0.0.17").AlertText, "Ready");

    // Its model is not a served name, so it shows "Not Support" and every other field is left
    // empty.
    EXPECT_STREQ(Record("127.0.0.18").Model, "Not Support");
    EXPECT_STREQ(Record("127.0.0.18").SysName, "");
    // Nothing answers here, so the model reads "No Response" and nothing else is filled.
    EXPECT_STREQ(Record("127.0.0.19").Model, "No Response");
    EXPECT_STREQ(Record("127.0.0.19").SysName, "");
}

TEST_F(PrinterQuerySimulatedTest, ARangeScanDropsSilentCandidatesAndUnservedPrinters) {
    m_run.RangeScanActive = true;
    // A candidate that answers with a served model is kept and loses its tentative mark.
    Record("127.0.0.11").Tentative = 1;
    // A listed printer whose model is not served is dropped, with its ID set to 0.
    Record("127.0.0.18").Tentative = 0;
    // A candidate that does not answer is dropped as well.
    Record("127.0.0.19").Tentative = 1;
    QueryAll();
    EXPECT_EQ(Record("127.0.0.11").ID, 1);
    EXPECT_EQ(Record("127.0.0.11").Tentative, 0);
    EXPECT_EQ(Record("127.0.0.18").ID, 0);
    EXPECT_EQ(Record("127.0.0.19").ID, 0);
}

} // namespace
} // namespace qivor
