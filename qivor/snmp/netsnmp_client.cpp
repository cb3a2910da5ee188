#include "qivor/snmp/netsnmp_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "qivor/model/unique_fd.h"
#include "qivor/snmp/ber_bindings.h"
#include "qivor/snmp/netsnmp_shared.h"
#include "qivor/snmp/wide_netsnmp_client.h"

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

// Overwrites secrets (keys, passphrases) before their memory is given back.
void Wipe(void* data, std::size_t size) {
    auto* volatile bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

// The version and credentials of one request, resolved once.
struct Target {
    long Version = SNMP_VERSION_1;
    std::string Community;
    const SnmpUserSecurity* Usm = nullptr;
};

Target MakeTarget(const SnmpRequest& request) {
    Target target;
    if (request.Security == nullptr) {
        target.Community = request.Community;
        return target;
    }
    switch (request.Security->Version) {
    case SnmpProtocolVersion::V1:
        target.Community = request.Security->Community;
        break;
    case SnmpProtocolVersion::V2c:
        target.Version = SNMP_VERSION_2c;
        target.Community = request.Security->Community;
        break;
    case SnmpProtocolVersion::V3:
        target.Version = SNMP_VERSION_3;
        target.Usm = &request.Security->Usm;
        break;
    }
    return target;
}

// The v3 keys of one request: the protocols and the keys made from the
// passphrases (Ku, localised for each engine as messages are built).
class UserKeys {
  public:
    UserKeys() = default;
    UserKeys(const UserKeys&) = delete;
    UserKeys& operator=(const UserKeys&) = delete;
    ~UserKeys() {
        Wipe(m_authKey, sizeof m_authKey);
        Wipe(m_privKey, sizeof m_privKey);
    }

    // False when the library cannot use the protocols or make the keys.
    bool Make(const SnmpUserSecurity& usm) {
        m_usm = &usm;
        m_level = usm.Level == SnmpSecurityLevel::AuthPriv     ? SNMP_SEC_LEVEL_AUTHPRIV
                  : usm.Level == SnmpSecurityLevel::AuthNoPriv ? SNMP_SEC_LEVEL_AUTHNOPRIV
                                                               : SNMP_SEC_LEVEL_NOAUTH;
        if (m_level == SNMP_SEC_LEVEL_NOAUTH)
            return true;
        if (!AuthOid(usm.AuthProtocol))
            return false;
        m_authKeyLength = sizeof m_authKey;
        if (generate_Ku(m_authOid, m_authOidLength,
                        reinterpret_cast<const u_char*>(usm.AuthPassphrase.data()),
                        usm.AuthPassphrase.size(), m_authKey, &m_authKeyLength) != SNMPERR_SUCCESS)
            return false;
        if (m_level != SNMP_SEC_LEVEL_AUTHPRIV)
            return true;
        if (!PrivOid(usm.PrivProtocol))
            return false;
        // The privacy key is made with the hash of the authentication protocol.
        m_privKeyLength = sizeof m_privKey;
        return generate_Ku(m_authOid, m_authOidLength,
                           reinterpret_cast<const u_char*>(usm.PrivPassphrase.data()),
                           usm.PrivPassphrase.size(), m_privKey,
                           &m_privKeyLength) == SNMPERR_SUCCESS;
    }

    int Level() const { return m_level; }

    // Fills the security fields of a session for the engine (empty for discovery,
    // which goes out without user or keys).
    void Fill(netsnmp_session& session, std::vector<u_char>& engineId, bool discovery) const {
        session.version = SNMP_VERSION_3;
        session.securityModel = SNMP_SEC_MODEL_USM;
        if (discovery) {
            session.securityLevel = SNMP_SEC_LEVEL_NOAUTH;
            session.securityName = const_cast<char*>("");
            session.securityNameLen = 0;
            session.contextName = const_cast<char*>("");
            session.contextNameLen = 0;
            return;
        }
        session.securityLevel = m_level;
        session.securityName = const_cast<char*>(m_usm->User.c_str());
        session.securityNameLen = m_usm->User.size();
        session.securityEngineID = engineId.data();
        session.securityEngineIDLen = engineId.size();
        session.contextEngineID = engineId.data();
        session.contextEngineIDLen = engineId.size();
        session.contextName = const_cast<char*>(m_usm->Context.c_str());
        session.contextNameLen = m_usm->Context.size();
        if (m_level == SNMP_SEC_LEVEL_NOAUTH) {
            session.securityAuthProto = usmNoAuthProtocol;
            session.securityAuthProtoLen = OID_LENGTH(usmNoAuthProtocol);
            session.securityPrivProto = usmNoPrivProtocol;
            session.securityPrivProtoLen = OID_LENGTH(usmNoPrivProtocol);
            return;
        }
        session.securityAuthProto = m_authOid;
        session.securityAuthProtoLen = m_authOidLength;
        std::memcpy(session.securityAuthKey, m_authKey, m_authKeyLength);
        session.securityAuthKeyLen = m_authKeyLength;
        if (m_level != SNMP_SEC_LEVEL_AUTHPRIV) {
            // Named outright: a user without a privacy protocol is not accepted.
            session.securityPrivProto = usmNoPrivProtocol;
            session.securityPrivProtoLen = OID_LENGTH(usmNoPrivProtocol);
            return;
        }
        session.securityPrivProto = m_privOid;
        session.securityPrivProtoLen = m_privOidLength;
        std::memcpy(session.securityPrivKey, m_privKey, m_privKeyLength);
        session.securityPrivKeyLen = m_privKeyLength;
    }

    const SnmpUserSecurity& Usm() const { return *m_usm; }

  private:
    bool AuthOid(SnmpAuthProtocol protocol) {
        switch (protocol) {
        case SnmpAuthProtocol::Md5:
            return SetAuth(usmHMACMD5AuthProtocol, OID_LENGTH(usmHMACMD5AuthProtocol));
        case SnmpAuthProtocol::Sha:
            return SetAuth(usmHMACSHA1AuthProtocol, OID_LENGTH(usmHMACSHA1AuthProtocol));
        case SnmpAuthProtocol::Sha224:
            return SetAuth(usmHMAC128SHA224AuthProtocol, OID_LENGTH(usmHMAC128SHA224AuthProtocol));
        case SnmpAuthProtocol::Sha256:
            return SetAuth(usmHMAC192SHA256AuthProtocol, OID_LENGTH(usmHMAC192SHA256AuthProtocol));
        case SnmpAuthProtocol::Sha384:
            return SetAuth(usmHMAC256SHA384AuthProtocol, OID_LENGTH(usmHMAC256SHA384AuthProtocol));
        case SnmpAuthProtocol::Sha512:
            return SetAuth(usmHMAC384SHA512AuthProtocol, OID_LENGTH(usmHMAC384SHA512AuthProtocol));
        }
        return false;
    }

    bool PrivOid(SnmpPrivProtocol protocol) {
        switch (protocol) {
        case SnmpPrivProtocol::Des:
            return SetPriv(usmDESPrivProtocol, OID_LENGTH(usmDESPrivProtocol));
        case SnmpPrivProtocol::Aes:
            return SetPriv(usmAESPrivProtocol, OID_LENGTH(usmAESPrivProtocol));
        case SnmpPrivProtocol::Aes192:
            return SetPriv(usmAES192PrivProtocol, OID_LENGTH(usmAES192PrivProtocol));
        case SnmpPrivProtocol::Aes256:
            return SetPriv(usmAES256PrivProtocol, OID_LENGTH(usmAES256PrivProtocol));
        }
        return false;
    }

    bool SetAuth(oid* protocol, std::size_t length) {
        m_authOid = protocol;
        m_authOidLength = static_cast<u_int>(length);
        return true;
    }

    bool SetPriv(oid* protocol, std::size_t length) {
        m_privOid = protocol;
        m_privOidLength = static_cast<u_int>(length);
        return true;
    }

    const SnmpUserSecurity* m_usm = nullptr;
    int m_level = SNMP_SEC_LEVEL_NOAUTH;
    oid* m_authOid = nullptr;
    u_int m_authOidLength = 0;
    oid* m_privOid = nullptr;
    u_int m_privOidLength = 0;
    u_char m_authKey[USM_AUTH_KU_LEN] = {};
    std::size_t m_authKeyLength = 0;
    u_char m_privKey[USM_PRIV_KU_LEN] = {};
    std::size_t m_privKeyLength = 0;
};

// While it lives (and the library lock is held), the library's user table holds
// this request's user with keys localised for the engine: building and reading
// v3 messages looks the user up there. It is taken out again at once, so no
// other request's keys are ever used and no key stays behind.
class InstalledUser {
  public:
    InstalledUser(const netsnmp_session& session) : m_session(session) {
        Remove();
        m_installed = usm_create_user_from_session(&m_session) == SNMPERR_SUCCESS;
    }
    ~InstalledUser() {
        Remove();
        Wipe(m_session.securityAuthKey, sizeof m_session.securityAuthKey);
        Wipe(m_session.securityPrivKey, sizeof m_session.securityPrivKey);
    }
    InstalledUser(const InstalledUser&) = delete;
    InstalledUser& operator=(const InstalledUser&) = delete;
    bool Installed() const { return m_installed; }

  private:
    void Remove() {
        if (m_session.securityEngineIDLen == 0)
            return;
        usmUser* user = usm_get_user(m_session.securityEngineID, m_session.securityEngineIDLen,
                                     m_session.securityName);
        if (user != nullptr) {
            usm_remove_user(user);
            usm_free_user(user);
        }
    }

    netsnmp_session m_session;
    bool m_installed = false;
};

using EncodedRequest = NetSnmpMessage;

int PduType(const SnmpRequest& request, const Target& target) {
    if (target.Version != SNMP_VERSION_1 && request.MaxRepetitions > 0)
        return SNMP_MSG_GETBULK;
    return request.GetNext ? SNMP_MSG_GETNEXT : SNMP_MSG_GET;
}

// Builds the message. With keys, a v3 message for the engine (a discovery probe
// without bindings when the engine is empty); without, v1 or v2c.
EncodedRequest Encode(const SnmpRequest& request, const Target& target, const UserKeys* keys,
                      std::vector<u_char>& engineId) {
    EncodedRequest encoded;
    std::vector<u_char> community(target.Community.begin(), target.Community.end());
    const bool discovery = keys != nullptr && engineId.empty();
    netsnmp_session settings;
    std::lock_guard lock(LibraryMutex());
    snmp_sess_init(&settings);
    settings.version = target.Version;
    if (keys != nullptr) {
        keys->Fill(settings, engineId, discovery);
    } else {
        settings.community = community.data();
        settings.community_len = community.size();
    }
    std::optional<InstalledUser> user;
    if (keys != nullptr && !discovery) {
        user.emplace(settings);
        if (!user->Installed()) {
            encoded.Failure = SnmpOutcome::SecurityUnusable;
            return encoded;
        }
        // An engine the library has no clock for yet gets one at zero, which the
        // first authenticated answer (or its report) then sets.
        u_int boots = 0;
        u_int time = 0;
        if (get_enginetime(engineId.data(), static_cast<u_int>(engineId.size()), &boots, &time,
                           FALSE) != SNMPERR_SUCCESS)
            set_enginetime(engineId.data(), static_cast<u_int>(engineId.size()), 0, 0, FALSE);
    }
    Wipe(settings.securityAuthKey, sizeof settings.securityAuthKey);
    Wipe(settings.securityPrivKey, sizeof settings.securityPrivKey);

    const PduPtr pdu(snmp_pdu_create(discovery ? SNMP_MSG_GET : PduType(request, target)));
    if (pdu == nullptr) {
        encoded.Failure = SnmpOutcome::NoMemoryBinding;
        return encoded;
    }
    pdu->version = target.Version;
    if (discovery) {
        // The probe goes out with an empty user name (the library's way of telling
        // an empty name from none).
        pdu->securityName = static_cast<char*>(std::calloc(1, 1));
        pdu->securityNameLen = 0;
        pdu->securityModel = SNMP_SEC_MODEL_USM;
        pdu->securityLevel = SNMP_SEC_LEVEL_NOAUTH;
        if (pdu->securityName == nullptr) {
            encoded.Failure = SnmpOutcome::NoMemoryBinding;
            return encoded;
        }
    }
    if (pdu->command == SNMP_MSG_GETBULK) {
        pdu->non_repeaters = 0;
        pdu->max_repetitions = request.MaxRepetitions;
    }
    if (!discovery) {
        auto add = [&pdu](const std::uint32_t* sub, std::size_t count) {
            oid name[MAX_OID_LEN];
            const std::size_t length = count < MAX_OID_LEN ? count : MAX_OID_LEN;
            for (std::size_t i = 0; i < length; ++i)
                name[i] = sub[i];
            return snmp_add_null_var(pdu.get(), name, length) != nullptr;
        };
        bool added = true;
        if (request.Oids.empty())
            added = add(request.Oid, request.OidLength);
        for (const std::vector<std::uint32_t>& name : request.Oids)
            added = added && add(name.data(), name.size());
        if (!added) {
            encoded.Failure = SnmpOutcome::NoMemoryBinding;
            return encoded;
        }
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
        encoded.MessageId = pdu->msgid;
        encoded.Octets.assign(buffer + size - offset, buffer + size);
    } else {
        encoded.Failure =
            keys != nullptr ? SnmpOutcome::SecurityUnusable : SnmpOutcome::NoMemoryBinding;
    }
    std::free(buffer);
    return encoded;
}

// The types whose value the library narrows to the width of a C long or of 32
// bits; their octets are taken from the message as the agent sent them.
bool IsIntegerType(std::uint8_t tag) {
    return tag == ASN_INTEGER || tag == ASN_COUNTER || tag == ASN_GAUGE || tag == ASN_TIMETICKS ||
           tag == ASN_UINTEGER;
}

void CopyBinding(const netsnmp_variable_list& var, const EncodedValue* sent, SnmpBinding& binding) {
    SnmpReply value;
    CopyValue(var, value);
    binding.Tag = value.Tag;
    binding.Value = std::move(value.Value);
    if (sent != nullptr && sent->Tag == binding.Tag && IsIntegerType(binding.Tag))
        binding.Value.assign(sent->Contents, sent->Contents + sent->Length);
    for (std::size_t i = 0; var.name != nullptr && i < var.name_length; ++i)
        binding.Name.push_back(static_cast<std::uint32_t>(var.name[i]));
}

// The answer's bindings into the reply: all of them for a GETBULK or a request of
// several bindings, else the one. Over v2c and v3 an exception in the answer to a
// GET or GETNEXT of one binding means the agent does not have the object, as the
// error status noSuchName does over v1. message (when not null) is the datagram
// of a community-based answer, whose integers are taken as they were sent.
void CopyAnswer(const netsnmp_pdu& pdu, bool several, const std::uint8_t* message,
                std::size_t length, SnmpReply& reply) {
    if (pdu.errstat != SNMP_ERR_NOERROR) {
        reply.Outcome = SnmpOutcome::ErrorStatus;
        reply.ErrorStatus = static_cast<int>(pdu.errstat);
        reply.ErrorIndex = static_cast<int>(pdu.errindex);
        return;
    }
    reply.Outcome = SnmpOutcome::Answered;
    if (pdu.variables == nullptr) {
        // An answer without its binding carries nothing to show.
        reply.Tag = ASN_OCTET_STR;
        return;
    }
    std::vector<EncodedValue> sent;
    if (message != nullptr)
        FindBindingValues(message, length, sent);
    std::size_t position = 0;
    for (const netsnmp_variable_list* var = pdu.variables; var != nullptr;
         var = var->next_variable, ++position) {
        reply.Bindings.emplace_back();
        CopyBinding(*var, position < sent.size() ? &sent[position] : nullptr,
                    reply.Bindings.back());
        if (!several)
            break;
    }
    SnmpBinding& first = reply.Bindings.front();
    reply.Tag = first.Tag;
    reply.Value = first.Value;
    reply.Name = first.Name;
    if (!several && IsSnmpException(first.Tag)) {
        reply.Outcome = SnmpOutcome::ErrorStatus;
        reply.ErrorStatus = SNMP_ERR_NOSUCHNAME;
    }
    if (!several)
        reply.Bindings.clear();
}

// What a v3 report says, by the counter it carries.
SnmpOutcome ReportOutcome(const netsnmp_pdu& pdu) {
    static const oid usmStats[] = {1, 3, 6, 1, 6, 3, 15, 1, 1};
    static const oid contexts[] = {1, 3, 6, 1, 6, 3, 12, 1};
    const netsnmp_variable_list* var = pdu.variables;
    if (var == nullptr || var->name == nullptr || var->name_length < 10)
        return SnmpOutcome::SecurityUnusable;
    if (std::equal(usmStats, usmStats + 9, var->name)) {
        switch (var->name[9]) {
        case 1:
            return SnmpOutcome::UnsupportedSecurityLevel;
        case 2:
            return SnmpOutcome::NotInTimeWindow;
        case 3:
            return SnmpOutcome::UnknownUser;
        case 4:
            return SnmpOutcome::UnknownEngine;
        case 5:
            return SnmpOutcome::WrongDigest;
        case 6:
            return SnmpOutcome::DecryptionError;
        default:
            break;
        }
    }
    if (std::equal(contexts, contexts + 8, var->name) && (var->name[8] == 4 || var->name[8] == 5))
        return SnmpOutcome::UnknownContext;
    return SnmpOutcome::SecurityUnusable;
}

using Arrival = NetSnmpArrival;

// Reads a v1 or v2c datagram: the answer when it is a GetResponse of the
// request's version with its ID and community.
Arrival ReadCommunityAnswer(const std::uint8_t* data, std::size_t length,
                            const EncodedRequest& encoded, const Target& target, bool bulk,
                            SnmpReply& reply) {
    std::vector<u_char> message(data, data + length);
    std::lock_guard lock(LibraryMutex());
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = target.Version;
    const PduPtr pdu(static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu))));
    if (pdu == nullptr)
        return Arrival::Ignored;
    const std::size_t communityLength = target.Community.size();
    const bool answer =
        snmp_parse(nullptr, &settings, pdu.get(), message.data(), message.size()) == 0 &&
        pdu->version == target.Version && pdu->command == SNMP_MSG_RESPONSE &&
        pdu->reqid == encoded.RequestId && pdu->community_len == communityLength &&
        (communityLength == 0 ||
         std::memcmp(pdu->community, target.Community.data(), communityLength) == 0);
    if (!answer)
        return Arrival::Ignored;
    CopyAnswer(*pdu, bulk, data, length, reply);
    return Arrival::Answered;
}

