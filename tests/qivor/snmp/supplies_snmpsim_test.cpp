// The supplies walk of the printer query over net-snmp against simulated printers.
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/snmp/printer_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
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
    PrinterQueryContext context;
    context.Client = &client;
    context.Session = {std::chrono::seconds(2), 0, simulated.Port()};
    context.Run = &run;
    context.SuppliesEnabled = true;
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

} // namespace
} // namespace qivor
