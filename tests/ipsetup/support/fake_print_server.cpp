#include "tests/ipsetup/support/fake_print_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace ipsetup::testing {

namespace {

// Port 0 lets the system choose a free port. Throws when the socket cannot be made or bound.
int LoopbackSocket(int host, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000000u | static_cast<std::uint32_t>(host));
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind to 127.0.0." + std::to_string(host));
    }
    return fd;
}

} // namespace

FakePrintServer::FakePrintServer(Script script) : m_script(std::move(script)) {
    m_socket = LoopbackSocket(1, 0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&bound), &length);
    m_port = ntohs(bound.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

FakePrintServer::~FakePrintServer() {
    // Serve checks this flag after each 20 ms poll and before each reply, so the join returns once
    // the current poll or scripted delay is over.
    m_stop = true;
    m_thread.join();
    ::close(m_socket);
    for (const auto& [host, fd] : m_senders)
        ::close(fd);
}

std::vector<Datagram> FakePrintServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int FakePrintServer::SenderFor(int host) {
    auto found = m_senders.find(host);
    if (found != m_senders.end())
        return found->second;
    const int fd = LoopbackSocket(host, 0);
    m_senders.emplace(host, fd);
    return fd;
}

void FakePrintServer::Serve() {
    while (!m_stop) {
        pollfd waiting{m_socket, POLLIN, 0};
        // The 20 ms timeout brings the loop back to check m_stop even when nothing arrives.
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        std::uint8_t buffer[2048];
        sockaddr_in client{};
        socklen_t clientLength = sizeof client;
        const ssize_t length = ::recvfrom(m_socket, buffer, sizeof buffer, 0,
                                          reinterpret_cast<sockaddr*>(&client), &clientLength);
        if (length < 0)
            continue;
        const Datagram request(buffer, buffer + length);
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the script runs, so a request counts even when no reply is sent.
            m_requests.push_back(request);
        }
        if (!m_script)
            continue;
        for (const ScriptedReply& reply : m_script(request)) {
            if (m_stop)
                break;
            // Delays add up across one request's replies, because they are slept one after another
            // on this thread.
            if (reply.delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
            ::sendto(SenderFor(reply.fromHost), reply.bytes.data(), reply.bytes.size(), 0,
                     reinterpret_cast<const sockaddr*>(&client), clientLength);
        }
    }
}

Datagram Reply(std::initializer_list<std::vector<std::uint8_t>> elements) {
    // The 10-byte header starts with K, so the walk does not treat the reply as ignored.
    Datagram datagram = Bytes("KVTB2C3D4J");
    for (const std::vector<std::uint8_t>& element : elements)
        datagram.insert(datagram.end(), element.begin(), element.end());
    return datagram;
}

std::vector<std::uint8_t> Mask(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return {1, 4, a, b, c, d};
}

std::vector<std::uint8_t> Gateway(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return {2, 4, a, b, c, d};
}

std::vector<std::uint8_t> Mac(std::initializer_list<std::uint8_t> bytes) {
    // The length byte is always 6, whatever number of bytes is passed.
    std::vector<std::uint8_t> element{10, 6};
    for (std::uint8_t byte : bytes)
        element.push_back(byte);
    return element;
}

Datagram Bytes(const std::string& text) {
    return Datagram(text.begin(), text.end());
}

} // namespace ipsetup::testing
