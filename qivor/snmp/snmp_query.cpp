/*
 * Turns one SNMP GET into a text result and a three-way status. Both SnmpQuery overloads funnel
 * into Query, which parses the dotted identifier with ParseOidText, builds an SnmpRequest from the
 * session settings and hands it to the client. Query then maps the reply outcome either to the
 * rendered value (via RenderSnmpValue) or to a fixed message. FailureText holds those messages.
 * Every v3 security message starts with "SNMPv3 ", which is the prefix IsSecurityFailure tests
 * for.
 */
#include "qivor/snmp/snmp_query.h"

#include <cstring>
#include <new>

#include "qivor/model/fixed_text.h"
#include "qivor/snmp/snmp_value.h"

namespace qivor {

namespace {

// Maps a non-answer outcome to its fixed result text; any outcome not listed, including one mapped
// from an allocation failure, reads as the OID program error.
const char* FailureText(SnmpOutcome outcome) {
    switch (outcome) {
    case SnmpOutcome::NoMemoryAgent:
        return "SNMP Program Error(agent)";
    case SnmpOutcome::NoMemoryCommunity:
        return "SNMP Program Error(community)";
    case SnmpOutcome::NoMemoryOid:
        return "SNMP Program Error(oidlist)";
    case SnmpOutcome::NoMemoryBinding:
        return "SNMP Program Error(OID)";
    case SnmpOutcome::OpenFailed:
        return "SNMP Open Error";
    case SnmpOutcome::CloseFailed:
        return "SNMP Close Error";
    case SnmpOutcome::UnknownUser:
        return "SNMPv3 Unknown User";
    case SnmpOutcome::WrongDigest:
        return "SNMPv3 Wrong Digest (passphrase or protocol)";
    case SnmpOutcome::UnknownContext:
        return "SNMPv3 Unknown Context";
    case SnmpOutcome::UnsupportedSecurityLevel:
        return "SNMPv3 Unsupported Security Level";
    case SnmpOutcome::DecryptionError:
        return "SNMPv3 Decryption Error (privacy passphrase or protocol)";
    case SnmpOutcome::NotInTimeWindow:
        return "SNMPv3 Not In Time Window";
    case SnmpOutcome::UnknownEngine:
        return "SNMPv3 Unknown Engine ID";
    case SnmpOutcome::SecurityUnusable:
        return "SNMPv3 Security Error (protocol not available)";
    default:
        return "SNMP Program Error(OID)";
    }
}

} // namespace

// Compares only the first seven characters, so resultText must be non-null and NUL-terminated;
// "SNMP Open Error" fails the test, "SNMPv3 Unknown User" passes.
bool IsSecurityFailure(const char* resultText) {
    return std::strncmp(resultText, "SNMPv3 ", 7) == 0;
}

// Example: ".1.3.6.1" fills oid with 1, 3, 6, 1 and returns 4; "1.3" (no leading dot), ".1."
// (empty sub-identifier), ".1" (only one) and ".1.3x" (trailing text) all return 0.
std::size_t ParseOidText(const char* text, std::uint32_t (&oid)[kSnmpMaxOidLength]) {
    if (text == nullptr || *text != '.')
        return 0;
    std::size_t length = 0;
    const char* p = text;
    while (*p == '.') {
        ++p;
        // The length check comes before any digit is stored, so a 129th sub-identifier is refused
        // instead of written past the array.
        if (*p < '0' || *p > '9' || length == kSnmpMaxOidLength)
            return 0;
        std::uint64_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(*p - '0');
            // Accumulates in 64 bits so the test catches a value above 4294967295 before it could
            // wrap; the whole text is then refused.
            if (value > 0xFFFFFFFFu)
                return 0;
            ++p;
        }
        oid[length++] = static_cast<std::uint32_t>(value);
    }
    // An absolute identifier has at least two sub-identifiers and nothing after them.
    if (*p != '\0' || length < 2)
        return 0;
    return length;
}

namespace {

SnmpStatus Query(SnmpClient& client, const SnmpSessionSettings& settings, const char* agent,
                 const char* community, const SnmpSecurity* security, const char* oidText,
                 char (&result)[kSnmpResultSize]) {
    // Cleared first so result holds a string even before one of the branches below writes its
    // text; every return path then overwrites it.
    result[0] = '\0';

    char agentCopy[20];
    char communityCopy[256];
    char oidCopy[kSnmpResultSize];
    // The request is built from these local copies, so the pointers it carries stay valid for the
    // whole Get call.
    CopyText(agentCopy, agent);
    CopyText(communityCopy, community);
    CopyText(oidCopy, oidText);

    std::uint32_t oid[kSnmpMaxOidLength];
    const std::size_t oidLength = ParseOidText(oidCopy, oid);
    if (oidLength == 0) {
        CopyText(result, "SNMP oidlist Error");
        return SnmpStatus::Failed;
    }

    SnmpRequest request;
    request.Agent = agentCopy;
    request.Community = communityCopy;
    request.Oid = oid;
    request.OidLength = oidLength;
    request.Timeout = settings.Timeout;
    request.Retries = settings.RetryCount;
    request.Port = settings.SnmpPort;
    request.Security = security;

    SnmpReply reply;
    // An allocation failure inside the client is reported like any other program error instead of
    // escaping the call.
    try {
        reply = client.Get(request);
    } catch (const std::bad_alloc&) {
        reply.Outcome = SnmpOutcome::NoMemoryBinding;
    }
    switch (reply.Outcome) {
    case SnmpOutcome::Answered:
        RenderSnmpValue(reply.Tag, reply.Value.data(), reply.Value.size(), result);
        return SnmpStatus::Answered;
    // The agent did answer, only with an error status, so the status is Answered and the text
    // tells the caller the object is not supported.
    case SnmpOutcome::ErrorStatus:
        CopyText(result, "Not Support");
        return SnmpStatus::Answered;
    case SnmpOutcome::NoResponse:
        CopyText(result, "No Response");
        return SnmpStatus::NoResponse;
    default:
        CopyText(result, FailureText(reply.Outcome));
        return SnmpStatus::Failed;
    }
}

} // namespace

SnmpStatus SnmpQuery(SnmpClient& client, const SnmpSessionSettings& settings, const char* agent,
                     const char* community, const char* oidText, char (&result)[kSnmpResultSize]) {
    // No security: the client speaks v1 with the plain community.
    return Query(client, settings, agent, community, nullptr, oidText, result);
}

SnmpStatus SnmpQuery(SnmpClient& client, const SnmpSessionSettings& settings, const char* agent,
                     const SnmpSecurity& security, const char* oidText,
                     char (&result)[kSnmpResultSize]) {
    // The community is taken from the security value itself, so v1 and v2c requests authenticate
    // with security.Community while v3 uses security.Usm.
    return Query(client, settings, agent, security.Community.c_str(), &security, oidText, result);
}

} // namespace qivor
