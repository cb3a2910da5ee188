/*
 * Runs a local SMTP server as a child python3 process for one test and reads back the mail it
 * stores. The constructor finds a port by probing binds and then spawns the server.
 * WaitUntilListening polls that port, and Messages reads the Maildir. If the port search or the
 * spawn fails, m_pid stays -1, so WaitUntilListening returns false at once and the destructor does
 * nothing.
 */
#include "tests/qivor/support/aiosmtpd_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/qivor/support/temp_dir.h"

extern char** environ;

namespace qivor::testing {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

} // namespace

AiosmtpdServer::AiosmtpdServer(const std::string& maildir) : m_maildir(maildir) {
    // Four digits at most: the port field of the repeat dialog takes no more.
    for (int wanted = 2525 + getpid() % 5000; m_port == 0 && wanted < 10000; ++wanted) {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(wanted);
        if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            m_port = wanted;
        close(probe);
    }
    const std::string listen = "127.0.0.1:" + std::to_string(m_port);
    const char* argv[] = {"/usr/bin/python3",
                          "-m",
                          "aiosmtpd",
                          "-n",
                          "-l",
                          listen.c_str(),
                          "-c",
                          "aiosmtpd.handlers.Mailbox",
                          maildir.c_str(),
                          nullptr};
    // A zero port means no port was free, so nothing is spawned.
    if (m_port == 0 ||
        posix_spawn(&m_pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        m_pid = -1;
}

AiosmtpdServer::~AiosmtpdServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // The blocking wait reaps the child, so no zombie is left.
        waitpid(m_pid, nullptr, 0);
    }
}

bool AiosmtpdServer::WaitUntilListening() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
        // Each try uses a new socket, since a socket's state after a failed connect is
        // unspecified. Tries come every 50 ms for up to 30 seconds.
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(m_port);
        const bool up =
            ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(s);
        if (up)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::vector<std::string> AiosmtpdServer::Messages() const {
    std::vector<std::string> messages;
    // Only files in new are read. Their order is directory_iterator's, which is unspecified, and a
    // missing folder gives an empty vector.
    const std::filesystem::path folder = std::filesystem::path(m_maildir) / "new";
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            messages.push_back(ReadFile(entry.path().string()));
    }
    return messages;
}

} // namespace qivor::testing
