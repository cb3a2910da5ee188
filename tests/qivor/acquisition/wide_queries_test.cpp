// The wide engine over a scripted network: a printer gets what the query gives
// it one object at a time, also from agents that refuse the common GET; a cancel
// is answered at once and leaves the printers in work as they were; the request
// rate holds.
#include "qivor/acquisition/wide_queries.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "qivor/model/fixed_text.h"
#include "qivor/settings/settings.h"
#include "tests/qivor/support/fake_snmp_client.h"

namespace qivor {
namespace {

using Clock = std::chrono::steady_clock;

// Answers each request from a FakeSnmpClient binding by binding, as an SNMPv1
// agent does: the first binding in error makes the answer that error with its
// index; an agent that does not answer one binding answers nothing. Agents can
// be made to refuse every request of more than one binding.
class FakeWideClient : public WideClient {
  public:
    explicit FakeWideClient(FakeSnmpClient& objects) : m_objects(objects) {}

    SnmpOutcome Send(std::uint64_t ticket, const WideRequest& request) override {
        m_requests[ticket] = request;
        Transmit(ticket);
        return SnmpOutcome::Answered;
    }
    void Resend(std::uint64_t ticket) override { Transmit(ticket); }
    void Forget(std::uint64_t ticket) override { m_requests.erase(ticket); }
    void Receive(std::chrono::microseconds wait,
                 const std::function<void(std::uint64_t, WideAnswer&)>& answered) override {
        if (m_ready.empty()) {
            std::this_thread::sleep_for(wait);
            return;
        }
        while (!m_ready.empty()) {
            auto [ticket, answer] = std::move(m_ready.front());
            m_ready.pop_front();
            if (m_requests.erase(ticket) != 0)
                answered(ticket, answer);
        }
    }

    std::map<std::string, int> refuseMany; // agent: the error status it gives
    std::vector<Clock::time_point> sends;
    std::map<std::string, int> sendsTo;
    int largestRequest = 0;

  private:
    void Transmit(std::uint64_t ticket) {
        sends.push_back(Clock::now());
        const WideRequest& request = m_requests.at(ticket);
        ++sendsTo[request.Agent];
        largestRequest = std::max(largestRequest, static_cast<int>(request.Oids.size()));
        WideAnswer answer;
        auto refusing = refuseMany.find(request.Agent);
        if (refusing != refuseMany.end() && request.Oids.size() > 1) {
            answer.ErrorStatus = refusing->second;
            m_ready.emplace_back(ticket, answer);
            return;
        }
        for (std::size_t i = 0; i < request.Oids.size(); ++i) {
            SnmpRequest one;
            one.Agent = request.Agent.c_str();
            one.Community = request.Community.c_str();
            one.Oid = request.Oids[i].data();
            one.OidLength = request.Oids[i].size();
            one.GetNext = request.GetNext;
            SnmpReply reply = m_objects.Get(one);
            if (reply.Outcome == SnmpOutcome::NoResponse)
                return;
            if (reply.Outcome == SnmpOutcome::ErrorStatus) {
                answer.ErrorStatus = reply.ErrorStatus;
                answer.ErrorIndex = static_cast<int>(i) + 1;
                answer.Bindings.clear();
                break;
            }
            reply.Name = request.Oids[i];
            answer.Bindings.push_back(std::move(reply));
        }
        m_ready.emplace_back(ticket, answer);
    }

    FakeSnmpClient& m_objects;
    std::map<std::uint64_t, WideRequest> m_requests;
    std::deque<std::pair<std::uint64_t, WideAnswer>> m_ready;
};

class WideQueriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        list = std::make_unique<PrinterList>();
        ResetList(*list);
    }

    void Add(const std::string& address, int32_t tentative = 0) {
        PrinterRecord& record = list->PrinterTable[list->PrinterCount];
        record.ID = list->PrinterCount + 1;
        CopyText(record.IPAddress, address);
        CopyText(record.Community, "public");
        record.QueryFlag = 1;
        record.Tentative = tentative;
        ++list->PrinterCount;
        list->PrinterTable[list->PrinterCount].ID = kEndMarkId;
        targets.push_back(list->PrinterCount - 1);
    }

