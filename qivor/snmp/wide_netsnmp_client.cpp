#include "qivor/snmp/wide_netsnmp_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unordered_map>

#include "qivor/model/unique_fd.h"
#include "qivor/snmp/netsnmp_shared.h"

namespace qivor {

namespace {

constexpr std::size_t kMaxDatagram = 65535;
// Room for the answers of a thousand printers arriving together.
constexpr int kReceiveBuffer = 8 * 1024 * 1024;

struct PduFree {
    void operator()(netsnmp_pdu* pdu) const { snmp_free_pdu(pdu); }
};
using PduPtr = std::unique_ptr<netsnmp_pdu, PduFree>;

struct Exchange {
    sockaddr_in agent{};
    std::string community;
    long requestId = 0;
    std::vector<std::uint8_t> octets;
};

class NetSnmpWideClient : public WideClient {
  public:
    NetSnmpWideClient() : m_datagram(kMaxDatagram) {
        m_fd = UniqueFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (m_fd.IsOpen()) {
            int size = kReceiveBuffer;
            setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
    }

    SnmpOutcome Send(std::uint64_t ticket, const WideRequest& request) override {
        if (!m_fd.IsOpen())
            return SnmpOutcome::OpenFailed;
        Exchange exchange;
        exchange.agent.sin_family = AF_INET;
        exchange.agent.sin_port = htons(static_cast<std::uint16_t>(request.Port));
        if (request.Port <= 0 || request.Port > 0xFFFF ||
            inet_pton(AF_INET, request.Agent.c_str(), &exchange.agent.sin_addr) != 1)
            return SnmpOutcome::OpenFailed;
        exchange.community = request.Community;
        if (!Encode(request, exchange))
            return SnmpOutcome::NoMemoryBinding;
        m_byRequestId[exchange.requestId] = ticket;
        auto [entry, added] = m_exchanges.insert_or_assign(ticket, std::move(exchange));
        (void)added;
        Transmit(entry->second);
        return SnmpOutcome::Answered;
    }

    void Resend(std::uint64_t ticket) override {
        auto found = m_exchanges.find(ticket);
        if (found != m_exchanges.end())
            Transmit(found->second);
    }

    void Forget(std::uint64_t ticket) override {
        auto found = m_exchanges.find(ticket);
        if (found == m_exchanges.end())
            return;
        m_byRequestId.erase(found->second.requestId);
        m_exchanges.erase(found);
    }

    void Receive(std::chrono::microseconds wait,
                 const std::function<void(std::uint64_t, WideAnswer&)>& answered) override {
        // To the microsecond: the engine paces its requests with these waits.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        timespec limit{static_cast<time_t>(seconds.count()),
                       static_cast<long>((wait - seconds).count() * 1000)};
        pollfd ready{m_fd.Get(), POLLIN, 0};
        if (ppoll(&ready, m_fd.IsOpen() ? 1 : 0, &limit, nullptr) <= 0)
            return;
        // Everything that has arrived, then back to the engine.
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t received =
                recvfrom(m_fd.Get(), m_datagram.data(), m_datagram.size(), MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (received < 0 && errno == EINTR)
                continue;
            if (received < 0)
                return;
            if (fromLength != sizeof from)
                continue;
            std::uint64_t ticket = 0;
            WideAnswer answer;
            if (Decode(static_cast<std::size_t>(received), from, ticket, answer)) {
                Forget(ticket);
                answered(ticket, answer);
            }
        }
    }

  private:
    void Transmit(const Exchange& exchange) {
        // A datagram that cannot go out now is as good as lost: the time limit
        // and the re-sends deal with it as with any loss on the way.
        sendto(m_fd.Get(), exchange.octets.data(), exchange.octets.size(), 0,
               reinterpret_cast<const sockaddr*>(&exchange.agent), sizeof exchange.agent);
    }

