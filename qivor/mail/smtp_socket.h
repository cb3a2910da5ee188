#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace qivor {

// One TCP connection to a mail server, optionally upgraded to TLS. The
// descriptor is non-blocking; every wait is bounded by the reply limit given
// at connection time. Outgoing bytes are gathered and written in large blocks.
class SmtpSocket {
  public:
    SmtpSocket(int fd, std::chrono::milliseconds replyLimit);
    ~SmtpSocket();
    SmtpSocket(const SmtpSocket&) = delete;
    SmtpSocket& operator=(const SmtpSocket&) = delete;

    // Queues bytes; they go out when the queue grows large, on Flush, or before
    // the next read. False once a write has failed.
    bool Send(std::string_view data);
    bool Flush();

    // Reads what is there, waiting no later than deadline. Gives the number of
    // bytes read, 0 when the peer closed the connection, -1 on time-out or error.
    long Receive(char* buffer, std::size_t capacity,
                 std::chrono::steady_clock::time_point deadline);

    // TLS handshake with the chain checked against the system's trust store (or
    // SSL_CERT_FILE / SSL_CERT_DIR) and the certificate checked for serverName,
    // a host name or a dotted IPv4 address.
    bool StartTls(const std::string& serverName);

    std::chrono::milliseconds ReplyLimit() const { return m_replyLimit; }

    // Bytes received after the end of the last reply, kept for the next one.
    std::string& Pending() { return m_pending; }

  private:
    bool WaitFor(short events, std::chrono::steady_clock::time_point deadline);
    bool WriteAll(const char* data, std::size_t size);
    void Shutdown();

    int m_fd;
    std::chrono::milliseconds m_replyLimit;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    std::string m_out;
    std::string m_pending;
    bool m_failed = false;
};

// Resolves host (dotted IPv4 address or host name, first IPv4 address) and
// connects. Gives nothing when the name does not resolve or the connect fails.
std::unique_ptr<SmtpSocket> OpenTcpConnection(const std::string& host, int port,
                                              std::chrono::milliseconds replyLimit);

} // namespace qivor
