#pragma once

#include "ipsetup/protocol/datagrams.h"
#include "ipsetup/protocol/udp_endpoint.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ipsetup::testing {

struct ScriptedReply {
    Datagram bytes;
    int fromHost = 1; // sent from 127.0.0.<fromHost>
    int delayMs = 0;  // waited before sending
};

// Print servers on loopback: records every datagram sent to 127.0.0.1:Port()
// and answers each with the replies its script gives.
class FakePrintServer {
  public:
    using Script = std::function<std::vector<ScriptedReply>(const Datagram& request)>;

    explicit FakePrintServer(Script script = {});
    ~FakePrintServer();
    FakePrintServer(const FakePrintServer&) = delete;
    FakePrintServer& operator=(const FakePrintServer&) = delete;

    std::uint16_t Port() const { return m_port; }
    EndpointSettings Endpoint() const { return {"127.0.0.1", m_port, kReceiveWait}; }
    std::vector<Datagram> Requests() const;

  private:
    void Serve();
    int SenderFor(int host);

    Script m_script;
    int m_socket = -1;
    std::uint16_t m_port = 0;
    std::map<int, int> m_senders;
    mutable std::mutex m_mutex;
    std::vector<Datagram> m_requests;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Reply building: a 10-byte header whose first byte is not 0, then elements.
Datagram Reply(std::initializer_list<std::vector<std::uint8_t>> elements);
std::vector<std::uint8_t> Mask(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
std::vector<std::uint8_t> Gateway(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
std::vector<std::uint8_t> Mac(std::initializer_list<std::uint8_t> bytes);
inline const std::vector<std::uint8_t> End{0xFF};

Datagram Bytes(const std::string& text);

} // namespace ipsetup::testing