// Reads a v3 datagram. Only a message with the request's message ID counts. A
// report during discovery gives the engine; any other report ends the request
// with its reason (but a clock report once more after the clocks were matched).
// An answer must come at the request's security level and for its user; one
// whose digest does not check out means the keys differ from the agent's.
Arrival ReadUserAnswer(const std::uint8_t* data, std::size_t length, const EncodedRequest& encoded,
                       const UserKeys& keys, std::vector<u_char>& engineId, bool bulk,
                       SnmpReply& reply) {
    std::vector<u_char> message(data, data + length);
    const bool discovery = engineId.empty();
    std::lock_guard lock(LibraryMutex());
    netsnmp_session settings;
    snmp_sess_init(&settings);
    keys.Fill(settings, engineId, discovery);
    std::optional<InstalledUser> user;
    if (!discovery)
        user.emplace(settings);
    Wipe(settings.securityAuthKey, sizeof settings.securityAuthKey);
    Wipe(settings.securityPrivKey, sizeof settings.securityPrivKey);

    const PduPtr pdu(static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu))));
    if (pdu == nullptr)
        return Arrival::Ignored;
    const int parsed = snmp_parse(nullptr, &settings, pdu.get(), message.data(), message.size());
    if (parsed == SNMPERR_USM_AUTHENTICATIONFAILURE || parsed == SNMPERR_AUTHENTICATION_FAILURE) {
        if (discovery)
            return Arrival::Ignored;
        reply.Outcome = SnmpOutcome::WrongDigest;
        return Arrival::Answered;
    }
    if (parsed != 0 || pdu->version != SNMP_VERSION_3 || pdu->msgid != encoded.MessageId)
        return Arrival::Ignored;
    if (pdu->command == SNMP_MSG_REPORT) {
        if (discovery) {
            if (pdu->securityEngineID == nullptr || pdu->securityEngineIDLen == 0)
                return Arrival::Ignored;
            engineId.assign(pdu->securityEngineID,
                            pdu->securityEngineID + pdu->securityEngineIDLen);
            return Arrival::Engine;
        }
        reply.Outcome = ReportOutcome(*pdu);
        return reply.Outcome == SnmpOutcome::NotInTimeWindow ? Arrival::Retime : Arrival::Answered;
    }
    const std::string& name = keys.Usm().User;
    const bool fromUser =
        pdu->securityNameLen == name.size() &&
        (name.empty() || std::memcmp(pdu->securityName, name.data(), name.size()) == 0);
    if (discovery || pdu->command != SNMP_MSG_RESPONSE || pdu->reqid != encoded.RequestId ||
        pdu->securityLevel != keys.Level() || !fromUser)
        return Arrival::Ignored;
    CopyAnswer(*pdu, bulk, nullptr, 0, reply);
    return Arrival::Answered;
}

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_family == b.sin_family && a.sin_addr.s_addr == b.sin_addr.s_addr &&
           a.sin_port == b.sin_port;
}

