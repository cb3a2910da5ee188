// The supplies walk of the printer query over net-snmp against simulated printers.
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/snmp/printer_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qivor/model/printer_table.h"
#include "tests/qivor/support/snmpsim_agents.h"

namespace qivor {
namespace {

// The lines of one supplies row: description, capacity and level.
std::string SupplyRow(int index, const std::string& description, const std::string& capacity,
                      const std::string& level) {
    const std::string row = "1.3.6.1.2.1.43.11.1.1.%d.1." + std::to_string(index);
    auto line = [&](int column, const std::string& tagAndValue) {
        std::string oid = row;
        oid.replace(oid.find("%d"), 2, std::to_string(column));
        return oid + "|" + tagAndValue + "\n";
    };
    return line(6, "4|" + description) + line(8, capacity) + line(9, level);
}

std::string ManyRows(int n) {
    std::string rows;
    for (int i = 1; i <= n; ++i)
        rows += SupplyRow(i, "Part " + std::to_string(i), "2|100", "2|" + std::to_string(i));
    return rows;
}

// A printer that lacks its alert text, so that nothing at all follows the table.
std::string WithoutAlert(const std::string& rows) {
    std::string snmprec = PrinterSnmprec("KORVELT T");
    const std::size_t alert = snmprec.find("1.3.6.1.2.1.43.18.1.1.8.1|");
    if (alert != std::string::npos)
        snmprec.erase(alert, snmprec.find('\n', alert) + 1 - alert);
    return snmprec + rows;
}

struct Supply {
    std::string description;
    int32_t capacity;
    int32_t level;
};

// The query of one test: supplies on, each request given timeout and no re-send.
PrinterQueryContext SuppliesContext(SnmpClient& client, QueryRun& run, int port,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
    PrinterQueryContext context;
    context.Client = &client;
    context.Session = {timeout, 0, port};
    context.Run = &run;
    context.SuppliesEnabled = true;
    return context;
}

TEST(SuppliesSimulated, WalksTheSuppliesTable) {
    struct Case {
        const char* name;
        const char* address;
        std::string snmprec;
        std::vector<Supply> expected;
    };
    const std::vector<Case> cases = {
        {"four toners",
         "127.0.0.31",
         PrinterSnmprec("KORVELT C-31", SupplyRow(1, "Cyan Toner", "2|100", "2|60") +
                                            SupplyRow(2, "Magenta Toner", "2|100", "2|45") +
                                            SupplyRow(3, "Yellow Toner", "2|100", "2|30") +
                                            SupplyRow(4, "Black Toner", "2|2000", "2|100")),
         {{"Cyan Toner", 100, 60},
          {"Magenta Toner", 100, 45},
          {"Yellow Toner", 100, 30},
          {"Black Toner", 2000, 100}}},
        {"special values",
         "127.0.0.32",
         WithoutAlert(SupplyRow(1, "Drum", "2|-2", "2|-3") +
                      SupplyRow(2, "Waste Box", "2|-1", "2|-2") +
                      SupplyRow(3, "Fuser", "2|500", "2|-1")),
         {{"Drum", -2, -3}, {"Waste Box", -1, -2}, {"Fuser", 500, -1}}},
        {"the first 32 rows only", "127.0.0.33", PrinterSnmprec("KORVELT M", ManyRows(40)), {}},
        {"the walk leaves the table at once", "127.0.0.34", PrinterSnmprec("KORVELT N"), {}},
        {"no table and nothing after it", "127.0.0.35", WithoutAlert(""), {}},
        {"a level that is no number",
         "127.0.0.36",
         PrinterSnmprec("KORVELT X", SupplyRow(1, "Toner", "2|100", "4|full")),
         {}},
        {"a row without its level",
         "127.0.0.37",
         PrinterSnmprec("KORVELT Y", "1.3.6.1.2.1.43.11.1.1.6.1.1|4|Toner\n"
                                     "1.3.6.1.2.1.43.11.1.1.8.1.1|2|100\n"),
         {}},
    };
    std::vector<SimulatedAgent> agents;
    for (const Case& c : cases)
        agents.push_back({c.address, "public", c.snmprec});
    SnmpSimAgents simulated;
    ASSERT_TRUE(simulated.Start(agents)) << simulated.Error() << simulated.Log();

    NetSnmpClient client;
    QueryRun run;
    PrinterQueryContext context = SuppliesContext(client, run, simulated.Port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_unique<PrinterRecord>();
        std::memset(record.get(), 0, sizeof(PrinterRecord));
        record->ID = 1;
        record->SupplyCount = 7; // stale, from an earlier run
        std::strcpy(record->IPAddress, c.address);
        std::strcpy(record->Community, "public");
        QueryPrinter(*record, context);
        EXPECT_NE(std::strcmp(record->Model, "No Response"), 0);
        if (std::strcmp(c.address, "127.0.0.33") == 0) {
            ASSERT_EQ(record->SupplyCount, kMaxSupplies);
            EXPECT_STREQ(record->Supplies[31].Description, "Part 32");
            EXPECT_EQ(record->Supplies[31].Level, 32);
            continue;
        }
        ASSERT_EQ(record->SupplyCount, static_cast<int32_t>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(record->Supplies[i].Description, c.expected[i].description);
            EXPECT_EQ(record->Supplies[i].MaxCapacity, c.expected[i].capacity);
            EXPECT_EQ(record->Supplies[i].Level, c.expected[i].level);
        }
    }

    // Without the setting the printer is asked exactly what it always was.
    context.SuppliesEnabled = false;
    auto record = std::make_unique<PrinterRecord>();
    std::memset(record.get(), 0, sizeof(PrinterRecord));
    record->ID = 1;
    std::strcpy(record->IPAddress, "127.0.0.31");
    std::strcpy(record->Community, "public");
    QueryPrinter(*record, context);
    EXPECT_STREQ(record->Model, "KORVELT C-31");
    EXPECT_EQ(record->SupplyCount, 0);
}

// A client that takes its time over every exchange, as a printer answering just
// inside the time limit does.
class SlowClient : public SnmpClient {
  public:
    explicit SlowClient(std::chrono::milliseconds delay) : m_delay(delay) {}
    SnmpReply Get(const SnmpRequest& request) override {
        std::this_thread::sleep_for(m_delay);
        return m_inner.Get(request);
    }

