#pragma once

#include <string>
#include <sys/types.h>

// Runs net-snmp's own agent (snmpd) on one loopback address, for what snmpsimd
// cannot show: the reports of an unknown user or a wrong digest, and the
// authentication and privacy protocols snmpsimd lacks. The agent runs as nobody
// (when started as root) with its configuration and state in a temporary folder,
// and is stopped with the object or when the test process ends.
class SnmpdAgent {
  public:
    SnmpdAgent() = default;
    ~SnmpdAgent();
    SnmpdAgent(const SnmpdAgent&) = delete;
    SnmpdAgent& operator=(const SnmpdAgent&) = delete;

    // Starts snmpd on address with the configuration lines (createUser, rouser,
    // sysName...); the listening line is added here. False (see Error()) when
    // snmpd is missing or did not start. Whether it answers is for the caller to see.
    bool Start(const std::string& address, const std::string& configuration);
    void Stop();

    int Port() const { return m_port; }
    const std::string& Error() const { return m_error; }
    std::string Log() const;

  private:
    std::string m_folder;
    std::string m_error;
    int m_port = 0;
    pid_t m_pid = -1;
};
