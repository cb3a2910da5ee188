#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qivor/snmp/snmp_client.h"

namespace qivor {

// The exchanges of the wide collection: many requests in flight on few sockets,
// each a GET or GETNEXT of one or more objects to one agent. The engine above it
// keeps the time limits and re-sends; this layer only encodes, sends, and hands
// over each answer that matches a request still waited for.

struct WideRequest {
    std::string Agent; // dotted IPv4 address
    int Port = 0;
    std::string Community;
    bool GetNext = false;
    std::vector<std::vector<std::uint32_t>> Oids;
};

struct WideAnswer {
    int ErrorStatus = 0;
    int ErrorIndex = 0;
    // One per binding of the answer, in order: Tag, Value and Name; Outcome is
    // Answered. Empty when the agent answered with an error status.
    std::vector<SnmpReply> Bindings;
};

class WideClient {
  public:
    virtual ~WideClient() = default;
    // Encodes request as a new exchange under ticket and sends it. Gives the
    // outcome that stands for the printer when it cannot even be encoded or
    // addressed (OpenFailed, NoMemoryBinding); Answered when it went out or was
    // lost on the way (the time limit then speaks for it).
    virtual SnmpOutcome Send(std::uint64_t ticket, const WideRequest& request) = 0;
    // Sends the datagram of ticket again, under the same request ID.
    virtual void Resend(std::uint64_t ticket) = 0;
    // No answer for ticket is handed over any more.
    virtual void Forget(std::uint64_t ticket) = 0;
    // Waits up to wait for datagrams and hands each answer that comes from the
    // agent's address and port with a waited-for request ID and the request's
    // community to answered; the ticket is then forgotten.
    virtual void
    Receive(std::chrono::microseconds wait,
            const std::function<void(std::uint64_t ticket, WideAnswer& answer)>& answered) = 0;
};

} // namespace qivor
