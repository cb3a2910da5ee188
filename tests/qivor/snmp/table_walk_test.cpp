// The one table walk every walk of the printer query goes through, over a
// scripted agent: several columns per request, odd answers, the time budget and
// a cancelled run.
#include "qivor/snmp/table_walk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qivor {
namespace {

using Oid = std::vector<std::uint32_t>;

const Oid kEntry = {1, 3, 6, 1, 2, 1, 43, 11, 1, 1};

Oid Cell(std::uint32_t column, std::uint32_t row) {
    Oid oid = kEntry;
    oid.insert(oid.end(), {column, 1, row});
    return oid;
}

SnmpBinding Integer(const Oid& name, std::uint8_t value) {
    return SnmpBinding{name, 0x02, {value}};
}

// A version 1 agent over a sorted table of objects: GETNEXT answers each
// binding with the object after it, or with noSuchName (naming the binding) when
// there is none. A rewrite hook may change any answer; every exchange is counted
// and can be slowed down.
class TableAgent : public SnmpClient {
  public:
    std::map<Oid, SnmpBinding> Objects;
    std::function<void(std::size_t, SnmpBinding&)> Rewrite;
    std::function<void()> BeforeAnswer;
    std::chrono::milliseconds Delay{0};
    std::atomic<int> Exchanges{0};
    std::vector<std::size_t> BindingsPerRequest;

    SnmpReply Get(const SnmpRequest& request) override {
        ++Exchanges;
        BindingsPerRequest.push_back(request.Oids.size());
        if (BeforeAnswer)
            BeforeAnswer();
        if (Delay.count() > 0)
            std::this_thread::sleep_for(Delay);
        SnmpReply reply;
        reply.Outcome = SnmpOutcome::Answered;
        for (std::size_t i = 0; i < request.Oids.size(); ++i) {
            auto found = request.GetNext ? Objects.upper_bound(request.Oids[i])
                                         : Objects.find(request.Oids[i]);
            if (found == Objects.end()) {
                reply = SnmpReply{};
                reply.Outcome = SnmpOutcome::ErrorStatus;
                reply.ErrorStatus = 2;
                reply.ErrorIndex = static_cast<int>(i + 1);
                return reply;
            }
            SnmpBinding binding = found->second;
            if (Rewrite)
                Rewrite(i, binding);
            reply.Bindings.push_back(binding);
        }
        reply.Tag = reply.Bindings.front().Tag;
        reply.Value = reply.Bindings.front().Value;
        reply.Name = reply.Bindings.front().Name;
        return reply;
    }