    PrinterQueryContext Context(SnmpClient& client, std::chrono::milliseconds timeout) {
        PrinterQueryContext context;
        context.Client = &client;
        context.Session.Timeout = timeout;
        context.Session.RetryCount = 1;
        context.Session.SnmpPort = 161;
        context.Run = &run;
        return context;
    }

    std::unique_ptr<PrinterList> list;
    std::vector<int> targets;
    AcquisitionRunState run;
    FakeSnmpClient objects;
};

TEST_F(WideQueriesTest, EveryPrinterGetsWhatItGetsOneObjectAtATime) {
    objects.AddPrinter("10.0.0.1", "KORVELT A");
    objects.AddPrinter("10.0.0.2", "KORVELT B"); // refuses the common GET: tooBig
    objects.AddPrinter("10.0.0.3", "KORVELT C"); // genErr
    objects.AddPrinter("10.0.0.4", "Orvane D");  // refused by the filter
    objects.AddAgent("10.0.0.5");                // no model object
    objects.AddPrinter("10.0.0.6", "VOS E");     // lacks contact and alert
    objects.SetOutcome("10.0.0.6", ".1.3.6.1.2.1.1.4.0", SnmpOutcome::ErrorStatus);
    objects.SetOutcome("10.0.0.6", ".1.3.6.1.2.1.43.18.1.1.8.1", SnmpOutcome::ErrorStatus);
    // Answers its model alone but not a GET that asks its name too: found on the
    // re-send, which asks the model alone.
    objects.AddPrinter("10.0.0.8", "VOS F");
    objects.SetOutcome("10.0.0.8", ".1.3.6.1.2.1.1.5.0", SnmpOutcome::NoResponse);
    for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5",
                                "10.0.0.6", "10.0.0.7", "10.0.0.8"})
        Add(address);

    // What each record gets in the batches: the query itself over the objects.
    auto expected = std::make_unique<PrinterList>(*list);
    AcquisitionRunState batchRun;
    PrinterQueryContext single = Context(objects, std::chrono::milliseconds(5));
    single.Run = &batchRun;
    for (int index : targets)
        QueryPrinter(expected->PrinterTable[index], single);

    FakeWideClient wide(objects);
    wide.refuseMany = {{"10.0.0.2", 1}, {"10.0.0.3", 5}};
    PrinterQueryContext context = Context(objects, std::chrono::milliseconds(5));
    RunWideQueries(*list, targets, context, run, wide, WideLimits{11, 100000});

    for (int index : targets) {
        const PrinterRecord& got = list->PrinterTable[index];
        const PrinterRecord& want = expected->PrinterTable[index];
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got.IPAddress << ": " << got.Model;
    }
    EXPECT_STREQ(list->PrinterTable[1].Model, "KORVELT B");
    EXPECT_STREQ(list->PrinterTable[5].SysContact, "Not Support");
    EXPECT_STREQ(list->PrinterTable[6].Model, "No Response");
    EXPECT_EQ(run.DoneCount, 8);
    EXPECT_EQ(run.Tally.Answered.load(), batchRun.Tally.Answered.load());
    EXPECT_EQ(run.Tally.NoResponse.load(), batchRun.Tally.NoResponse.load());
    EXPECT_EQ(run.Tally.Refused.load(), batchRun.Tally.Refused.load());
    EXPECT_EQ(run.Tally.NotSupported.load(), batchRun.Tally.NotSupported.load());
    EXPECT_EQ(run.QueriedIndexes, targets);
    // The model and the nine objects every printer that answers is asked went in
    // one request: a printer that answers them all is asked once; a silent one
    // is sent that request and one re-send.
    EXPECT_EQ(wide.largestRequest, 10);
    EXPECT_EQ(wide.sendsTo["10.0.0.1"], 1);
    EXPECT_EQ(wide.sendsTo["10.0.0.7"], 2);
    EXPECT_STREQ(list->PrinterTable[7].Model, "VOS F");
}

