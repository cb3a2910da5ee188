#include "qivor/snmp/netsnmp_client.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace qivor {

namespace {

void InitialiseNetSnmpOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // No log output of any kind: a handler that drops messages of every
        // priority (with no handler at all the library falls back to stderr).
        // No configuration or persistent files, and an empty MIB search path so
        // that no MIB file is read.
        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_ERRORS, 0);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
        netsnmp_set_mib_directory("");
        init_snmp("qivor");
    });
}

void AppendSigned(SnmpReply& reply, long value) {
    // Minimal two's complement, big-endian.
    std::uint8_t octets[sizeof(long)];
    auto bits = static_cast<unsigned long>(value);
    for (std::size_t i = 0; i < sizeof(long); ++i)
        octets[sizeof(long) - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    std::size_t start = 0;
    while (start + 1 < sizeof(long) &&
           ((octets[start] == 0x00 && (octets[start + 1] & 0x80) == 0) ||
            (octets[start] == 0xFF && (octets[start + 1] & 0x80) != 0)))
        ++start;
    reply.Value.assign(octets + start, octets + sizeof(long));
}

void AppendUnsigned(SnmpReply& reply, std::uint64_t value) {
    reply.Value.clear();
    reply.Value.push_back(0); // keeps the value unsigned, as BER does
    for (int shift = 56; shift >= 0; shift -= 8)
        reply.Value.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendBase128(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

// Minimal big-endian two's complement of a 64-bit number, as BER writes an
// integer; an unsigned one keeps a leading zero octet when its top bit is set.
std::vector<std::uint8_t> MinimalOctets(std::uint64_t bits, bool isSigned) {
    std::uint8_t octets[9];
    octets[0] = (isSigned && (bits >> 63) != 0) ? 0xFF : 0x00;
    for (int i = 0; i < 8; ++i)
        octets[8 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    std::size_t start = 0;
    while (start + 1 < sizeof octets &&
           ((octets[start] == 0x00 && (octets[start + 1] & 0x80) == 0) ||
            (octets[start] == 0xFF && (octets[start + 1] & 0x80) != 0)))
        ++start;
    return std::vector<std::uint8_t>(octets + start, octets + sizeof octets);
}

// net-snmp unwraps a float, double or 64-bit number that an agent sends inside
// an Opaque and hands it over under a type of its own. It is wrapped again here
// (extension tag, inner type, length, value) so that it renders like every other
// Opaque, as the octets that arrived. False for any other type.
bool CopyWrappedOpaque(const netsnmp_variable_list& var, SnmpReply& reply) {
#ifdef NETSNMP_WITH_OPAQUE_SPECIAL_TYPES
    std::vector<std::uint8_t> inner;
    switch (var.type) {
    case ASN_OPAQUE_FLOAT: {
        if (var.val.floatVal == nullptr || var.val_len < sizeof(float))
            return false;
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof(float));
        std::memcpy(&bits, var.val.floatVal, sizeof bits);
        for (int shift = 24; shift >= 0; shift -= 8)
            inner.push_back(static_cast<std::uint8_t>(bits >> shift));
        break;
    }
    case ASN_OPAQUE_DOUBLE: {
        if (var.val.doubleVal == nullptr || var.val_len < sizeof(double))
            return false;
        std::uint64_t bits = 0;
        static_assert(sizeof bits == sizeof(double));
        std::memcpy(&bits, var.val.doubleVal, sizeof bits);
        for (int shift = 56; shift >= 0; shift -= 8)
            inner.push_back(static_cast<std::uint8_t>(bits >> shift));
        break;
    }
    case ASN_OPAQUE_COUNTER64:
    case ASN_OPAQUE_U64:
    case ASN_OPAQUE_I64: {
        if (var.val.counter64 == nullptr)
            return false;
        const std::uint64_t bits =
            (static_cast<std::uint64_t>(var.val.counter64->high & 0xFFFFFFFFu) << 32) |
            (var.val.counter64->low & 0xFFFFFFFFu);
        inner = MinimalOctets(bits, var.type == ASN_OPAQUE_I64);
        break;
    }
    default:
        return false;
    }
    reply.Tag = ASN_OPAQUE;
    reply.Value = {static_cast<std::uint8_t>(ASN_OPAQUE_TAG1), var.type,
                   static_cast<std::uint8_t>(inner.size())};
    reply.Value.insert(reply.Value.end(), inner.begin(), inner.end());
    return true;
#else
    (void)var;
    (void)reply;
    return false;
#endif
}

// Hands the decoded value back as its BER tag and contents octets, the form the
// renderer takes.
void CopyValue(const netsnmp_variable_list& var, SnmpReply& reply) {
    reply.Tag = var.type;
    reply.Value.clear();
    if (CopyWrappedOpaque(var, reply))
        return;
    switch (var.type) {
    case ASN_INTEGER:
        if (var.val.integer != nullptr)
            AppendSigned(reply, *var.val.integer);
        break;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
        if (var.val.integer != nullptr)
            AppendUnsigned(reply, static_cast<std::uint32_t>(*var.val.integer));
        break;
    case ASN_COUNTER64:
        if (var.val.counter64 != nullptr)
            AppendUnsigned(reply, (static_cast<std::uint64_t>(var.val.counter64->high) << 32) |
                                      (var.val.counter64->low & 0xFFFFFFFFu));
        break;
    case ASN_OBJECT_ID: {
        if (var.val.objid == nullptr)
            break;
        const std::size_t count = var.val_len / sizeof(oid);
        if (count == 0)
            break;
        const std::uint32_t first = static_cast<std::uint32_t>(var.val.objid[0]);
        const std::uint32_t second = count > 1 ? static_cast<std::uint32_t>(var.val.objid[1]) : 0;
        AppendBase128(reply.Value, first * 40 + second);
        for (std::size_t i = 2; i < count; ++i)
            AppendBase128(reply.Value, static_cast<std::uint32_t>(var.val.objid[i]));
        break;
    }
    case ASN_NULL:
        break;
    default:
        // Octet strings, BITS, IpAddress, Opaque and anything else: the octets as they came.
        if (var.val.string != nullptr && var.val_len > 0)
            reply.Value.assign(var.val.string, var.val.string + var.val_len);
        break;
    }
}

} // namespace

NetSnmpClient::NetSnmpClient() {
    InitialiseNetSnmpOnce();
}

SnmpReply NetSnmpClient::Get(const SnmpRequest& request) {
    InitialiseNetSnmpOnce();
    SnmpReply reply;

    char peer[64];
    std::snprintf(peer, sizeof peer, "udp:%s:%d", request.Agent, request.Port);
    // net-snmp wants a writable community; it copies it when the session opens.
    const std::unique_ptr<char, decltype(&std::free)> community(strdup(request.Community),
                                                                &std::free);
    if (community == nullptr) {
        reply.Outcome = SnmpOutcome::NoMemoryCommunity;
        return reply;
    }

    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_1;
    settings.peername = peer;
    settings.community = reinterpret_cast<u_char*>(community.get());
    settings.community_len = std::strlen(community.get());
    // net-snmp counts in microseconds; 0 or less would make it choose its own default.
    const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(request.Timeout);
    settings.timeout = timeout.count() > 0 ? static_cast<long>(timeout.count()) : 1L;
    settings.retries = request.Retries;

    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    if (pdu == nullptr) {
        reply.Outcome = SnmpOutcome::NoMemoryBinding;
        return reply;
    }
    oid name[MAX_OID_LEN];
    const std::size_t length = request.OidLength < MAX_OID_LEN ? request.OidLength : MAX_OID_LEN;
    for (std::size_t i = 0; i < length; ++i)
        name[i] = request.Oid[i];
    if (snmp_add_null_var(pdu, name, length) == nullptr) {
        snmp_free_pdu(pdu);
        reply.Outcome = SnmpOutcome::NoMemoryBinding;
        return reply;
    }

    void* session = snmp_sess_open(&settings);
    if (session == nullptr) {
        snmp_free_pdu(pdu);
        reply.Outcome = SnmpOutcome::OpenFailed;
        return reply;
    }

    netsnmp_pdu* response = nullptr;
    const int status = snmp_sess_synch_response(session, pdu, &response);
    if (status == STAT_SUCCESS && response != nullptr) {
        if (response->errstat != SNMP_ERR_NOERROR) {
            reply.Outcome = SnmpOutcome::ErrorStatus;
            reply.ErrorStatus = static_cast<int>(response->errstat);
        } else if (response->variables != nullptr) {
            reply.Outcome = SnmpOutcome::Answered;
            CopyValue(*response->variables, reply);
        } else {
            // An answer without its binding carries nothing to show.
            reply.Outcome = SnmpOutcome::Answered;
            reply.Tag = ASN_OCTET_STR;
        }
    } else {
        reply.Outcome = SnmpOutcome::NoResponse;
    }
    if (response != nullptr)
        snmp_free_pdu(response);

    if (snmp_sess_close(session) == 0)
        reply.Outcome = SnmpOutcome::CloseFailed;
    return reply;
}

} // namespace qivor
