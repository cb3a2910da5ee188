#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qivor/snmp/snmp_client.h"

namespace qivor {

// The exchanges of the wide collection: many requests in flight on few sockets,
// each a GET, GETNEXT or GETBULK of one or more objects to one agent. The engine
// above it keeps the time limits and re-sends; this layer only encodes, sends,
// and hands over each answer that matches a request still waited for (over v3
// after it has found the agent's engine and matched its clock, which the
// request's time limit covers).

struct WideRequest {
    std::string Agent; // dotted IPv4 address
    int Port = 0;
    std::string Community; // v1 and v2c: the community (also in Security)
    // The printer's version and credentials; the default is v1 with Community.
    SnmpSecurity Security;
    bool GetNext = false;
    // v2c and v3: a GETBULK of this many repetitions (non-repeaters 0) when above 0.
    int MaxRepetitions = 0;
    std::vector<std::vector<std::uint32_t>> Oids;
};

struct WideAnswer {
    // Answered, or why a v3 agent's answer ended the request (its report, or
    // an answer that did not check out); nothing else is set then.
    SnmpOutcome Outcome = SnmpOutcome::Answered;
    int ErrorStatus = 0;
    int ErrorIndex = 0;
    // One per binding of the answer, in order: Tag, Value and Name (an exception
    // of v2c and v3 as its tag); Outcome is Answered. Empty when the agent
    // answered with an error status.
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
    // community (or v3 user) to answered; the ticket is then forgotten.
    virtual void
    Receive(std::chrono::microseconds wait,
            const std::function<void(std::uint64_t ticket, WideAnswer& answer)>& answered) = 0;
};

} // namespace qivor
