// A range collection over simulated printers on loopback, with the real SNMP client.

#include "qivor/app/collection.h"

#include <gtest/gtest.h>

#include "qivor/snmp/netsnmp_client.h"
#include "tests/qivor/acquisition/run_fixture.h"
#include "tests/qivor/support/snmpsim_agents.h"

namespace qivor::testing {
namespace {

// Eight agents answer, one on each odd address from 91 to 105. The range covers fifteen addresses.
TEST(RangeScanSimulated, CancelAfterTheFirstBatchKeepsThatBatchsAnswers) {
    // Printers answer on the odd addresses of 127.0.0.91..105; 127.0.0.97 is not served.
    std::vector<SimulatedAgent> printers;
    for (int n = 91; n <= 105; n += 2) {
        std::string model = n == 97 ? "Orvane LX-97" : "KORVELT KP-" + std::to_string(n);
        printers.push_back({"127.0.0." + std::to_string(n), "public", PrinterSnmprec(model)});
    }
    SnmpSimAgents agents;
    ASSERT_TRUE(agents.Start(printers)) << agents.Error() << agents.Log();

    RunFixture f;
    NetSnmpClient client;
    AcquisitionContext queries{*f.list, *f.settings, f.run,        client,
                               f.ui,    &f.dialog,   f.ctx.timing, f.ctx.progressTiming};
    HeadlessListWindow window(*f.list);
    // The port of the simulated agents, a one-second limit and no retries, so a missing answer
    // ends each query quickly.
    f.settings->SnmpPort = agents.Port();
    f.settings->TimeoutSeconds = std::chrono::seconds(1);
    f.settings->RetryCount = 0;
    // Presses cancel only on the first dialog it shows, and only once at least one query has
    // finished.
    f.dialog.pressCancel = [](const AcquisitionRunState& run, int showing) {
        return showing == 0 && run.DoneCount >= 1;
    };
    f.dialog.answers = {true};
    RangeScanState state;
    CollectionContext ctx{queries, window, state};
    CollectionPlan plan = CommandPlan(*f.settings, CollectionTargets::Range);
    plan.rangeFirst = ParseDottedAddress("127.0.0.91").value();
    plan.rangeLast = ParseDottedAddress("127.0.0.105").value();

    CollectionResult result = Collect(ctx, plan);

    ASSERT_FALSE(result.refused);
    // Ten queries finish before the cancel stops the run. Only 91, 93, 95 and 99 are kept,
    // numbered 1 to 4 in table order.
    EXPECT_EQ(f.run.DoneCount, 10);
    std::vector<std::string> kept;
    ForEachLiveRecord(*f.list, [&](int i, const PrinterRecord& r) {
        kept.emplace_back(FieldText(r.IPAddress));
        EXPECT_EQ(r.ID, i + 1);
        EXPECT_EQ(FieldText(r.Model), "KORVELT KP-" + kept.back().substr(8));
        EXPECT_EQ(FieldText(r.Count), "123456");
    });
    EXPECT_EQ(kept,
              (std::vector<std::string>{"127.0.0.91", "127.0.0.93", "127.0.0.95", "127.0.0.99"}));
    EXPECT_EQ(f.list->PrinterCount, 4);
}

} // namespace
} // namespace qivor::testing
