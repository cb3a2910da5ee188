/*
 * Walks SNMP table columns through a WalkSession that carries the agent, credentials, settings and
 * a shared time budget for one printer. The budget is set once in the constructor, and every
 * Exchange first checks cancellation and the deadline, recording which one stopped it. WalkColumns
 * keeps a cursor per column and sends up to eight cursors in each GETNEXT or GETBULK. It files
 * each returned binding into a row keyed by its index suffix and returns the rows in index order.
 * GetObject is a single GET through the same session.
 */
#include "qivor/snmp/table_walk.h"

#include <algorithm>
#include <map>
#include <new>

namespace qivor {

namespace {

// Values that stand for no value: noSuchObject, noSuchInstance, endOfMibView.
bool IsException(std::uint8_t tag) {
    return tag >= 0x80 && tag <= 0x82;
}

// True only for names strictly inside the prefix; the prefix itself does not count.
bool Within(const std::vector<std::uint32_t>& prefix, const std::vector<std::uint32_t>& name) {
    return name.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

bool After(const std::vector<std::uint32_t>& name, const std::vector<std::uint32_t>& cursor) {
    return std::lexicographical_compare(cursor.begin(), cursor.end(), name.begin(), name.end());
}

// Per-column walk state: Cursor is the last name asked for or accepted, Values counts accepted
// cells, and Done stops the column being asked again.
struct Column {
    std::vector<std::uint32_t> Prefix; // entry.column
    std::vector<std::uint32_t> Cursor;
    std::size_t Position = 0; // among the columns asked for
    int Values = 0;
    bool Done = false;
};

} // namespace

WalkSession::WalkSession(SnmpClient& client, const char* agent, const char* community,
                         const SnmpSessionSettings& session, std::function<bool()> cancelled,
                         const SnmpSecurity* security)
    : m_client(client), m_agent(agent), m_community(community), m_session(session),
      m_isCancelled(std::move(cancelled)), m_security(security) {
    // A negative retry count is treated as zero. For example, a 1000 ms limit with 2 retries gives
    // 3000 ms per exchange and a 12 s deadline for all walks of the session together.
    const auto exchange = m_session.Timeout * (std::max(m_session.RetryCount, 0) + 1);
    m_deadline = std::chrono::steady_clock::now() + exchange * kWalkBudgetExchanges;
}

std::optional<SnmpReply> WalkSession::Exchange(std::vector<std::vector<std::uint32_t>> oids,
                                               bool next, int repetitions) {
    // Cancellation is checked before the deadline, and once set, neither flag is cleared, so every
    // later Exchange also returns nothing.
    if (m_isCancelled && m_isCancelled()) {
        m_cancelled = true;
        return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= m_deadline) {
        m_outOfTime = true;
        return std::nullopt;
    }
    SnmpRequest request;
    request.Agent = m_agent;
    request.Community = m_community;
    request.Oids = std::move(oids);
    // oids must not be empty; the single-object fields point into request.Oids, which lives until
    // Get returns.
    request.Oid = request.Oids.front().data();
    request.OidLength = request.Oids.front().size();
    request.Timeout = m_session.Timeout;
    request.Retries = m_session.RetryCount;
    request.Port = m_session.SnmpPort;
    request.GetNext = next;
    request.Security = m_security;
    request.MaxRepetitions = repetitions;
    try {
        SnmpReply reply = m_client.Get(request);
        // A reply carrying its single value only in Name, Tag and Value gets it copied into
        // Bindings, so callers read Bindings in every case.
        if (reply.Outcome == SnmpOutcome::Answered && reply.Bindings.empty())
            reply.Bindings.push_back(SnmpBinding{reply.Name, reply.Tag, reply.Value});
        return reply;
    } catch (const std::bad_alloc&) {
        // An allocation failure yields a default-constructed reply, which callers see as a sent
        // request without an answer.
        return SnmpReply{};
    }
}

std::optional<SnmpBinding> GetObject(WalkSession& session, const std::vector<std::uint32_t>& oid) {
    const std::optional<SnmpReply> reply = session.Exchange({oid}, false);
    // The exception test uses the reply's own Tag, so a GET answered with noSuchObject or similar
    // gives nothing.
    if (!reply || reply->Outcome != SnmpOutcome::Answered || IsException(reply->Tag))
        return std::nullopt;
    return reply->Bindings.front();
}

WalkEnd WalkColumns(WalkSession& session, const std::vector<std::uint32_t>& entry,
                    const std::vector<std::uint32_t>& columns, int maxRows,
                    std::vector<WalkRow>& rows) {
    // Any earlier content of rows is dropped, even when the walk ends at once.
    rows.clear();
    std::vector<Column> walk;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Column column;
        column.Prefix = entry;
        column.Prefix.push_back(columns[i]);
        // Starting the cursor at the prefix makes the first GETNEXT return the column's first row.
        column.Cursor = column.Prefix;
        column.Position = i;
        walk.push_back(std::move(column));
    }
    std::map<std::vector<std::uint32_t>, WalkRow> found;
    WalkEnd end = WalkEnd::Complete;
    for (;;) {
        std::vector<Column*> asked;
        // Columns that are not done are asked in their given order, at most eight per request, and
        // later columns wait until earlier ones end.
        for (Column& column : walk)
            if (!column.Done && asked.size() < kWalkColumnsPerRequest)
                asked.push_back(&column);
        // The loop ends here only when every column is done. Every other round either ends a
        // column or moves a cursor strictly forward, unless an Exchange stops first.
        if (asked.empty())
            break;
        std::vector<std::vector<std::uint32_t>> oids;
        for (const Column* column : asked)
            oids.push_back(column->Cursor);
        // GETBULK: each column's next objects, row after row, up to what the
        // columns still want.
        int repetitions = 0;
        if (session.Bulk()) {
            // Example: with maxRows 50 and two columns holding 10 and 45 values, wanted is 40,
            // capped by kBulkMaxRepetitions. Zero repetitions outside bulk means a plain GETNEXT.
            int wanted = 1;
            for (const Column* column : asked)
                wanted = std::max(wanted, maxRows - column->Values);
            repetitions = std::min(kBulkMaxRepetitions, wanted);
        }
        const std::optional<SnmpReply> reply = session.Exchange(std::move(oids), true, repetitions);
        if (!reply) {
            end = session.Cancelled() ? WalkEnd::Cancelled : WalkEnd::OutOfTime;
            break;
        }
        if (reply->Outcome == SnmpOutcome::ErrorStatus) {
            // Version 1 answers a request of which one binding has no next object
            // (or an unreadable one) with an error for the whole request, naming
            // the binding. That column steps over the object when another column
            // has shown which row comes next, and ends otherwise.
            const int bad = reply->ErrorIndex;
            // Without a usable binding index, the failing column cannot be told apart, so every
            // column of this request ends.
            if (bad < 1 || static_cast<std::size_t>(bad) > asked.size()) {
                for (Column* column : asked)
                    column->Done = true;
                continue;
            }
            Column& column = *asked[static_cast<std::size_t>(bad) - 1];
            std::optional<std::vector<std::uint32_t>> skipTo;
            // The found map iterates in index order, so this picks the first known row past the
            // cursor. For example, with cursor entry.3.5 and known rows 5 and 7, the cursor moves
            // to entry.3.7.
            for (const auto& [index, row] : found) {
                std::vector<std::uint32_t> name = column.Prefix;
                name.insert(name.end(), index.begin(), index.end());
                if (After(name, column.Cursor)) {
                    skipTo = name;
                    break;
                }
            }
            if (skipTo)
                column.Cursor = *skipTo;
            else
                column.Done = true;
            continue;
        }
        // Any other outcome, such as no response or a security failure, stops the whole walk, and
        // the rows found so far are still returned.
        if (reply->Outcome != SnmpOutcome::Answered) {
            end = WalkEnd::Unanswered;
            break;
        }
        // Bindings come column after column, one round per repetition; a column
        // that got no binding at all has ended.
        for (std::size_t i = reply->Bindings.size(); i < asked.size(); ++i)
            asked[i]->Done = true;
        for (std::size_t i = 0; i < reply->Bindings.size(); ++i) {
            // GETBULK answers repeat the asked columns in order, so binding i belongs to column i
            // modulo their count; for GETNEXT this is simply column i.
            Column& column = *asked[i % asked.size()];
            // A column that ended earlier in this reply ignores its later repetitions.
            if (column.Done)
                continue;
            const SnmpBinding& binding = reply->Bindings[i];
            // Leaving the column's prefix, an exception value or a name that does not advance the
            // cursor all end the column, so the strict forward step also guards against an agent
            // that loops.
            if (IsException(binding.Tag) || !Within(column.Prefix, binding.Name) ||
                !After(binding.Name, column.Cursor)) {
                column.Done = true;
                continue;
            }
            column.Cursor = binding.Name;
            const std::vector<std::uint32_t> index(binding.Name.begin() + column.Prefix.size(),
                                                   binding.Name.end());
            // Columns share rows by index; the first column to see an index creates the row, and
            // Cells has one slot per requested column, so empty slots mark cells a column never
            // reached.
            WalkRow& row = found[index];
            row.Index = index;
            row.Cells.resize(columns.size());
            row.Cells[column.Position] = binding;
            if (++column.Values >= maxRows)
                column.Done = true;
        }
    }
    // Columns can reach different indexes, so found may hold more than maxRows rows; only the
    // lowest maxRows indexes are kept.
    for (auto& [index, row] : found) {
        if (static_cast<int>(rows.size()) >= maxRows)
            break;
        rows.push_back(std::move(row));
    }
    return end;
}

} // namespace qivor
