/*
 * Provides SmtpSocket, a non-blocking TCP descriptor with optional TLS, and OpenTcpConnection,
 * which creates one. Send queues outgoing data in m_out, and WriteAll writes it once 64 KiB
 * collect, on Flush, or at the start of each Receive. This puts a command on the wire before its
 * reply is awaited. Every wait goes through poll with a deadline taken from the reply limit. A
 * failed write or handshake sets m_failed, after which Send, Flush and Receive refuse. StartTls
 * switches the same descriptor to OpenSSL, and TLS reads and writes then run with SIGPIPE held
 * back by SigpipeBlock.
 */
#include "qivor/mail/smtp_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "qivor/model/unique_fd.h"

namespace qivor {

namespace {

using Clock = std::chrono::steady_clock;

// Queue size at which Send writes at once instead of waiting for a Flush or a read.
constexpr std::size_t kFlushThreshold = 64 * 1024;

int RemainingMilliseconds(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped at zero so poll returns at once after the deadline; a negative poll timeout would
    // mean waiting without limit.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

bool IsDottedIpv4(const std::string& text, in_addr& address) {
    // inet_pton gives 1 only for a valid dotted address; a host name or malformed text gives 0 and
    // is left for the caller to resolve.
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// OpenSSL writes with write(), which raises SIGPIPE when the peer has gone. The
// signal is held back for this thread while TLS works and a raised one discarded.
class SigpipeBlock {
  public:
    SigpipeBlock() {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // Records whether a SIGPIPE was already pending before blocking, so the destructor
        // discards only signals raised while TLS worked.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~SigpipeBlock() {
        if (!m_wasPending) {
            const timespec zero{};
            // With a zero timeout, sigtimedwait takes each pending SIGPIPE without waiting and
            // fails once none is left, which ends the loop.
            while (sigtimedwait(&m_set, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  private:
    sigset_t m_set;
    sigset_t m_old;
    bool m_wasPending = false;
};

} // namespace

SmtpSocket::SmtpSocket(int fd, std::chrono::milliseconds replyLimit)
    : m_fd(fd), m_replyLimit(replyLimit) {}

SmtpSocket::~SmtpSocket() {
    // TLS is closed before the descriptor because SSL_shutdown still writes on it.
    Shutdown();
    if (m_fd >= 0)
        close(m_fd);
}

void SmtpSocket::Shutdown() {
    if (m_ssl) {
        SigpipeBlock quiet;
        // A quiet close: no waiting for the peer's close_notify.
        SSL_set_quiet_shutdown(m_ssl, 1);
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_ctx) {
        SSL_CTX_free(m_ctx);
        m_ctx = nullptr;
    }
}

bool SmtpSocket::WaitFor(short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{m_fd, events, 0};
        // The timeout is recomputed on each pass, so an EINTR retry does not extend the deadline.
        const int n = poll(&p, 1, RemainingMilliseconds(deadline));
        if (n > 0)
            return true;
        // Zero means the deadline passed with the descriptor still not ready.
        if (n == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

bool SmtpSocket::WriteAll(const char* data, std::size_t size) {
    // A peer that takes nothing for a whole reply limit is given up on.
    auto deadline = Clock::now() + m_replyLimit;
    std::optional<SigpipeBlock> quiet;
    if (m_ssl)
        quiet.emplace();
    std::size_t done = 0;
    while (done < size) {
        if (m_ssl) {
            // SSL_write takes an int length, so the data goes out in pieces of at most 1 MiB.
            const int chunk = static_cast<int>(std::min<std::size_t>(size - done, 1 << 20));
            const int n = SSL_write(m_ssl, data + done, chunk);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                // The deadline restarts after each bit of progress, so only a stall lasting a
                // whole reply limit fails; a large but slow transfer does not.
                deadline = Clock::now() + m_replyLimit;
                continue;
            }
            const int error = SSL_get_error(m_ssl, n);
            if (error == SSL_ERROR_WANT_WRITE && WaitFor(POLLOUT, deadline))
                continue;
            // TLS may have to read before it can write, so a WANT_READ waits for input and
            // retries.
            if (error == SSL_ERROR_WANT_READ && WaitFor(POLLIN, deadline))
                continue;
            return false;
        }
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE on the plain path, so no
        // SigpipeBlock is needed here.
        const ssize_t n = send(m_fd, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            deadline = Clock::now() + m_replyLimit;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLOUT, deadline))
            continue;
        // A zero-byte send or any other error fails the write.
        return false;
    }
    return true;
}

bool SmtpSocket::Send(std::string_view data) {
    if (m_failed)
        return false;
    m_out.append(data);
    // Below 64 KiB nothing is written yet, so true here only means the data was queued.
    if (m_out.size() >= kFlushThreshold)
        return Flush();
    return true;
}

bool SmtpSocket::Flush() {
    if (m_failed)
        return false;
    if (!m_out.empty()) {
        const bool ok = WriteAll(m_out.data(), m_out.size());
        // The queue is cleared on failure too, and the connection is then marked failed for good.
        m_out.clear();
        if (!ok)
            m_failed = true;
    }
    return !m_failed;
}

long SmtpSocket::Receive(char* buffer, std::size_t capacity, Clock::time_point deadline) {
    // Queued commands go out first, so the server has the command whose reply is being awaited; a
    // failed flush counts as an error.
    if (!Flush())
        return -1;
    std::optional<SigpipeBlock> quiet;
    if (m_ssl)
        quiet.emplace();
    for (;;) {
        if (m_ssl) {
            const int n = SSL_read(m_ssl, buffer, static_cast<int>(capacity));
            if (n > 0)
                return n;
            const int error = SSL_get_error(m_ssl, n);
            if (error == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (error == SSL_ERROR_WANT_READ && WaitFor(POLLIN, deadline))
                continue;
            if (error == SSL_ERROR_WANT_WRITE && WaitFor(POLLOUT, deadline))
                continue;
            return -1;
        }
        const ssize_t n = recv(m_fd, buffer, capacity, 0);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLIN, deadline))
            continue;
        return -1;
    }
}

bool SmtpSocket::StartTls(const std::string& serverName) {
    // A second upgrade is refused, and any queued commands must be on the wire before the
    // handshake starts.
    if (m_ssl || !Flush())
        return false;
    // Anything the server sent before the handshake is not trusted into the session.
    m_pending.clear();

    m_ctx = SSL_CTX_new(TLS_client_method());
    if (!m_ctx)
        return false;
    // Protocol versions below TLS 1.2 are refused.
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
    // With SSL_VERIFY_PEER and no callback, a chain that fails verification aborts the handshake.
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(m_ctx) != 1)
        return false;
    m_ssl = SSL_new(m_ctx);
    if (!m_ssl || SSL_set_fd(m_ssl, m_fd) != 1)
        return false;

    in_addr address{};
    if (IsDottedIpv4(serverName, address)) {
        // A literal address is matched against the certificate's IP entries, and no SNI is set
        // because SNI carries host names only.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), serverName.c_str()) != 1)
            return false;
    } else {
        if (SSL_set_tlsext_host_name(m_ssl, serverName.c_str()) != 1 ||
            SSL_set1_host(m_ssl, serverName.c_str()) != 1)
            return false;
    }

    // One deadline covers the whole handshake and, unlike in WriteAll, progress does not reset it.
    const auto deadline = Clock::now() + m_replyLimit;
    SigpipeBlock quiet;
    for (;;) {
        const int n = SSL_connect(m_ssl);
        if (n == 1)
            break;
        const int error = SSL_get_error(m_ssl, n);
        if (error == SSL_ERROR_WANT_READ && WaitFor(POLLIN, deadline))
            continue;
        if (error == SSL_ERROR_WANT_WRITE && WaitFor(POLLOUT, deadline))
            continue;
        ERR_clear_error();
        // The SSL objects are freed at once and the socket is marked failed, so later Send, Flush
        // and Receive all refuse.
        Shutdown();
        m_failed = true;
        return false;
    }
    // The verification result is checked once more after a completed handshake; a failure tears
    // TLS down the same way.
    if (SSL_get_verify_result(m_ssl) != X509_V_OK) {
        Shutdown();
        m_failed = true;
        return false;
    }
    return true;
}

std::unique_ptr<SmtpSocket> OpenTcpConnection(const std::string& host, int port,
                                              std::chrono::milliseconds replyLimit) {
    // Port numbers that do not fit 16 bits are refused before the narrowing cast.
    if (port < 0 || port > 65535)
        return nullptr;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    if (!IsDottedIpv4(host, target.sin_addr)) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
            return nullptr;
        // Only the first IPv4 result is used, and the list is freed after its address is copied.
        target.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }

    // Non-blocking from the start, so that a server that never completes the
    // handshake is given up after the reply limit rather than the system's own
    // connect time-out of minutes.
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsOpen())
        return nullptr;
    // EINPROGRESS is the normal result for a non-blocking connect, and the wait for completion
    // follows.
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return nullptr;
        const auto deadline = std::chrono::steady_clock::now() + replyLimit;
        for (;;) {
            // Rounded up, so a remaining fraction of a millisecond still waits instead of counting
            // as zero.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return nullptr;
            pollfd wait{fd.Get(), POLLOUT, 0};
            const int ready = poll(&wait, 1, static_cast<int>(left.count()));
            // An EINTR loops again with the remaining time recomputed.
            if (ready < 0 && errno != EINTR)
                return nullptr;
            if (ready > 0)
                break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // Writability only says the connect finished; SO_ERROR tells whether it succeeded, so a
        // refused connection is caught here.
        if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return nullptr;
    }
    // Release hands the descriptor to SmtpSocket, whose destructor closes it.
    return std::make_unique<SmtpSocket>(fd.Release(), replyLimit);
}

} // namespace qivor
