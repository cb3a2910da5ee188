#include "qivor/snmp/netsnmp_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "qivor/model/unique_fd.h"

namespace qivor {

namespace {

// The largest datagram UDP over IPv4 can carry.
constexpr std::size_t kMaxDatagram = 65535;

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
        // Requests are encoded back to front (the library's default, made sure of here).
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_REVERSE_ENCODE, 1);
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

// net-snmp keeps error texts, counters and its request-ID source in globals
// that its single-session calls write unguarded. Every call into the library
// holds this lock; building and reading a message takes microseconds, so the
// workers still wait for their agents side by side.
std::mutex& LibraryMutex() {
    static std::mutex mutex;
    return mutex;
}

struct PduFree {
    void operator()(netsnmp_pdu* pdu) const { snmp_free_pdu(pdu); }
};
using PduPtr = std::unique_ptr<netsnmp_pdu, PduFree>;

// The encoded GetRequest (or GetNextRequest) and its request ID, or an outcome telling why it
// could not be made.
struct EncodedRequest {
    SnmpOutcome Failure = SnmpOutcome::Answered;
    long RequestId = 0;
    std::vector<std::uint8_t> Octets;
};

EncodedRequest EncodeGet(const SnmpRequest& request) {
    EncodedRequest encoded;
    std::vector<u_char> community(request.Community,
                                  request.Community + std::strlen(request.Community));
    netsnmp_session settings;
    std::lock_guard lock(LibraryMutex());
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_1;
    settings.community = community.data();
    settings.community_len = community.size();

    const PduPtr pdu(snmp_pdu_create(request.GetNext ? SNMP_MSG_GETNEXT : SNMP_MSG_GET));
    if (pdu == nullptr) {
        encoded.Failure = SnmpOutcome::NoMemoryBinding;
        return encoded;
    }
    pdu->version = SNMP_VERSION_1;
    oid name[MAX_OID_LEN];
    const std::size_t length = request.OidLength < MAX_OID_LEN ? request.OidLength : MAX_OID_LEN;
    for (std::size_t i = 0; i < length; ++i)
        name[i] = request.Oid[i];
    if (snmp_add_null_var(pdu.get(), name, length) == nullptr) {
        encoded.Failure = SnmpOutcome::NoMemoryBinding;
        return encoded;
    }
    // The message is encoded back to front: it ends at the end of the buffer
    // and is offset octets long.
    std::size_t size = 512;
    std::size_t offset = 0;
    auto* buffer = static_cast<u_char*>(std::malloc(size));
    const bool built =
        buffer != nullptr && snmp_build(&buffer, &size, &offset, &settings, pdu.get()) == 0;
    if (built) {
        encoded.RequestId = pdu->reqid;
        encoded.Octets.assign(buffer + size - offset, buffer + size);
    } else {
        encoded.Failure = SnmpOutcome::NoMemoryBinding;
    }
    std::free(buffer);
    return encoded;
}

// Reads one datagram from the agent. True when it is the answer to this request:
// a version 1 GetResponse with the request's ID and community. Anything else,
// unreadable messages included, is not an answer and leaves reply untouched.
bool ReadAnswer(const std::uint8_t* data, std::size_t length, long requestId, const char* community,
                SnmpReply& reply) {
    std::vector<u_char> message(data, data + length);
    std::lock_guard lock(LibraryMutex());
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_1;
    const PduPtr pdu(static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu))));
    if (pdu == nullptr)
        return false;
    const std::size_t communityLength = std::strlen(community);
    const bool answer =
        snmp_parse(nullptr, &settings, pdu.get(), message.data(), message.size()) == 0 &&
        pdu->version == SNMP_VERSION_1 && pdu->command == SNMP_MSG_RESPONSE &&
        pdu->reqid == requestId && pdu->community_len == communityLength &&
        (communityLength == 0 || std::memcmp(pdu->community, community, communityLength) == 0);
    if (answer) {
        if (pdu->errstat != SNMP_ERR_NOERROR) {
            reply.Outcome = SnmpOutcome::ErrorStatus;
            reply.ErrorStatus = static_cast<int>(pdu->errstat);
        } else if (pdu->variables != nullptr) {
            reply.Outcome = SnmpOutcome::Answered;
            CopyValue(*pdu->variables, reply);
            const netsnmp_variable_list& var = *pdu->variables;
            for (std::size_t i = 0; var.name != nullptr && i < var.name_length; ++i)
                reply.Name.push_back(static_cast<std::uint32_t>(var.name[i]));
        } else {
            // An answer without its binding carries nothing to show.
            reply.Outcome = SnmpOutcome::Answered;
            reply.Tag = ASN_OCTET_STR;
        }
    }
    return answer;
}

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_family == b.sin_family && a.sin_addr.s_addr == b.sin_addr.s_addr &&
           a.sin_port == b.sin_port;
}

// Waits up to timeout for the answer on socket fd, ignoring every datagram that
// does not come from the agent's address and port or is not the answer.
bool AwaitAnswer(int fd, const sockaddr_in& agent, std::chrono::milliseconds timeout,
                 long requestId, const char* community, SnmpReply& reply) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    std::vector<std::uint8_t> datagram(kMaxDatagram);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = recvfrom(fd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received <= 0 || fromLength != sizeof from || !SameEndpoint(from, agent))
            continue;
        if (ReadAnswer(datagram.data(), static_cast<std::size_t>(received), requestId, community,
                       reply))
            return true;
    }
}

} // namespace

NetSnmpClient::NetSnmpClient() {
    InitialiseNetSnmpOnce();
}

// The exchange runs on a socket of our own rather than in the library's session:
// only the agent the request went to can answer it, and no library global is
// touched outside the lock while the workers wait.
SnmpReply NetSnmpClient::Get(const SnmpRequest& request) {
    InitialiseNetSnmpOnce();
    SnmpReply reply;

    sockaddr_in agent{};
    agent.sin_family = AF_INET;
    agent.sin_port = htons(static_cast<std::uint16_t>(request.Port));
    if (request.Port <= 0 || request.Port > 0xFFFF ||
        inet_pton(AF_INET, request.Agent, &agent.sin_addr) != 1) {
        reply.Outcome = SnmpOutcome::OpenFailed;
        return reply;
    }

    const EncodedRequest encoded = EncodeGet(request);
    if (encoded.Failure != SnmpOutcome::Answered) {
        reply.Outcome = encoded.Failure;
        return reply;
    }

    UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.IsOpen()) {
        reply.Outcome = SnmpOutcome::OpenFailed;
        return reply;
    }
    // A time limit of 0 would be no wait at all; the shortest wait is 1 ms.
    const std::chrono::milliseconds timeout =
        request.Timeout.count() > 0 ? request.Timeout : std::chrono::milliseconds(1);
    bool answered = false;
    for (int attempt = 0; attempt <= request.Retries && !answered; ++attempt) {
        // A request that cannot be sent gets no answer.
        if (sendto(fd.Get(), encoded.Octets.data(), encoded.Octets.size(), 0,
                   reinterpret_cast<const sockaddr*>(&agent), sizeof agent) < 0)
            break;
        answered =
            AwaitAnswer(fd.Get(), agent, timeout, encoded.RequestId, request.Community, reply);
    }
    if (!answered)
        reply.Outcome = SnmpOutcome::NoResponse;
    if (close(fd.Release()) != 0)
        reply.Outcome = SnmpOutcome::CloseFailed;
    return reply;
}

} // namespace qivor
