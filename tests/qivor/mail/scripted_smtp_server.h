#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qivor::test {

// One accepted connection seen from the server side.
class ServerPeer {
  public:
    explicit ServerPeer(int fd) : m_fd(fd) {}
    // False once the client has gone.
    bool Send(const std::string& bytes);
    // One line without its CR LF; nothing when the client closed or was silent too long.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // True when the client closed its side within the limit.
    bool WaitForClose(std::chrono::milliseconds limit = std::chrono::seconds(5));
    void Close();

  private:
    int m_fd;
    std::string m_buffer;
};

// A server on a free 127.0.0.1 port that accepts one connection and runs a script
// on it in its own thread. Every line the client sent through ReadLine is kept.
class ScriptedSmtpServer {
  public:
    using Script = std::function<void(ServerPeer&, std::vector<std::string>& received)>;
    explicit ScriptedSmtpServer(Script script,
                                std::chrono::milliseconds acceptLimit = std::chrono::seconds(10));
    ~ScriptedSmtpServer();

    int Port() const { return m_port; }
    // Waits for the script to end and gives the lines it recorded.
    std::vector<std::string> Received();

    // A server that greets with 220 and answers every command the way a
    // well-behaved one does, with the given replies overriding by command prefix.
    static Script Answering(std::vector<std::pair<std::string, std::string>> overrides = {},
                            std::string greeting = "220 test ready\r\n");

  private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::vector<std::string> m_received;
    bool m_joined = false;
};

} // namespace qivor::test
