#include "qivor/snmp/wide_netsnmp_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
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
// How often one v3 request follows a clock report, and discovers the engine
// anew after a report that it is unknown, before the report stands.
constexpr int kMostRetimes = 2;
constexpr int kMostRediscoveries = 1;

struct Exchange {
    sockaddr_in agent{};
    WideRequest wide;
    SnmpRequest request;                     // points into wide
    std::shared_ptr<const NetSnmpUser> user; // v3 only
    std::vector<unsigned char> engineId;     // v3: empty while discovering it
    NetSnmpMessage message;                  // what goes out (again) now
    int retimes = 0;
    int rediscoveries = 0;
};

// The version and the request or message ID a datagram carries, read from its
// first fields without decoding the rest: v1 and v2c put the request ID in the
// PDU after the community, v3 its message ID in its header.
bool PeekIds(const std::uint8_t* data, std::size_t length, long& version, long& id) {
    std::size_t at = 0;
    auto header = [&](std::uint8_t tag, std::size_t& size) {
        if (at + 2 > length || data[at] != tag)
            return false;
        std::size_t octets = data[at + 1];
        at += 2;
        if ((octets & 0x80) == 0) {
            size = octets;
        } else {
            octets &= 0x7F;
            if (octets == 0 || octets > 3 || at + octets > length)
                return false;
            size = 0;
            for (std::size_t i = 0; i < octets; ++i)
                size = size << 8 | data[at++];
        }
        return at + size <= length;
    };
    auto integer = [&](long& value) {
        std::size_t size = 0;
        if (!header(0x02, size) || size == 0 || size > 4)
            return false;
        value = (data[at] & 0x80) != 0 ? -1 : 0;
        for (std::size_t i = 0; i < size; ++i)
            value = static_cast<long>(static_cast<unsigned long>(value) << 8 | data[at++]);
        return true;
    };
    std::size_t size = 0;
    if (!header(0x30, size) || !integer(version))
        return false;
    if (version == SNMP_VERSION_3)
        return header(0x30, size) && integer(id);
    if (!header(0x04, size))
        return false;
    at += size;
    // Any PDU type: its tag is context-specific and constructed.
    if (at >= length || (data[at] & 0xE0) != 0xA0)
        return false;
    const std::uint8_t pduTag = data[at];
    return header(pduTag, size) && integer(id);
}

