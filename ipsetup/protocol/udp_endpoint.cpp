/*
 * Wraps one IPv4 UDP socket that is opened on first use, bound to any local address on a port the
 * system picks, and closed by the destructor. EnableBroadcast, Send and Receive each open it if
 * needed, so requests and replies share one local port. Send addresses every datagram to the
 * configured destination and port. Receive polls in slices of at most 100 ms until the earlier of
 * the configured wait and the caller's deadline, calling the idle handler between slices. Failures
 * come back as text built from errno, and an empty text means success.
 */
#include "ipsetup/protocol/udp_endpoint.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ipsetup {

namespace {

// Longest single poll, and also the shortest gap between two idle-handler calls.
constexpr std::chrono::milliseconds kIdleSlice{100};

std::string SocketError(int error) {
    // The report carries both the errno number and the system's own text for it.
    return "ソケットエラー # " + std::to_string(error) + "\n" + std::strerror(error);
}

} // namespace

UdpEndpoint::UdpEndpoint(EndpointSettings settings) : m_settings(std::move(settings)) {}

UdpEndpoint::~UdpEndpoint() {
    if (m_socket >= 0)
        ::close(m_socket);
}

// If bind fails the descriptor is closed and m_socket stays -1, so the next call tries again from
// scratch.
std::string UdpEndpoint::OpenIfNeeded() {
    if (m_socket >= 0)
        return {};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return SocketError(errno);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system choose a free local port.
    local.sin_port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        return SocketError(error);
    }
    m_socket = fd;
    return {};
}

std::string UdpEndpoint::EnableBroadcast() {
    if (std::string error = OpenIfNeeded(); !error.empty())
        return error;
    const int on = 1;
    // Without SO_BROADCAST the kernel refuses sendto to a broadcast address.
    if (::setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return SocketError(errno);
    return {};
}

std::string UdpEndpoint::Send(const Datagram& datagram) {
    if (std::string error = OpenIfNeeded(); !error.empty())
        return error;
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(m_settings.port);
    // The destination text is parsed on every send; anything that is not a dotted IPv4 address
    // gives an error report and nothing is sent.
    if (::inet_pton(AF_INET, m_settings.destination.c_str(), &destination.sin_addr) != 1)
        return "宛先アドレスが正しくありません: " + m_settings.destination;
    const ssize_t sent =
        ::sendto(m_socket, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    if (sent < 0)
        return SocketError(errno);
    return {};
}

ReceiveResult UdpEndpoint::Receive(ReceiveBuffer& buffer,
                                   std::chrono::steady_clock::time_point until) {
    // Cleared even when opening fails, so the bytes past the reported length are always zero.
    buffer.fill(0);
    ReceiveResult result;
    if (std::string error = OpenIfNeeded(); !error.empty()) {
        result.status = ReceiveStatus::Error;
        result.error = std::move(error);
        return result;
    }

    using Clock = std::chrono::steady_clock;
    // Example: a receiveWait of 1000 ms with until 300 ms away gives a deadline 300 ms from now.
    const Clock::time_point deadline = std::min(Clock::now() + m_settings.receiveWait, until);
    sockaddr_in source{};
    msghdr message{};
    ssize_t length = -1;
    while (length < 0) {
        const Clock::time_point now = Clock::now();
        // Measured across receives, so a steady stream of replies cannot keep
        // the window from being served.
        if (m_idle && now - m_lastIdle >= kIdleSlice) {
            m_lastIdle = now;
            m_idle();
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Nothing arrived in time: the result keeps its default TimedOut status and an empty
        // source.
        if (left.count() <= 0)
            return result;
        pollfd waiting{m_socket, POLLIN, 0};
        // Example: 250 ms left polls for 100 ms, and 40 ms left polls for 40 ms.
        const int slice = static_cast<int>(std::min(left, kIdleSlice).count());
        const int ready = ::poll(&waiting, 1, slice);
        // An interrupted poll is not an error; the loop simply goes round again.
        if (ready < 0 && errno != EINTR) {
            result.status = ReceiveStatus::Error;
            result.error = SocketError(errno);
            return result;
        }
        // A slice that ends with nothing loops back to serve the idle handler and to recompute the
        // time left.
        if (ready <= 0)
            continue;
        source = {};
        iovec part{buffer.data(), buffer.size()};
        message = {};
        message.msg_name = &source;
        message.msg_namelen = sizeof source;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // MSG_TRUNC makes the call return the datagram's real length.
        length = ::recvmsg(m_socket, &message, MSG_TRUNC | MSG_DONTWAIT);
        if (length < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            result.status = ReceiveStatus::Error;
            result.error = SocketError(errno);
            return result;
        }
    }
    // A zero-length datagram is reported as an error, not handed on as data.
    if (length == 0) {
        result.status = ReceiveStatus::Error;
        result.error = "空のデータグラムを受信しました。";
        return result;
    }
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &source.sin_addr, dotted, sizeof dotted);
    result.sourceAddress = dotted;
    result.sourcePort = ntohs(source.sin_port);
    // Either test marks a datagram that did not fit; the length is capped at the buffer size, and
    // the first bytes stay in place.
    if (static_cast<std::size_t>(length) > buffer.size() || (message.msg_flags & MSG_TRUNC)) {
        result.status = ReceiveStatus::Oversize;
        result.length = buffer.size();
    } else {
        result.status = ReceiveStatus::Datagram;
        result.length = static_cast<std::size_t>(length);
    }
    return result;
}

} // namespace ipsetup