// Waits up to timeout for a datagram from the agent's address and port that
// read() takes as more than ignored; every other datagram is dropped.
template <typename Read>
Arrival Await(int fd, const sockaddr_in& agent, std::chrono::milliseconds timeout, Read read) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    std::vector<std::uint8_t> datagram(kMaxDatagram);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Arrival::Ignored;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return Arrival::Ignored;
        if (ready <= 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = recvfrom(fd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received <= 0 || fromLength != sizeof from || !SameEndpoint(from, agent))
            continue;
        const Arrival arrival = read(datagram.data(), static_cast<std::size_t>(received));
        if (arrival != Arrival::Ignored)
            return arrival;
    }
}

// Sends the message and waits for what read() accepts, re-sending after each
// time limit; Ignored when nothing came after the last try.
template <typename Read>
Arrival SendAndAwait(int fd, const sockaddr_in& agent, const SnmpRequest& request,
                     const std::vector<std::uint8_t>& octets, Read read) {
    // A time limit of 0 would be no wait at all; the shortest wait is 1 ms.
    const std::chrono::milliseconds timeout =
        request.Timeout.count() > 0 ? request.Timeout : std::chrono::milliseconds(1);
    for (int attempt = 0; attempt <= request.Retries; ++attempt) {
        // A request that cannot be sent gets no answer.
        if (sendto(fd, octets.data(), octets.size(), 0, reinterpret_cast<const sockaddr*>(&agent),
                   sizeof agent) < 0)
            return Arrival::Ignored;
        const Arrival arrival = Await(fd, agent, timeout, read);
        if (arrival != Arrival::Ignored)
            return arrival;
    }
    return Arrival::Ignored;
}

