#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qivor/snmp/snmp_client.h"

namespace qivor {

// A scripted SNMP client for tests: answers per agent address and object
// identifier text (".1.3.6..."), counts what was asked, sends nothing.
// An agent that was never scripted does not answer; a scripted agent answers an
// object it has no script for with error status 2 (noSuchName). Thread-safe.
class FakeSnmpClient : public SnmpClient {
  public:
    struct Request {
        std::string Agent;
        std::string Community;
        std::string Oid;
        std::chrono::milliseconds Timeout{};
        int Retries = 0;
        int Port = 0;
    };

    // Any value by tag and contents octets.
    void SetValue(const std::string& agent, const std::string& oid, std::uint8_t tag,
                  std::vector<std::uint8_t> bytes);
    void SetText(const std::string& agent, const std::string& oid, const std::string& text);
    void SetInteger(const std::string& agent, const std::string& oid, std::int32_t value);
    // A reply without a value: NoResponse, ErrorStatus, OpenFailed, ...
    void SetOutcome(const std::string& agent, const std::string& oid, SnmpOutcome outcome);
    // The agent answers (every object it has no script for gets noSuchName).
    void AddAgent(const std::string& agent);
    // A printer answering every object of the printer query, with this model.
    void AddPrinter(const std::string& agent, const std::string& model);
    // Every request to this agent waits this long before its reply.
    void SetDelay(const std::string& agent, std::chrono::milliseconds delay);
    // Called on every request before it is answered (outside the client's lock).
    void SetHook(std::function<void(const Request&)> hook);

    SnmpReply Get(const SnmpRequest& request) override;

    int CountFor(const std::string& agent) const;
    int CountFor(const std::string& agent, const std::string& oid) const;
    int TotalCount() const;
    // Most requests that were in progress at the same moment.
    int MaxConcurrent() const;
    std::vector<Request> Requests() const;

    static std::string OidText(const std::uint32_t* oid, std::size_t length);

  private:
    struct Agent {
        std::map<std::string, SnmpReply> Replies;
        std::chrono::milliseconds Delay{0};
    };

    mutable std::mutex m_mutex;
    std::map<std::string, Agent> m_agents;
    std::function<void(const Request&)> m_hook;
    std::vector<Request> m_requests;
    int m_inProgress = 0;
    int m_maxConcurrent = 0;
};

} // namespace qivor
