#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Runs Debian's snmpsimd as a set of simulated SNMP agents on loopback, for tests
// and the demo of everything that speaks SNMP. Each agent listens on its own
// 127.0.0.N address; all share one free UDP port. An agent answers the community
// it was given, from its .snmprec text ("OID|TAG|VALUE" lines, e.g.
// "1.3.6.1.2.1.1.5.0|4|prn-2F", "1.3.6.1.2.1.25.3.5.1.2.1|4x|10"); objects it
// lacks get noSuchName over SNMPv1. Addresses without an agent stay silent.
//
// snmpsimd runs under a watchdog process that stops it when Stop() is called or
// when the test process ends in any way, so no agent outlives its test.

struct SimulatedAgent {
    std::string Address; // 127.0.0.N
    std::string Community = "public";
    std::string Snmprec;
};

// An SNMPv3 user the agents accept (snmpsimd's protocol names: SHA, SHA256, MD5,
// AES, AES192, DES...). With users the agents run snmpsimd's full architecture:
// each agent's Community is then also the v3 context name that reads the same
// data, so communities must differ between agents.
struct SimulatedUser {
    std::string Name;
    std::string AuthProtocol; // empty: noAuthNoPriv
    std::string AuthKey;
    std::string PrivProtocol; // empty: no privacy
    std::string PrivKey;
};

class SnmpSimAgents {
  public:
    SnmpSimAgents() = default;
    ~SnmpSimAgents();
    SnmpSimAgents(const SnmpSimAgents&) = delete;
    SnmpSimAgents& operator=(const SnmpSimAgents&) = delete;

    // Starts the agents and waits until every one answers. False (with the reason
    // in Error()) when snmpsimd is missing or did not come up.
    bool Start(const std::vector<SimulatedAgent>& agents,
               const std::vector<SimulatedUser>& users = {});
    void Stop();

    int Port() const { return m_port; }
    const std::string& Error() const { return m_error; }
    // What snmpsimd wrote, for a failing test's message.
    std::string Log() const;

  private:
    bool StartOnce(const std::vector<SimulatedAgent>& agents,
                   const std::vector<SimulatedUser>& users, int port);
    bool WaitUntilAnswering(const std::vector<SimulatedAgent>& agents);
    void RemoveFolder();

    std::string m_folder;
    std::string m_error;
    int m_port = 0;
    pid_t m_watchdog = -1;
    int m_stopPipe = -1;
};

// Sorts .snmprec lines by their object identifier, as snmpsimd expects them.
std::string SortSnmprec(const std::string& snmprec);

// A printer that answers every object of the printer query; the extra lines
// (same "OID|TAG|VALUE" form) replace or add objects.
std::string PrinterSnmprec(const std::string& model, const std::string& extraLines = "");
