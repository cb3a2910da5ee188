#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qivor::testing {

// Debian's aiosmtpd on a free 127.0.0.1 port of four digits, delivering into a Maildir; ended
// with the object.
class AiosmtpdServer {
  public:
    explicit AiosmtpdServer(const std::string& maildir);
    ~AiosmtpdServer();
    AiosmtpdServer(const AiosmtpdServer&) = delete;
    AiosmtpdServer& operator=(const AiosmtpdServer&) = delete;

    // Waits until the server takes connections (a wide margin for a busy machine).
    bool WaitUntilListening();
    // The messages delivered so far, whole.
    std::vector<std::string> Messages() const;
    int Port() const { return m_port; }

  private:
    std::string m_maildir;
    int m_port = 0;
    pid_t m_pid = -1;
};

} // namespace qivor::testing