    static bool Encode(const WideRequest& request, Exchange& exchange) {
        std::vector<u_char> community(request.Community.begin(), request.Community.end());
        std::lock_guard lock(NetSnmpLibraryMutex());
        netsnmp_session settings;
        snmp_sess_init(&settings);
        settings.version = SNMP_VERSION_1;
        settings.community = community.data();
        settings.community_len = community.size();
        const PduPtr pdu(snmp_pdu_create(request.GetNext ? SNMP_MSG_GETNEXT : SNMP_MSG_GET));
        if (pdu == nullptr)
            return false;
        pdu->version = SNMP_VERSION_1;
        for (const std::vector<std::uint32_t>& object : request.Oids) {
            oid name[MAX_OID_LEN];
            const std::size_t length = object.size() < MAX_OID_LEN ? object.size() : MAX_OID_LEN;
            for (std::size_t i = 0; i < length; ++i)
                name[i] = object[i];
            if (snmp_add_null_var(pdu.get(), name, length) == nullptr)
                return false;
        }
        std::size_t size = 512 + 64 * request.Oids.size();
        std::size_t offset = 0;
        auto* buffer = static_cast<u_char*>(std::malloc(size));
        const bool built =
            buffer != nullptr && snmp_build(&buffer, &size, &offset, &settings, pdu.get()) == 0;
        if (built) {
            exchange.requestId = pdu->reqid;
            exchange.octets.assign(buffer + size - offset, buffer + size);
        }
        std::free(buffer);
        return built;
    }

    // True when the datagram is the answer to a waited-for request: a version 1
    // GetResponse with its request ID and community, from its agent's address
    // and port.
    bool Decode(std::size_t length, const sockaddr_in& from, std::uint64_t& ticket,
                WideAnswer& answer) {
        std::lock_guard lock(NetSnmpLibraryMutex());
        netsnmp_session settings;
        snmp_sess_init(&settings);
        settings.version = SNMP_VERSION_1;
        const PduPtr pdu(static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu))));
        if (pdu == nullptr ||
            snmp_parse(nullptr, &settings, pdu.get(), m_datagram.data(), length) != 0 ||
            pdu->version != SNMP_VERSION_1 || pdu->command != SNMP_MSG_RESPONSE)
            return false;
        auto id = m_byRequestId.find(pdu->reqid);
        if (id == m_byRequestId.end())
            return false;
        const Exchange& exchange = m_exchanges.at(id->second);
        if (exchange.agent.sin_addr.s_addr != from.sin_addr.s_addr ||
            exchange.agent.sin_port != from.sin_port ||
            pdu->community_len != exchange.community.size() ||
            (pdu->community_len != 0 &&
             std::memcmp(pdu->community, exchange.community.data(), pdu->community_len) != 0))
            return false;
        ticket = id->second;
        answer.ErrorStatus = static_cast<int>(pdu->errstat);
        answer.ErrorIndex = static_cast<int>(pdu->errindex);
        if (answer.ErrorStatus != SNMP_ERR_NOERROR)
            return true;
        for (const netsnmp_variable_list* var = pdu->variables; var != nullptr;
             var = var->next_variable) {
            SnmpReply binding;
            binding.Outcome = SnmpOutcome::Answered;
            CopyNetSnmpValue(*var, binding);
            for (std::size_t i = 0; var->name != nullptr && i < var->name_length; ++i)
                binding.Name.push_back(static_cast<std::uint32_t>(var->name[i]));
            answer.Bindings.push_back(std::move(binding));
        }
        return true;
    }

    UniqueFd m_fd;
    std::vector<std::uint8_t> m_datagram;
    std::unordered_map<std::uint64_t, Exchange> m_exchanges;
    std::unordered_map<long, std::uint64_t> m_byRequestId;
};

} // namespace

std::unique_ptr<WideClient> OpenNetSnmpWideClient() {
    InitialiseNetSnmp();
    return std::make_unique<NetSnmpWideClient>();
}

} // namespace qivor
