#pragma once

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <utility>

namespace zorp {

// Owns a file descriptor: closed when the owner goes out of scope, on every path.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = other.Release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Hands the descriptor to a new owner.
    int Release() { return std::exchange(m_fd, -1); }
    void Reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd = -1;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A stdio stream closed when the owner goes out of scope. Writers that must know
// whether the data reached the file call std::fclose(stream.release()) themselves.
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

} // namespace zorp
