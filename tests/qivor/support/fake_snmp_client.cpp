/*
 * A test double for SnmpClient that answers Get from per-agent scripts kept under one mutex. Each
 * Set or Add call writes into m_agents and replaces any earlier reply for the same agent and
 * object. Get logs the request and looks up its reply under the lock. It then runs the hook and
 * the agent's delay outside the lock. The counting methods read that log later.
 */
#include "tests/qivor/support/fake_snmp_client.h"

#include <thread>

namespace qivor {

void FakeSnmpClient::SetValue(const std::string& agent, const std::string& oid, std::uint8_t tag,
                              std::vector<std::uint8_t> bytes) {
    SnmpReply reply;
    reply.Outcome = SnmpOutcome::Answered;
    reply.Tag = tag;
    reply.Value = std::move(bytes);
    std::lock_guard lock(m_mutex);
    // operator[] creates the agent entry when it is absent, so scripting any object also makes the
    // agent answer.
    m_agents[agent].Replies[oid] = std::move(reply);
}

void FakeSnmpClient::SetText(const std::string& agent, const std::string& oid,
                             const std::string& text) {
    SetValue(agent, oid, 0x04, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void FakeSnmpClient::SetInteger(const std::string& agent, const std::string& oid,
                                std::int32_t value) {
    // The value is always stored as four big-endian bytes of its two's-complement bits: 2 gives
    // {0,0,0,2} and -1 gives {0xFF,0xFF,0xFF,0xFF}.
    auto bits = static_cast<std::uint32_t>(value);
    SetValue(agent, oid, 0x02,
             {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
              static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
}

void FakeSnmpClient::SetOutcome(const std::string& agent, const std::string& oid,
                                SnmpOutcome outcome) {
    SnmpReply reply;
    reply.Outcome = outcome;
    // Only ErrorStatus carries status 2; every other outcome has status 0.
    reply.ErrorStatus = outcome == SnmpOutcome::ErrorStatus ? 2 : 0;
    std::lock_guard lock(m_mutex);
    m_agents[agent].Replies[oid] = std::move(reply);
}

void FakeSnmpClient::AddAgent(const std::string& agent) {
    std::lock_guard lock(m_mutex);
    // Default-constructs an entry with no scripts and no delay.
    m_agents[agent];
}

void FakeSnmpClient::AddPrinter(const std::string& agent, const std::string& model) {
    SetText(agent, ".1.3.6.1.2.1.25.3.2.1.3.1", model);
    SetValue(agent, ".1.3.6.1.2.1.43.10.2.1.4.1.1", 0x41, {0x30, 0x39});
    SetText(agent, ".1.3.6.1.2.1.1.4.0", "admin@" + agent);
    SetText(agent, ".1.3.6.1.2.1.1.5.0", "printer-" + agent);
    SetText(agent, ".1.3.6.1.2.1.1.6.0", "2F");
    SetText(agent, ".1.3.6.1.2.1.1.1.0", model + " network printer");
    SetInteger(agent, ".1.3.6.1.2.1.25.3.2.1.5.1", 2);
    SetInteger(agent, ".1.3.6.1.2.1.25.3.5.1.1.1", 3);
    SetValue(agent, ".1.3.6.1.2.1.25.3.5.1.2.1", 0x04, {0x00});
    SetText(agent, ".1.3.6.1.2.1.43.18.1.1.8.1", "Ready");
}

void FakeSnmpClient::SetDelay(const std::string& agent, std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_agents[agent].Delay = delay;
}

void FakeSnmpClient::SetHook(std::function<void(const Request&)> hook) {
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

// Puts a dot before each component: {1,3,6} gives ".1.3.6", and length 0 gives an empty string.
std::string FakeSnmpClient::OidText(const std::uint32_t* oid, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += "." + std::to_string(oid[i]);
    return text;
}

SnmpReply FakeSnmpClient::Get(const SnmpRequest& request) {
    Request seen{request.Agent,   request.Community, OidText(request.Oid, request.OidLength),
                 request.Timeout, request.Retries,   request.Port};
    std::function<void(const Request&)> hook;
    std::chrono::milliseconds delay{0};
    SnmpReply reply;
    {
        std::lock_guard lock(m_mutex);
        // The request is logged before the lookup, so requests to unknown agents are counted too.
        m_requests.push_back(seen);
        ++m_inProgress;
        if (m_inProgress > m_maxConcurrent)
            m_maxConcurrent = m_inProgress;
        // The hook is copied so it can run after the lock is released, and a hook that calls back
        // into this client does not deadlock.
        hook = m_hook;
        auto agent = m_agents.find(seen.Agent);
        if (agent == m_agents.end()) {
            reply.Outcome = SnmpOutcome::NoResponse;
        } else {
            delay = agent->second.Delay;
            auto scripted = agent->second.Replies.find(seen.Oid);
            if (scripted != agent->second.Replies.end()) {
                reply = scripted->second;
            } else {
                reply.Outcome = SnmpOutcome::ErrorStatus;
                reply.ErrorStatus = 2;
            }
        }
    }
    if (hook)
        hook(seen);
    // The sleep happens outside the lock so concurrent calls can overlap, which is what
    // m_inProgress and m_maxConcurrent measure.
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
    std::lock_guard lock(m_mutex);
    // The count drops only after the delay, so a delayed call stays in progress for its whole
    // wait.
    --m_inProgress;
    return reply;
}

int FakeSnmpClient::CountFor(const std::string& agent) const {
    std::lock_guard lock(m_mutex);
    int count = 0;
    // A linear scan of the whole log.
    for (const Request& request : m_requests)
        count += request.Agent == agent ? 1 : 0;
    return count;
}

int FakeSnmpClient::CountFor(const std::string& agent, const std::string& oid) const {
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const Request& request : m_requests)
        count += request.Agent == agent && request.Oid == oid ? 1 : 0;
    return count;
}

int FakeSnmpClient::TotalCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_requests.size());
}

int FakeSnmpClient::MaxConcurrent() const {
    std::lock_guard lock(m_mutex);
    return m_maxConcurrent;
}

std::vector<FakeSnmpClient::Request> FakeSnmpClient::Requests() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, which the caller can read while other threads keep calling Get.
    return m_requests;
}

} // namespace qivor