    void AddRows(int rows, std::vector<std::uint32_t> columns) {
        for (int row = 1; row <= rows; ++row)
            for (std::uint32_t column : columns)
                Objects[Cell(column, row)] =
                    Integer(Cell(column, row), static_cast<std::uint8_t>(column * 10 + row));
    }
};

SnmpSessionSettings Session(std::chrono::milliseconds timeout = std::chrono::seconds(1)) {
    return {timeout, 0, 161};
}

TEST(TableWalk, WalksSeveralColumnsInEachRequest) {
    TableAgent agent;
    agent.AddRows(3, {6, 8, 9});
    agent.Objects[{1, 3, 6, 1, 2, 1, 43, 12, 1, 1, 4, 1, 1}] =
        SnmpBinding{{1, 3, 6, 1, 2, 1, 43, 12, 1, 1, 4, 1, 1}, 0x04, {'k'}};
    WalkSession session(agent, "127.0.0.1", "public", Session());
    std::vector<WalkRow> rows;
    // Column 7 is not in the table: the walk of it leaves the column at once.
    EXPECT_EQ(WalkColumns(session, kEntry, {6, 7, 8, 9}, 32, rows), WalkEnd::Complete);
    ASSERT_EQ(rows.size(), 3u);
    for (std::uint32_t row = 1; row <= 3; ++row) {
        const WalkRow& r = rows[row - 1];
        EXPECT_EQ(r.Index, (Oid{1, row}));
        ASSERT_EQ(r.Cells.size(), 4u);
        EXPECT_EQ(r.Cells[0]->Value,
                  std::vector<std::uint8_t>{static_cast<std::uint8_t>(60 + row)});
        EXPECT_FALSE(r.Cells[1].has_value());
        EXPECT_EQ(r.Cells[3]->Value,
                  std::vector<std::uint8_t>{static_cast<std::uint8_t>(90 + row)});
    }
    // Three rows and the step out of the table: four exchanges, all columns in each.
    EXPECT_EQ(agent.Exchanges.load(), 4);
    EXPECT_EQ(agent.BindingsPerRequest.front(), 4u);
}

TEST(TableWalk, EndsOnAgentsThatRepeatOrGoBackwards) {
    struct Case {
        const char* name;
        std::function<void(std::size_t, SnmpBinding&)> rewrite;
        std::size_t rows;
    };
    const Case cases[] = {
        {"repeats its first row", [](std::size_t, SnmpBinding& b) { b.Name = Cell(b.Name[10], 1); },
         1},
        {"goes back to the start of the column",
         [](std::size_t, SnmpBinding& b) {
             if (b.Name.back() == 3)
                 b.Name = Cell(b.Name[10], 1);
         },
         2},
        {"answers with the column itself",
         [](std::size_t, SnmpBinding& b) { b.Name.resize(kEntry.size() + 1); }, 0},
        {"says end of MIB view in the value",
         [](std::size_t, SnmpBinding& b) {
             if (b.Name.back() == 2)
                 b.Tag = 0x82;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableAgent agent;
        agent.AddRows(5, {6, 9});
        agent.Rewrite = c.rewrite;
        WalkSession session(agent, "127.0.0.1", "public", Session());
        std::vector<WalkRow> rows;
        EXPECT_EQ(WalkColumns(session, kEntry, {6, 9}, 32, rows), WalkEnd::Complete);
        EXPECT_EQ(rows.size(), c.rows);
        EXPECT_LE(agent.Exchanges.load(), 4);
    }
}

TEST(TableWalk, AnUnreadableObjectIsSteppedOverWhereAnotherColumnShowsTheNextRow) {
    // Version 1 fails a whole request for one binding; the walk takes that column
    // on from the next row the other column has shown.
    TableAgent agent;
    agent.AddRows(4, {6, 9});
    agent.Objects.erase(Cell(9, 4));
    agent.Objects.erase(Cell(9, 3));
    std::vector<WalkRow> rows;
    WalkSession session(agent, "127.0.0.1", "public", Session());
    EXPECT_EQ(WalkColumns(session, kEntry, {9, 6}, 32, rows), WalkEnd::Complete);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[1].Cells[0].has_value());
    EXPECT_FALSE(rows[2].Cells[0].has_value());
    EXPECT_TRUE(rows[3].Cells[1].has_value());
}

TEST(TableWalk, KeepsAtMostTheRowLimit) {
    TableAgent agent;
    agent.AddRows(40, {6, 9});
    WalkSession session(agent, "127.0.0.1", "public", Session());
    std::vector<WalkRow> rows;
    EXPECT_EQ(WalkColumns(session, kEntry, {6, 9}, 32, rows), WalkEnd::Complete);
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows.back().Index, (Oid{1, 32}));
    EXPECT_LE(agent.Exchanges.load(), 33);
}

TEST(TableWalk, StopsAtTheBudgetAndKeepsWhatWasRead) {
    // Each answer takes 80 ms of a 100 ms limit: the budget of four exchanges
    // lets about five through.
    TableAgent agent;
    agent.AddRows(32, {6, 9});
    agent.Delay = std::chrono::milliseconds(80);
    WalkSession session(agent, "127.0.0.1", "public", Session(std::chrono::milliseconds(100)));
    std::vector<WalkRow> rows;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(WalkColumns(session, kEntry, {6, 9}, 32, rows), WalkEnd::OutOfTime);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_GE(rows.size(), 3u);
    EXPECT_LE(rows.size(), 6u);
    // A later walk of the same printer sends nothing.
    const int sent = agent.Exchanges.load();
    EXPECT_EQ(WalkColumns(session, kEntry, {6}, 32, rows), WalkEnd::OutOfTime);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(agent.Exchanges.load(), sent);
}

TEST(TableWalk, ACancelledRunEndsTheWalkAtItsNextExchange) {
    TableAgent agent;
    agent.AddRows(32, {6, 9});
    std::atomic<bool> cancelled{false};
    agent.BeforeAnswer = [&] {
        if (agent.Exchanges.load() == 3)
            cancelled = true;
    };
    WalkSession session(agent, "127.0.0.1", "public", Session(), [&] { return cancelled.load(); });
    std::vector<WalkRow> rows;
    EXPECT_EQ(WalkColumns(session, kEntry, {6, 9}, 32, rows), WalkEnd::Cancelled);
    EXPECT_EQ(agent.Exchanges.load(), 3);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(GetObject(session, Cell(6, 1)), std::nullopt);
    EXPECT_EQ(agent.Exchanges.load(), 3);
}

TEST(TableWalk, AnAgentThatStopsAnsweringKeepsTheRowsRead) {
    TableAgent agent;
    agent.AddRows(5, {6});
    struct Silent : SnmpClient {
        TableAgent& inner;
        explicit Silent(TableAgent& a) : inner(a) {}
        SnmpReply Get(const SnmpRequest& request) override {
            if (inner.Exchanges.load() >= 2)
                return SnmpReply{};
            return inner.Get(request);
        }
    } silent(agent);
    WalkSession session(silent, "127.0.0.1", "public", Session());
    std::vector<WalkRow> rows;
    EXPECT_EQ(WalkColumns(session, kEntry, {6}, 32, rows), WalkEnd::Unanswered);
    EXPECT_EQ(rows.size(), 2u);
}

} // namespace
} // namespace qivor
