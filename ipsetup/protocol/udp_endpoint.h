#pragma once

#include "ipsetup/protocol/datagrams.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace ipsetup {

struct EndpointSettings {
    std::string destination = kDefaultDestination;
    std::uint16_t port = kDefaultPort;
    std::chrono::milliseconds receiveWait = kReceiveWait;
    std::chrono::milliseconds exchangeLimit = kExchangeLimit;
};

enum class ReceiveStatus {
    Datagram, // length bytes in the buffer
    Oversize, // the datagram was longer than the buffer; its first bytes are there
    TimedOut, // nothing within the wait
    Error,    // socket error or an empty datagram; error holds the report
};

struct ReceiveResult {
    ReceiveStatus status = ReceiveStatus::TimedOut;
    std::size_t length = 0;
    std::string sourceAddress; // dotted form, empty when nothing came
    std::uint16_t sourcePort = 0;
    std::string error;
};

using ReceiveBuffer = std::array<std::uint8_t, kReceiveBufferSize>;

// One UDP socket on a port chosen by the system; requests go to the configured
// destination and replies are read on the same socket.
class UdpEndpoint {
  public:
    explicit UdpEndpoint(EndpointSettings settings);
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    const EndpointSettings& Settings() const { return m_settings; }

    // Called at least every 100 ms while a receive waits, so a window can
    // go on painting and answering.
    void SetIdleHandler(std::function<void()> idle) { m_idle = std::move(idle); }

    // Each returns an empty text on success, else the error report.
    std::string EnableBroadcast();
    std::string Send(const Datagram& datagram);

    // Clears the buffer, then waits up to the configured time for one datagram,
    // but never past until.
    ReceiveResult Receive(ReceiveBuffer& buffer, std::chrono::steady_clock::time_point until =
                                                     std::chrono::steady_clock::time_point::max());

  private:
    std::string OpenIfNeeded();

    EndpointSettings m_settings;
    std::function<void()> m_idle;
    std::chrono::steady_clock::time_point m_lastIdle{};
    int m_socket = -1;
};

} // namespace ipsetup