TEST_F(WideQueriesTest, WithoutReSendsASilentPrinterCostsOneRequest) {
    objects.AddPrinter("10.0.0.1", "KORVELT A");
    Add("10.0.0.1");
    Add("10.0.0.2"); // nothing there
    FakeWideClient wide(objects);
    PrinterQueryContext context = Context(objects, std::chrono::milliseconds(5));
    context.Session.RetryCount = 0;
    RunWideQueries(*list, targets, context, run, wide, WideLimits{11, 100000});
    EXPECT_STREQ(list->PrinterTable[0].Model, "KORVELT A");
    EXPECT_STREQ(list->PrinterTable[1].Model, "No Response");
    EXPECT_EQ(wide.sendsTo["10.0.0.1"], 1);
    EXPECT_EQ(wide.sendsTo["10.0.0.2"], 1);
    EXPECT_EQ(run.Tally.NoResponse.load(), 1);
}

TEST_F(WideQueriesTest, ACancelIsAnsweredAtOnceAndLeavesThePrintersInWorkAsTheyWere) {
    // Nothing answers, and the time limit is far away.
    for (int i = 1; i <= 40; ++i)
        Add("10.0.1." + std::to_string(i), i % 2);
    CopyText(list->PrinterTable[0].Model, "as before");
    run.RangeScanActive = true;
    FakeWideClient wide(objects);
    PrinterQueryContext context = Context(objects, std::chrono::seconds(60));
    std::thread engine([&] {
        RunWideQueries(*list, targets, context, run, wide, WideLimits{16, 100000});
    });

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Clock::time_point asked = Clock::now();
    run.CancelState = CancelStep::Asked;
    while (run.CancelState == CancelStep::Asked && Clock::now() - asked < std::chrono::seconds(5))
        std::this_thread::yield();
    EXPECT_EQ(run.CancelState.load(), CancelStep::Seen);
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));

    const Clock::time_point confirmed = Clock::now();
    run.CancelState = CancelStep::Confirmed;
    engine.join();
    EXPECT_LT(Clock::now() - confirmed, std::chrono::milliseconds(100));
    // Only the first sixteen were ever asked: nothing new was taken up while the
    // user decided, nothing was sent after.
    EXPECT_EQ(wide.sends.size(), 16u);
    EXPECT_TRUE(run.QueriedIndexes.empty());
    EXPECT_EQ(run.DoneCount, 0);
    EXPECT_STREQ(list->PrinterTable[0].Model, "as before");
    // The range scan's candidates that were in work are dropped; the others and
    // those no one took up are left for the scan's own clean-up.
    EXPECT_EQ(list->PrinterTable[0].ID, kDeadSlotId);
    EXPECT_EQ(list->PrinterTable[1].ID, 2);
    EXPECT_EQ(list->PrinterTable[20].ID, 21);
}

TEST_F(WideQueriesTest, TheRequestRateHolds) {
    for (int i = 1; i <= 30; ++i)
        Add("10.0.2." + std::to_string(i));
    FakeWideClient wide(objects);
    // Silent printers with one re-send each: 60 requests at 200 a second.
    PrinterQueryContext context = Context(objects, std::chrono::milliseconds(1));
    RunWideQueries(*list, targets, context, run, wide, WideLimits{1024, 200});
    ASSERT_EQ(wide.sends.size(), 60u);
    // 59 gaps of 5 ms: about 295 ms from the first send to the last (an unpaced
    // engine needs a few). Each time is taken as its send returns, so a busy
    // machine that holds up the first send shortens the span by that much; the
    // bound leaves room for that and still fails an engine 25 % over the rate.
    EXPECT_GE(wide.sends.back() - wide.sends.front(), std::chrono::milliseconds(240));
    EXPECT_EQ(run.DoneCount, 30);
    EXPECT_STREQ(list->PrinterTable[29].Model, "No Response");
}

} // namespace
} // namespace qivor