SnmpReply CommunityExchange(int fd, const sockaddr_in& agent, const SnmpRequest& request,
                            const Target& target) {
    SnmpReply reply;
    std::vector<u_char> noEngine;
    const EncodedRequest encoded = Encode(request, target, nullptr, noEngine);
    if (encoded.Failure != SnmpOutcome::Answered) {
        reply.Outcome = encoded.Failure;
        return reply;
    }
    const bool bulk = PduType(request, target) == SNMP_MSG_GETBULK || !request.Oids.empty();
    const Arrival arrival = SendAndAwait(
        fd, agent, request, encoded.Octets, [&](const std::uint8_t* data, std::size_t size) {
            return ReadCommunityAnswer(data, size, encoded, target, bulk, reply);
        });
    if (arrival == Arrival::Ignored)
        reply.Outcome = SnmpOutcome::NoResponse;
    return reply;
}

std::string EndpointKey(const sockaddr_in& agent) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &agent.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(agent.sin_port));
}

// v3: the agent's engine is discovered (or taken from an earlier request to the
// same address and port), then the request goes out with keys localised for
// it. A report that the clocks are apart sets the engine's clock and the request
// goes out again; a report of an unknown engine discovers it anew, once.
SnmpReply UserExchange(int fd, const sockaddr_in& agent, const SnmpRequest& request,
                       const Target& target, const UserKeys& keys,
                       NetSnmpClient::EngineCache& engines) {
    SnmpReply reply;
    const std::string endpoint = EndpointKey(agent);
    std::vector<u_char> engineId;
    {
        std::lock_guard lock(engines.Mutex);
        const auto known = engines.Ids.find(endpoint);
        if (known != engines.Ids.end())
            engineId = known->second;
    }
    const bool bulk = PduType(request, target) == SNMP_MSG_GETBULK || !request.Oids.empty();
    int rediscoveries = 0;
    int retimes = 0;
    for (;;) {
        if (engineId.empty()) {
            const EncodedRequest probe = Encode(request, target, &keys, engineId);
            if (probe.Failure != SnmpOutcome::Answered) {
                reply.Outcome = probe.Failure;
                return reply;
            }
            SnmpReply ignored;
            const Arrival found = SendAndAwait(
                fd, agent, request, probe.Octets, [&](const std::uint8_t* data, std::size_t size) {
                    return ReadUserAnswer(data, size, probe, keys, engineId, false, ignored);
                });
            if (found != Arrival::Engine) {
                reply.Outcome = SnmpOutcome::NoResponse;
                return reply;
            }
            std::lock_guard lock(engines.Mutex);
            engines.Ids[endpoint] = engineId;
        }
        const EncodedRequest encoded = Encode(request, target, &keys, engineId);
        if (encoded.Failure != SnmpOutcome::Answered) {
            reply.Outcome = encoded.Failure;
            return reply;
        }
        reply = SnmpReply{};
        const Arrival arrival = SendAndAwait(
            fd, agent, request, encoded.Octets, [&](const std::uint8_t* data, std::size_t size) {
                return ReadUserAnswer(data, size, encoded, keys, engineId, bulk, reply);
            });
        if (arrival == Arrival::Ignored) {
            reply.Outcome = SnmpOutcome::NoResponse;
            return reply;
        }
        if (arrival == Arrival::Retime && ++retimes <= 2)
            continue;
        if (reply.Outcome == SnmpOutcome::UnknownEngine && ++rediscoveries <= 1) {
            engineId.clear();
            std::lock_guard lock(engines.Mutex);
            engines.Ids.erase(endpoint);
            continue;
        }
        return reply;
    }
}

} // namespace

