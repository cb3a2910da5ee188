/*
 * Runs a one-connection test server on loopback. The constructor binds a kernel-chosen port and
 * starts a thread that accepts a single connection, wraps it in ServerPeer and runs the script on
 * it. ServerPeer keeps received bytes in a buffer so ReadLine hands out one line at a time and
 * keeps the rest for the next call. Scripts record lines into m_received, which tests read only
 * through Received after the thread has been joined. Answering builds the usual script: greet,
 * answer each command, and stay silent during message data until the lone '.' line.
 */
#include "tests/qivor/mail/scripted_smtp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qivor::test {

bool ServerPeer::Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, so the loop resumes where it stopped; MSG_NOSIGNAL
        // turns writing to a closed peer into an error return instead of SIGPIPE.
        const ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> ServerPeer::ReadLine(std::chrono::milliseconds limit) {
    // One deadline covers all waits, so a line arriving in many small reads still fails once the
    // whole limit has passed.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The buffer is searched before waiting, so a line already received with an earlier one is
        // returned at once.
        const std::size_t lf = m_buffer.find('\n');
        if (lf != std::string::npos) {
            std::string line = m_buffer.substr(0, lf);
            m_buffer.erase(0, lf + 1);
            // The CR is removed only when present, so LF-only lines are accepted too.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char block[65536];
        const ssize_t n = recv(m_fd, block, sizeof block, 0);
        // Zero means the client closed; bytes buffered without a final LF are then never returned.
        if (n <= 0)
            return std::nullopt;
        m_buffer.append(block, static_cast<std::size_t>(n));
    }
}

// Incoming bytes are read and thrown away; only the end of the stream, recv returning zero or an
// error, counts as closed, while running out of time gives false. An already closed peer counts as
// closed.
bool ServerPeer::WaitForClose(std::chrono::milliseconds limit) {
    if (m_fd < 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char block[4096];
        const ssize_t n = recv(m_fd, block, sizeof block, 0);
        if (n <= 0)
            return true;
    }
}

void ServerPeer::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        // Setting -1 makes a second Close or a later WaitForClose harmless.
        m_fd = -1;
    }
}

ScriptedSmtpServer::ScriptedSmtpServer(Script script, std::chrono::milliseconds acceptLimit) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname reads back which one.
    address.sin_port = 0;
    if (m_listen < 0 ||
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listen, 4) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t length = sizeof address;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this, script = std::move(script), acceptLimit] {
        pollfd p{m_listen, POLLIN, 0};
        // Without a connection within acceptLimit the thread ends and nothing is recorded, which
        // is how tests show that no connection was made.
        if (poll(&p, 1, static_cast<int>(acceptLimit.count())) <= 0)
            return;
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        ServerPeer peer(fd);
        script(peer, m_received);
        peer.Close();
    });
}

ScriptedSmtpServer::~ScriptedSmtpServer() {
    // Joining first ensures the thread is done with m_listen before it is closed.
    Received();
    close(m_listen);
}

std::vector<std::string> ScriptedSmtpServer::Received() {
    // m_joined lets Received be called several times, including from the destructor.
    if (!m_joined) {
        m_thread.join();
        m_joined = true;
    }
    return m_received;
}

ScriptedSmtpServer::Script
ScriptedSmtpServer::Answering(std::vector<std::pair<std::string, std::string>> overrides,
                              std::string greeting) {
    return [overrides = std::move(overrides),
            greeting = std::move(greeting)](ServerPeer& peer, std::vector<std::string>& received) {
        peer.Send(greeting);
        bool inData = false;
        while (auto line = peer.ReadLine()) {
            received.push_back(*line);
            // Inside message data each line is recorded but answered only when the lone '.'
            // arrives.
            if (inData && *line != ".")
                continue;
            std::string reply;
            // Overrides are tried in order and the first matching prefix wins; in data mode only
            // the '.' line gets this far.
            for (const auto& [prefix, answer] : overrides) {
                if (line->compare(0, prefix.size(), prefix) == 0) {
                    reply = answer;
                    break;
                }
            }
            if (inData) {
                inData = false;
                if (reply.empty())
                    reply = "250 queued\r\n";
            } else if (reply.empty()) {
                if (*line == "DATA")
                    reply = "354 go ahead\r\n";
                else if (*line == "QUIT")
                    reply = "221 bye\r\n";
                else if (line->rfind("EHLO", 0) == 0)
                    reply = "250-test\r\n250 AUTH LOGIN\r\n";
                else if (*line == "AUTH LOGIN")
                    reply = "334 VXNlcm5hbWU6\r\n";
                else
                    reply = "250 ok\r\n";
            }
            // Data mode begins only when DATA gets a 354 reply, so an override refusing DATA keeps
            // the dialogue in command mode.
            if (*line == "DATA" && reply.rfind("354", 0) == 0)
                inData = true;
            peer.Send(reply);
            // The loop also ends when ReadLine fails because the client closed or stayed silent
            // for its limit.
            if (*line == "QUIT")
                break;
        }
    };
}

} // namespace qivor::test
