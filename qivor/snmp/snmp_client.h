#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qivor/snmp/snmp_security.h"

namespace qivor {

class WideClient;

// One GET, GETNEXT or GETBULK with one variable binding, as the query engine
// needs it from whatever SNMP library sits underneath: SNMPv1 with the community
// by default, v2c or v3 when the request carries a security. Implementations are
// called from several worker threads at once.

struct SnmpRequest {
    const char* Agent = ""; // dotted IPv4 address
    const char* Community = "";
    const std::uint32_t* Oid = nullptr; // parsed object identifier
    std::size_t OidLength = 0;
    std::chrono::milliseconds Timeout{}; // time limit of each try
    int Retries = 0;                     // re-sends after the first try, never negative
    int Port = 0;                        // agent's UDP port
    bool GetNext = false;                // GETNEXT: the object that follows Oid
    // v2c and v3 only: a GETBULK for up to this many objects that follow Oid
    // (non-repeaters 0). Ignored over v1, and when 0.
    int MaxRepetitions = 0;
    // Version and credentials; null is SNMPv1 with Community. When set, its own
    // community (v1, v2c) or user (v3) is used and Community is not.
    const SnmpSecurity* Security = nullptr;
    // When not empty, the request carries these bindings instead of Oid, in this
    // order (several columns of a table in one exchange, GET or GETNEXT).
    std::vector<std::vector<std::uint32_t>> Oids;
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
    // SNMPv3: the agent refused the request with a report, or its answer could
    // not be verified; each is a fault of the user's settings, not of the network.
    UnknownUser,              // usmStatsUnknownUserNames
    WrongDigest,              // usmStatsWrongDigests, or an answer that failed our check
    UnknownContext,           // snmpUnknownContexts or snmpUnavailableContexts
    UnsupportedSecurityLevel, // usmStatsUnsupportedSecLevels
    DecryptionError,          // usmStatsDecryptionErrors
    NotInTimeWindow,          // usmStatsNotInTimeWindows even after the clocks were matched
    UnknownEngine,            // usmStatsUnknownEngineIDs after discovery
    SecurityUnusable,         // the library cannot use these protocols or keys
};

// One binding of an answer. Tag 0x80, 0x81 or 0x82 (v2c and v3) is the
// exception noSuchObject, noSuchInstance or endOfMibView, with no value.
struct SnmpBinding {
    std::vector<std::uint32_t> Name;
    std::uint8_t Tag = 0;
    std::vector<std::uint8_t> Value;
};

// The most objects one GETBULK of a walk asks for: enough to read a printer's
// tables in a few exchanges, few enough for the answer to stay a small datagram.
inline constexpr int kBulkMaxRepetitions = 16;

inline constexpr std::uint8_t kNoSuchObjectTag = 0x80;
inline constexpr std::uint8_t kNoSuchInstanceTag = 0x81;
inline constexpr std::uint8_t kEndOfMibViewTag = 0x82;

inline bool IsSnmpException(std::uint8_t tag) {
    return tag == kNoSuchObjectTag || tag == kNoSuchInstanceTag || tag == kEndOfMibViewTag;
}

struct SnmpReply {
    SnmpOutcome Outcome = SnmpOutcome::NoResponse;
    int ErrorStatus = 0;
    std::uint8_t Tag = 0;            // BER type tag of the returned value
    std::vector<std::uint8_t> Value; // BER contents octets of the returned value
    std::vector<std::uint32_t> Name; // object identifier of the returned binding (GETNEXT)
    int ErrorIndex = 0;              // with ErrorStatus: the binding it is about, from 1
    // Every binding of a GETBULK answer or of a request of several bindings, in
    // order, exceptions included; an integer comes with the octets the agent sent
    // (v1, v2c), so a value wider than its type is seen as such. For a GET or
    // GETNEXT of one binding it is in Tag, Value and Name; an exception there makes
    // the outcome ErrorStatus with ErrorStatus 2, as noSuchName does over v1.
    std::vector<SnmpBinding> Bindings;
};

class SnmpClient {
  public:
    virtual ~SnmpClient() = default;
    virtual SnmpReply Get(const SnmpRequest& request) = 0;
    // The exchanges of the wide collection over the same library, or null when
    // this client has none (the collection then keeps to its batches).
    virtual std::unique_ptr<WideClient> OpenWideClient();
};

} // namespace qivor
