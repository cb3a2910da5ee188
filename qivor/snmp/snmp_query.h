#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "qivor/snmp/snmp_client.h"

namespace qivor {

// Size of the result text buffer of SnmpQuery, terminating NUL included.
inline constexpr std::size_t kSnmpResultSize = 1024;
// Longest object identifier we parse (sub-identifiers).
inline constexpr std::size_t kSnmpMaxOidLength = 128;

enum class SnmpStatus : int {
    Answered = 0,
    NoResponse = 1,
    Failed = 2,
};

// The session values the query reads at each call, derived once from the working
// values of the settings (MakePrinterQueryContext); passed on to the client as they are.
struct SnmpSessionSettings {
    std::chrono::milliseconds Timeout{}; // time limit of each try
    int RetryCount = 0;                  // re-sends, never negative
    int SnmpPort = 0;
};

// Asks one agent for one object and renders the answer into result (always
// NUL-terminated, at most kSnmpResultSize - 1 characters). Reentrant.
SnmpStatus SnmpQuery(SnmpClient& client, const SnmpSessionSettings& settings, const char* agent,
                     const char* community, const char* oidText, char (&result)[kSnmpResultSize]);

// The same for a printer spoken to with its own version and credentials.
SnmpStatus SnmpQuery(SnmpClient& client, const SnmpSessionSettings& settings, const char* agent,
                     const SnmpSecurity& security, const char* oidText,
                     char (&result)[kSnmpResultSize]);

// Whether a Failed result text says that an SNMPv3 agent refused the
// request's security (a report, or an answer that did not check out) rather
// than that the request could not be made.
bool IsSecurityFailure(const char* resultText);

// Parses ".1.3.6.1..." (leading dot, numeric sub-identifiers of at most 32 bits).
// Returns the number of sub-identifiers, 0 when the text does not parse.
std::size_t ParseOidText(const char* text, std::uint32_t (&oid)[kSnmpMaxOidLength]);

} // namespace qivor