class NetSnmpUser {
  public:
    explicit NetSnmpUser(const SnmpUserSecurity& usm) : m_usm(usm) {}
    NetSnmpUser(const NetSnmpUser&) = delete;
    NetSnmpUser& operator=(const NetSnmpUser&) = delete;
    ~NetSnmpUser() {
        Wipe(m_usm.AuthPassphrase.data(), m_usm.AuthPassphrase.size());
        Wipe(m_usm.PrivPassphrase.data(), m_usm.PrivPassphrase.size());
    }
    bool Make() { return m_keys.Make(m_usm); }
    const UserKeys& Keys() const { return m_keys; }
    const SnmpUserSecurity& Usm() const { return m_usm; }

  private:
    SnmpUserSecurity m_usm;
    UserKeys m_keys;
};

std::shared_ptr<const NetSnmpUser> MakeNetSnmpUser(const SnmpUserSecurity& usm) {
    InitialiseNetSnmpOnce();
    auto user = std::make_shared<NetSnmpUser>(usm);
    if (!user->Make())
        return nullptr;
    return user;
}

bool IsNetSnmpUserFor(const NetSnmpUser& user, const SnmpUserSecurity& usm) {
    const SnmpUserSecurity& own = user.Usm();
    return own.User == usm.User && own.Level == usm.Level && own.AuthProtocol == usm.AuthProtocol &&
           own.AuthPassphrase == usm.AuthPassphrase && own.PrivProtocol == usm.PrivProtocol &&
           own.PrivPassphrase == usm.PrivPassphrase && own.Context == usm.Context;
}