class NetSnmpWideClient : public WideClient {
  public:
    explicit NetSnmpWideClient(NetSnmpClient::EngineCache& engines)
        : m_engines(engines), m_datagram(kMaxDatagram) {
        m_fd = UniqueFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (m_fd.IsOpen()) {
            int size = kReceiveBuffer;
            setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
    }

    SnmpOutcome Send(std::uint64_t ticket, const WideRequest& request) override {
        if (!m_fd.IsOpen())
            return SnmpOutcome::OpenFailed;
        auto exchange = std::make_unique<Exchange>();
        exchange->agent.sin_family = AF_INET;
        exchange->agent.sin_port = htons(static_cast<std::uint16_t>(request.Port));
        if (request.Port <= 0 || request.Port > 0xFFFF ||
            inet_pton(AF_INET, request.Agent.c_str(), &exchange->agent.sin_addr) != 1 ||
            request.Oids.empty())
            return SnmpOutcome::OpenFailed;
        exchange->wide = request;
        if (request.Security.Version == SnmpProtocolVersion::V1)
            exchange->wide.Security.Community = request.Community;
        SnmpRequest& plain = exchange->request;
        plain.Agent = exchange->wide.Agent.c_str();
        plain.Community = exchange->wide.Security.Community.c_str();
        plain.Oids = exchange->wide.Oids;
        plain.Oid = plain.Oids.front().data();
        plain.OidLength = plain.Oids.front().size();
        plain.Port = request.Port;
        plain.GetNext = request.GetNext;
        plain.MaxRepetitions = request.MaxRepetitions;
        plain.Security = &exchange->wide.Security;
        if (request.Security.Version == SnmpProtocolVersion::V3) {
            exchange->user = User(request.Security.Usm);
            if (exchange->user == nullptr)
                return SnmpOutcome::SecurityUnusable;
            exchange->engineId = KnownEngine(exchange->agent);
        }
        const SnmpOutcome encoded = Encode(*exchange);
        if (encoded != SnmpOutcome::Answered)
            return encoded;
        Exchange& sent = *exchange;
        Forget(ticket);
        m_exchanges[ticket] = std::move(exchange);
        Index(ticket, sent);
        Transmit(sent);
        return SnmpOutcome::Answered;
    }

    void Resend(std::uint64_t ticket) override {
        auto found = m_exchanges.find(ticket);
        if (found != m_exchanges.end())
            Transmit(*found->second);
    }

    void Forget(std::uint64_t ticket) override {
        auto found = m_exchanges.find(ticket);
        if (found == m_exchanges.end())
            return;
        Unindex(*found->second);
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
    // The user of these settings, its keys made once for the whole collection.
    std::shared_ptr<const NetSnmpUser> User(const SnmpUserSecurity& usm) {
        for (const std::shared_ptr<const NetSnmpUser>& user : m_users)
            if (IsNetSnmpUserFor(*user, usm))
                return user;
        std::shared_ptr<const NetSnmpUser> user = MakeNetSnmpUser(usm);
        if (user != nullptr)
            m_users.push_back(user);
        return user;
    }

    static std::string EndpointKey(const sockaddr_in& agent) {
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &agent.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(agent.sin_port));
    }

    std::vector<unsigned char> KnownEngine(const sockaddr_in& agent) {
        std::lock_guard lock(m_engines.Mutex);
        const auto known = m_engines.Ids.find(EndpointKey(agent));
        return known != m_engines.Ids.end() ? known->second : std::vector<unsigned char>{};
    }

    void KeepEngine(const Exchange& exchange) {
        std::lock_guard lock(m_engines.Mutex);
        if (exchange.engineId.empty())
            m_engines.Ids.erase(EndpointKey(exchange.agent));
        else
            m_engines.Ids[EndpointKey(exchange.agent)] = exchange.engineId;
    }

    // The message that goes out now: the request, or over v3 the probe while
    // the engine is not known.
    static SnmpOutcome Encode(Exchange& exchange) {
        exchange.message =
            EncodeNetSnmpMessage(exchange.request, exchange.user.get(), exchange.engineId);
        return exchange.message.Failure;
    }

    bool IsUser(const Exchange& exchange) const { return exchange.user != nullptr; }

    void Index(std::uint64_t ticket, const Exchange& exchange) {
        if (IsUser(exchange))
            m_byMessageId[exchange.message.MessageId] = ticket;
        else
            m_byRequestId[exchange.message.RequestId] = ticket;
    }

    void Unindex(const Exchange& exchange) {
        if (IsUser(exchange))
            m_byMessageId.erase(exchange.message.MessageId);
        else
            m_byRequestId.erase(exchange.message.RequestId);
    }

    void Transmit(const Exchange& exchange) {
        // A datagram that cannot go out now is as good as lost: the time limit
        // and the re-sends deal with it as with any loss on the way.
        sendto(m_fd.Get(), exchange.message.Octets.data(), exchange.message.Octets.size(), 0,
               reinterpret_cast<const sockaddr*>(&exchange.agent), sizeof exchange.agent);
    }

    // The next message of a v3 exchange in place of the last one, sent at once
    // (the engine's time limit and re-sends go on for it). False when it cannot
    // be made; reply then says why.
    bool Continue(std::uint64_t ticket, Exchange& exchange, SnmpReply& reply) {
        Unindex(exchange);
        const SnmpOutcome encoded = Encode(exchange);
        if (encoded != SnmpOutcome::Answered) {
            reply = SnmpReply{};
            reply.Outcome = encoded;
            return false;
        }
        Index(ticket, exchange);
        Transmit(exchange);
        return true;
    }

    // True when the datagram ends a waited-for request (its answer, an error
    // status, or a v3 report or failed check), from its agent's address and port.
    bool Decode(std::size_t length, const sockaddr_in& from, std::uint64_t& ticket,
                WideAnswer& answer) {
        long version = 0;
        long id = 0;
        if (!PeekIds(m_datagram.data(), length, version, id))
            return false;
        auto& index = version == SNMP_VERSION_3 ? m_byMessageId : m_byRequestId;
        auto owner = index.find(id);
        if (owner == index.end())
            return false;
        ticket = owner->second;
        Exchange& exchange = *m_exchanges.at(ticket);
        if (exchange.agent.sin_addr.s_addr != from.sin_addr.s_addr ||
            exchange.agent.sin_port != from.sin_port)
            return false;
        SnmpReply reply;
        const NetSnmpArrival arrival =
            ReadNetSnmpMessage(m_datagram.data(), length, exchange.message, exchange.request,
                               exchange.user.get(), exchange.engineId, reply);
        switch (arrival) {
        case NetSnmpArrival::Ignored:
            return false;
        case NetSnmpArrival::Engine:
            KeepEngine(exchange);
            if (Continue(ticket, exchange, reply))
                return false;
            break;
        case NetSnmpArrival::Retime:
            if (++exchange.retimes <= kMostRetimes && Continue(ticket, exchange, reply))
                return false;
            break;
        case NetSnmpArrival::Answered:
            if (reply.Outcome == SnmpOutcome::UnknownEngine &&
                ++exchange.rediscoveries <= kMostRediscoveries) {
                exchange.engineId.clear();
                KeepEngine(exchange);
                if (Continue(ticket, exchange, reply))
                    return false;
            }
            break;
        }
        Fill(reply, answer);
        return true;
    }

    static void Fill(SnmpReply& reply, WideAnswer& answer) {
        answer.Outcome = reply.Outcome;
        if (reply.Outcome == SnmpOutcome::ErrorStatus) {
            answer.Outcome = SnmpOutcome::Answered;
            answer.ErrorStatus = reply.ErrorStatus;
            answer.ErrorIndex = reply.ErrorIndex;
            return;
        }
        if (reply.Outcome != SnmpOutcome::Answered)
            return;
        for (SnmpBinding& binding : reply.Bindings) {
            SnmpReply one;
            one.Outcome = SnmpOutcome::Answered;
            one.Name = std::move(binding.Name);
            one.Tag = binding.Tag;
            one.Value = std::move(binding.Value);
            answer.Bindings.push_back(std::move(one));
        }
    }

    NetSnmpClient::EngineCache& m_engines;
    UniqueFd m_fd;
    std::vector<std::uint8_t> m_datagram;
    std::unordered_map<std::uint64_t, std::unique_ptr<Exchange>> m_exchanges;
    std::unordered_map<long, std::uint64_t> m_byRequestId; // v1 and v2c
    std::unordered_map<long, std::uint64_t> m_byMessageId; // v3
    std::vector<std::shared_ptr<const NetSnmpUser>> m_users;
};

} // namespace

std::unique_ptr<WideClient> OpenNetSnmpWideClient(NetSnmpClient::EngineCache& engines) {
    InitialiseNetSnmp();
    return std::make_unique<NetSnmpWideClient>(engines);
}

} // namespace qivor
