#include "qivor/model/file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

namespace qivor {

namespace {

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// ---- removing the temporary file when the program is interrupted ----

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Written only while the signals below are ours; read by the handler.
char g_temporary[PATH_MAX + 64];
volatile sig_atomic_t g_haveTemporary = 0;

extern "C" void RemoveTemporaryAndStop(int signal) {
    if (g_haveTemporary != 0)
        unlink(g_temporary);
    // Die of the same signal, as the program would have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// While it lives, an interrupt that would end the program first removes the
// temporary file. Signals the program ignores or handles itself are left alone.
class TemporaryGuard {
  public:
    explicit TemporaryGuard(const std::string& name) {
        if (name.size() < sizeof(g_temporary)) {
            std::memcpy(g_temporary, name.c_str(), name.size() + 1);
            g_haveTemporary = 1;
        }
        struct sigaction ours {};
        ours.sa_handler = RemoveTemporaryAndStop;
        sigemptyset(&ours.sa_mask);
        for (int i = 0; i < kCount; ++i) {
            m_installed[i] = false;
            struct sigaction current {};
            if (sigaction(kInterrupts[i], nullptr, &current) == 0 &&
                (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) {
                m_installed[i] = sigaction(kInterrupts[i], &ours, &m_previous[i]) == 0;
            }
        }
    }
    ~TemporaryGuard() {
        for (int i = 0; i < kCount; ++i) {
            if (m_installed[i])
                sigaction(kInterrupts[i], &m_previous[i], nullptr);
        }
        g_haveTemporary = 0;
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;

  private:
    static constexpr int kCount = sizeof(kInterrupts) / sizeof(kInterrupts[0]);
    bool m_installed[kCount];
    struct sigaction m_previous[kCount];
};

// One replacement at a time: the interrupt handler knows one temporary file.
std::mutex g_replaceMutex;

// Creates a new, unique file in folder for writing; gives its descriptor or -1.
// The name is announced to the interrupt handler before the file exists.
int CreateTemporaryFile(const std::string& folder, std::string& name,
                        std::unique_ptr<TemporaryGuard>& guard) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/.QIVOR_" + std::to_string(getpid()) + "_" +
               std::to_string(counter.fetch_add(1)) + ".tmp";
        guard.reset();
        guard = std::make_unique<TemporaryGuard>(name);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file a chain of symbolic links ends at, as a path (it need not exist).
// Gives false for a loop and for the process's own descriptors (/dev/stdout,
// /proc/self/fd/N): those name an open file, not a place in a folder, and the
// caller writes through them in place.
bool FollowLinks(std::string path, std::string& target) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = path;
            return true;
        }
        struct statfs folder {};
        if (statfs(FolderOf(path).c_str(), &folder) == 0 && folder.f_type == PROC_SUPER_MAGIC)
            return false;
        char link[PATH_MAX];
        ssize_t n = readlink(path.c_str(), link, sizeof(link) - 1);
        if (n <= 0)
            return false;
        std::string next(link, static_cast<std::size_t>(n));
        if (next.front() != '/')
            next = FolderOf(path) + "/" + next;
        path = next;
    }
    return false;
}

// Writes into an existing file that is no regular file (a terminal, a pipe,
// /dev/null), as a shell redirection would.
int WriteInPlace(const std::string& path, const std::string& data) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, data) ? 0 : errno;
    if (close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

int ReplaceRegularFile(const std::string& path, const std::string& data,
                       const std::function<void()>& whileWriting, bool readableByAll) {
    std::lock_guard<std::mutex> lock(g_replaceMutex);
    struct stat existing {};
    bool exists = stat(path.c_str(), &existing) == 0;

    std::string temporary;
    std::unique_ptr<TemporaryGuard> guard;
    int fd = CreateTemporaryFile(FolderOf(path), temporary, guard);
    if (fd < 0)
        return errno;
    if (whileWriting)
        whileWriting();

    int error = 0;
    if (exists)
        fchmod(fd, existing.st_mode & 07777);
    struct stat created {};
    if (readableByAll && fstat(fd, &created) == 0)
        fchmod(fd, (created.st_mode & 07777) | S_IRUSR | S_IRGRP | S_IROTH);
    if (!WriteAll(fd, data) || fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        unlink(temporary.c_str());
    return error;
}

} // namespace

namespace {

int Replace(const std::string& path, const std::string& data,
            const std::function<void()>& whileWriting, bool readableByAll) {
    if (path.empty())
        return ENOENT;
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return EISDIR;
        if (!S_ISREG(existing.st_mode))
            return WriteInPlace(path, data);
    }
    std::string target;
    if (!FollowLinks(path, target))
        return WriteInPlace(path, data);
    return ReplaceRegularFile(target, data, whileWriting, readableByAll);
}

} // namespace

int ReplaceFileContents(const std::string& path, const std::string& data,
                        const std::function<void()>& whileWriting) {
    return Replace(path, data, whileWriting, false);
}

int ReplaceFileContentsReadable(const std::string& path, const std::string& data) {
    return Replace(path, data, {}, true);
}

long ReadWaiting(int fd, char* buffer, unsigned long size) {
    while (true) {
        ssize_t n = read(fd, buffer, size);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        struct pollfd wait {
            fd, POLLIN, 0
        };
        if (poll(&wait, 1, -1) < 0 && errno != EINTR)
            return -1;
    }
}

int CreateNewFile(std::string& path, std::size_t maxLength) {
    constexpr int kMostSuffixes = 99;
    const std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = path.size();
    const std::string stem = path.substr(0, dot);
    const std::string extension = path.substr(dot);
    for (int n = 1; n <= kMostSuffixes; ++n) {
        const std::string name = n == 1 ? path : stem + "-" + std::to_string(n) + extension;
        if (name.size() > maxLength)
            return ENAMETOOLONG;
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            path = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int ReadFileContents(const std::string& path, std::string& data) {
    data.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[16384];
    int error = 0;
    while (true) {
        long n = ReadWaiting(fd, buffer, sizeof(buffer));
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return error;
}

} // namespace qivor
