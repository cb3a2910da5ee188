#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qivor {

// One SNMPv1 GET (or GETNEXT) with one variable binding, as the query engine
// needs it from whatever SNMP library sits underneath. Implementations are called from several
// worker threads at once and keep no state between calls.

struct SnmpRequest {
    const char* Agent = ""; // dotted IPv4 address
    const char* Community = "";
    const std::uint32_t* Oid = nullptr; // parsed object identifier
    std::size_t OidLength = 0;
    std::chrono::milliseconds Timeout{}; // time limit of each try
    int Retries = 0;                     // re-sends after the first try, never negative
    int Port = 0;                        // agent's UDP port
    bool GetNext = false;                // GETNEXT: the object that follows Oid
};

enum class SnmpOutcome {
    Answered,          // the agent answered with error status 0; Tag and Value hold the value
    ErrorStatus,       // the agent answered with an error status above 0
    NoResponse,        // no answer within the time limit and re-sends
    NoMemoryAgent,     // the client could not hold a copy of the agent address
    NoMemoryCommunity, // ... of the community
    NoMemoryOid,       // ... of the object identifier
    NoMemoryBinding,   // ... of the variable-binding list
    OpenFailed,        // the session could not be opened
    CloseFailed,       // the session could not be closed (whatever the exchange gave)
};

struct SnmpReply {
    SnmpOutcome Outcome = SnmpOutcome::NoResponse;
    int ErrorStatus = 0;
    std::uint8_t Tag = 0;            // BER type tag of the returned value
    std::vector<std::uint8_t> Value; // BER contents octets of the returned value
    std::vector<std::uint32_t> Name; // object identifier of the returned binding (GETNEXT)
};

class SnmpClient {
  public:
    virtual ~SnmpClient() = default;
    virtual SnmpReply Get(const SnmpRequest& request) = 0;
};

} // namespace qivor
