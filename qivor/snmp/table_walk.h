#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "qivor/snmp/snmp_client.h"
#include "qivor/snmp/snmp_query.h"

namespace qivor {

// Most columns asked for in one request.
inline constexpr std::size_t kWalkColumnsPerRequest = 8;
// The time all walks of one printer may take together, in exchanges: each
// exchange may take up to (retries + 1) x the time limit of a try.
inline constexpr int kWalkBudgetExchanges = 4;

// Where the walks of one printer go and how long they may take together.
class WalkSession {
  public:
    // security: the printer's version and credentials (none: v1 with community).
    WalkSession(SnmpClient& client, const char* agent, const char* community,
                const SnmpSessionSettings& session, std::function<bool()> cancelled = {},
                const SnmpSecurity* security = nullptr);

    // One exchange: the request gets the session's address, community or
    // security, port, time limit and re-sends; with repetitions above 0 a GETBULK.
    // Nothing (no request sent) once the budget is spent or the run was cancelled.
    std::optional<SnmpReply> Exchange(std::vector<std::vector<std::uint32_t>> oids, bool next,
                                      int repetitions = 0);

    // v2c and v3 walk with GETBULK, v1 with GETNEXT.
    bool Bulk() const {
        return m_security != nullptr && m_security->Version != SnmpProtocolVersion::V1;
    }

    // Why the last Exchange sent nothing.
    bool OutOfTime() const { return m_outOfTime; }
    bool Cancelled() const { return m_cancelled; }

  private:
    SnmpClient& m_client;
    const char* m_agent;
    const char* m_community;
    SnmpSessionSettings m_session;
    std::function<bool()> m_isCancelled;
    const SnmpSecurity* m_security;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_outOfTime = false;
    bool m_cancelled = false;
};

// One row of a walked table: its index (the sub-identifiers after the column) and
// one value per column asked for; a column the row lacks stays empty.
struct WalkRow {
    std::vector<std::uint32_t> Index;
    std::vector<std::optional<SnmpBinding>> Cells;
};

enum class WalkEnd {
    Complete,   // every column ended (or reached the row limit)
    Unanswered, // the agent stopped answering; the rows read so far are kept
    OutOfTime,  // the printer's budget was spent; the rows read so far are kept
    Cancelled,  // the run was cancelled
};

// Walks the given columns of a table entry side by side with GETNEXT (GETBULK
// over v2c and v3), several columns in one request, and gives the rows ordered by index, at most
// maxRows of them. A column ends where the agent leaves it, answers with an error for it or with an
// object that does not come after the one asked for (an agent that repeats itself or goes backwards
// never keeps the walk going), or after maxRows values.
WalkEnd WalkColumns(WalkSession& session, const std::vector<std::uint32_t>& entry,
                    const std::vector<std::uint32_t>& columns, int maxRows,
                    std::vector<WalkRow>& rows);

// Asks for one object with GET; nothing when it is not answered with a value.
std::optional<SnmpBinding> GetObject(WalkSession& session, const std::vector<std::uint32_t>& oid);

} // namespace qivor