NetSnmpMessage EncodeNetSnmpMessage(const SnmpRequest& request, const NetSnmpUser* user,
                                    std::vector<unsigned char>& engineId) {
    return Encode(request, MakeTarget(request), user != nullptr ? &user->Keys() : nullptr,
                  engineId);
}

NetSnmpArrival ReadNetSnmpMessage(const std::uint8_t* data, std::size_t length,
                                  const NetSnmpMessage& sent, const SnmpRequest& request,
                                  const NetSnmpUser* user, std::vector<unsigned char>& engineId,
                                  SnmpReply& reply) {
    if (user != nullptr)
        return ReadUserAnswer(data, length, sent, user->Keys(), engineId, true, reply);
    return ReadCommunityAnswer(data, length, sent, MakeTarget(request), true, reply);
}

NetSnmpClient::NetSnmpClient() {
    InitialiseNetSnmpOnce();
}

// The exchange runs on a socket of our own rather than in the library's session:
// only the agent the request went to can answer it, and no library global is
// touched outside the lock while the workers wait. The library only builds and
// reads the messages (and keeps the v3 engines' clocks).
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
    const Target target = MakeTarget(request);
    UserKeys keys;
    if (target.Usm != nullptr && !keys.Make(*target.Usm)) {
        reply.Outcome = SnmpOutcome::SecurityUnusable;
        return reply;
    }
    UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.IsOpen()) {
        reply.Outcome = SnmpOutcome::OpenFailed;
        return reply;
    }
    reply = target.Usm != nullptr ? UserExchange(fd.Get(), agent, request, target, keys, m_engines)
                                  : CommunityExchange(fd.Get(), agent, request, target);
    if (close(fd.Release()) != 0)
        reply.Outcome = SnmpOutcome::CloseFailed;
    return reply;
}

std::unique_ptr<WideClient> NetSnmpClient::OpenWideClient() {
    InitialiseNetSnmpOnce();
    return OpenNetSnmpWideClient(m_engines);
}

void InitialiseNetSnmp() {
    InitialiseNetSnmpOnce();
}

std::mutex& NetSnmpLibraryMutex() {
    return LibraryMutex();
}

void CopyNetSnmpValue(const netsnmp_variable_list& var, SnmpReply& reply) {
    CopyValue(var, reply);
}

} // namespace qivor
