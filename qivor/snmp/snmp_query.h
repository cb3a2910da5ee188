#pragma once

#include <cstddef>
#include <cstdint>

#include "qivor/snmp/snmp_client.h"

namespace qivor {

// Size of the result text buffer of SnmpQuery, terminating NUL included.
inline constexpr std::size_t SnmpResultSize = 1024;
// Longest object identifier we parse (sub-identifiers).
inline constexpr std::size_t SnmpMaxOidLength = 128;

enum class SnmpStatus : int {
    Answered = 0,
    NoResponse = 1,
    Failed = 2,
};

// The session values the query reads at each call (working values of the settings).
struct SnmpSessionSettings {
    int TimeoutSeconds = 2;
    int RetryCount = 0;
    int SnmpPort = 161;
};

// Asks one agent for one object and renders the answer into result (always
// NUL-terminated, at most SnmpResultSize - 1 characters). Reentrant.
SnmpStatus SnmpQuery(SnmpClient& client, const SnmpSessionSettings& settings, const char* agent,
                     const char* community, const char* oidText, char (&result)[SnmpResultSize]);

// Parses ".1.3.6.1..." (leading dot, numeric sub-identifiers of at most 32 bits).
// Returns the number of sub-identifiers, 0 when the text does not parse.
std::size_t ParseOidText(const char* text, std::uint32_t (&oid)[SnmpMaxOidLength]);

} // namespace qivor