  private:
    NetSnmpClient m_inner;
    std::chrono::milliseconds m_delay;
};

std::unique_ptr<PrinterRecord> QueriedRecord(const char* address,
                                             const PrinterQueryContext& context) {
    auto record = std::make_unique<PrinterRecord>();
    std::memset(record.get(), 0, sizeof(PrinterRecord));
    record->ID = 1;
    std::strcpy(record->IPAddress, address);
    std::strcpy(record->Community, "public");
    QueryPrinter(*record, context);
    return record;
}

TEST(SuppliesSimulated, AnOddRowIsLeftOutAndTheGoodRowsStay) {
    // A level of another type, a capacity of another type and a level in words
    // sit between real rows; the 3 % toner must still be read.
    const std::string rows =
        SupplyRow(1, "Black Toner", "2|100", "2|3") + SupplyRow(2, "Drum", "2|100", "66|40") +
        SupplyRow(3, "Fuser", "65|100", "2|50") + SupplyRow(4, "Waste Box", "2|100", "4|half") +
        SupplyRow(5, "Cyan Toner", "2|100", "2|70");
    SnmpSimAgents simulated;
    ASSERT_TRUE(simulated.Start({{"127.0.0.41", "public", PrinterSnmprec("KORVELT O", rows)}}))
        << simulated.Error() << simulated.Log();
    NetSnmpClient client;
    QueryRun run;
    const PrinterQueryContext context = SuppliesContext(client, run, simulated.Port());
    const auto record = QueriedRecord("127.0.0.41", context);
    ASSERT_EQ(record->SupplyCount, 2);
    EXPECT_STREQ(record->Supplies[0].Description, "Black Toner");
    EXPECT_EQ(record->Supplies[0].Level, 3);
    EXPECT_STREQ(record->Supplies[1].Description, "Cyan Toner");
    EXPECT_EQ(record->Supplies[1].Level, 70);
}

TEST(SuppliesSimulated, ASlowPrinterIsWalkedWithinAFewExchangesTime) {
    // 32 supplies from a printer that needs 300 ms for every answer, at a time
    // limit of 400 ms: asked row by row (and each value on its own) this takes
    // about 100 exchanges; the walk ends after its budget with what it read.
    SnmpSimAgents simulated;
    ASSERT_TRUE(
        simulated.Start({{"127.0.0.42", "public", PrinterSnmprec("KORVELT S", ManyRows(32))}}))
        << simulated.Error() << simulated.Log();
    SlowClient client(std::chrono::milliseconds(300));
    QueryRun run;
    const PrinterQueryContext context =
        SuppliesContext(client, run, simulated.Port(), std::chrono::milliseconds(400));
    const auto started = std::chrono::steady_clock::now();
    const auto record = QueriedRecord("127.0.0.42", context);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_STREQ(record->Model, "KORVELT S");
    // Eleven objects of the printer query, then the walks: at most the budget of
    // four exchanges and the one exchange under way when it ran out.
    EXPECT_LT(took, std::chrono::milliseconds(11 * 300 + 5 * 400 + 1000));
    EXPECT_GT(record->SupplyCount, 0);
    EXPECT_STREQ(record->Supplies[0].Description, "Part 1");
}

// A full supplies row: colorant index, class, type, description (hex octets),
// unit, capacity, level.
std::string FullRow(int index, int colorant, const std::string& supplyClass, int type,
                    const std::string& descriptionHex, int capacity, int level) {
    const std::string row = ".1." + std::to_string(index) + "|";
    const std::string base = "1.3.6.1.2.1.43.11.1.1.";
    std::string lines = base + "3" + row + "2|" + std::to_string(colorant) + "\n";
    if (!supplyClass.empty())
        lines += base + "4" + row + "2|" + supplyClass + "\n";
    lines += base + "5" + row + "2|" + std::to_string(type) + "\n";
    lines += base + "6" + row + "4x|" + descriptionHex + "\n";
    lines += base + "7" + row + "2|19\n";
    lines += base + "8" + row + "2|" + std::to_string(capacity) + "\n";
    lines += base + "9" + row + "2|" + std::to_string(level) + "\n";
    return lines;
}

TEST(SuppliesSimulated, ClassesTypesColorantsAlertsAndTheCharacterSet) {
    // A colour printer that names Shift_JIS for its texts: "シアントナー" and
    // "廃トナーボックス" with a NUL at the end; its colorants are numbered out of
    // the supplies' row order. A mono printer in UTF-8 without a class column
    // whose waste toner box is known by its type.
    const std::string cyanSjis = "83568341839383678369815b";
    const std::string wasteSjis = "947083678369815b837b8362834e8358";
    const std::string colour = "1.3.6.1.2.1.25.3.5.1.2.1|4x|0480\n"
                               "1.3.6.1.2.1.43.5.1.1.2.1|2|2\n"
                               "1.3.6.1.2.1.43.7.1.1.4.1.1|2|3\n"
                               "1.3.6.1.2.1.43.7.1.1.4.1.2|2|17\n" +
                               FullRow(1, 2, "3", 3, cyanSjis, 100, 40) +
                               FullRow(2, 0, "4", 4, wasteSjis + "00", 100, 5) +
                               FullRow(3, 1, "3", 3, "426c61636b", 100, 80) +
                               "1.3.6.1.2.1.43.12.1.1.4.1.1|4|black\n"
                               "1.3.6.1.2.1.43.12.1.1.4.1.2|4|cyan\n"
                               "1.3.6.1.2.1.43.18.1.1.2.1.1|2|3\n"
                               "1.3.6.1.2.1.43.18.1.1.4.1.1|2|13\n"
                               "1.3.6.1.2.1.43.18.1.1.7.1.1|2|8\n"
                               "1.3.6.1.2.1.43.18.1.1.8.1.1|4x|8e8682c382dc82e8\n"
                               "1.3.6.1.2.1.43.18.1.1.2.1.2|2|4\n"
                               "1.3.6.1.2.1.43.18.1.1.4.1.2|2|11\n"
                               "1.3.6.1.2.1.43.18.1.1.7.1.2|2|1104\n"
                               "1.3.6.1.2.1.43.18.1.1.8.1.2|4|Toner low\n";
    const std::string mono = "1.3.6.1.2.1.43.5.1.1.2.1|2|1\n"
                             "1.3.6.1.2.1.43.7.1.1.4.1.1|2|106\n" +
                             FullRow(1, 0, "", 3, "e38388e3838ae383bc", 100, 30) +
                             FullRow(2, 0, "", 4, "5761737465", 100, 5);
    SnmpSimAgents simulated;
    ASSERT_TRUE(simulated.Start({{"127.0.0.43", "public", PrinterSnmprec("KORVELT C", colour)},
                                 {"127.0.0.44", "public", PrinterSnmprec("KORVELT M", mono)}}))
        << simulated.Error() << simulated.Log();
    NetSnmpClient client;
    QueryRun run;
    const PrinterQueryContext context = SuppliesContext(client, run, simulated.Port());

    const auto c = QueriedRecord("127.0.0.43", context);
    EXPECT_EQ(c->ErrorState, 0x04);
    EXPECT_EQ(c->ConditionOctets, 2);
    EXPECT_EQ(c->Conditions, 0x0480); // jammed and inputTrayMissing
    ASSERT_EQ(c->SupplyCount, 3);
    EXPECT_STREQ(c->Supplies[0].Description, "\x83\x56\x83\x41\x83\x93\x83\x67\x83\x69\x81\x5b");
    EXPECT_STREQ(c->Supplies[0].Colorant, "cyan");
    EXPECT_EQ(c->Supplies[0].Class, 3);
    EXPECT_EQ(c->Supplies[0].Type, 3);
    EXPECT_EQ(c->Supplies[0].Unit, 19);
    EXPECT_STREQ(c->Supplies[1].Description,
                 "\x94\x70\x83\x67\x83\x69\x81\x5b\x83\x7b\x83\x62\x83\x4e\x83\x58");
    EXPECT_STREQ(c->Supplies[1].Colorant, "");
    EXPECT_EQ(c->Supplies[1].Class, 4);
    EXPECT_STREQ(c->Supplies[2].Colorant, "black");
    ASSERT_EQ(c->AlertCount, 2);
    EXPECT_EQ(c->Alerts[0].Severity, 3);
    EXPECT_EQ(c->Alerts[0].Group, 13);
    EXPECT_EQ(c->Alerts[0].Code, 8);
    EXPECT_STREQ(c->Alerts[0].Description, "\x8e\x86\x82\xc3\x82\xdc\x82\xe8");
    EXPECT_EQ(c->Alerts[1].Code, 1104);
    EXPECT_STREQ(c->Alerts[1].Description, "Toner low");

    const auto m = QueriedRecord("127.0.0.44", context);
    EXPECT_EQ(m->ConditionOctets, 1);
    ASSERT_EQ(m->SupplyCount, 2);
    EXPECT_STREQ(m->Supplies[0].Description, "\x83\x67\x83\x69\x81\x5b");
    EXPECT_EQ(m->Supplies[0].Class, 0);
    EXPECT_EQ(m->Supplies[1].Type, 4);
    EXPECT_EQ(m->AlertCount, 0);
}

} // namespace
} // namespace qivor
