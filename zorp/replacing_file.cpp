/*
 * Writes a file through a temporary next to the target and renames it over the target on Commit,
 * so a failed or interrupted write leaves the old file in place. Open follows symbolic links,
 * creates a uniquely named temporary exclusively and copies the old permission bits. While the
 * temporary exists, its name sits in a global buffer and SIGINT, SIGTERM and SIGHUP left at their
 * default remove it before the program dies. Discard closes, unlinks and restores those handlers;
 * Commit flushes, syncs and renames. An existing target that is not a regular file is written in
 * place instead.
 */
#include "zorp/replacing_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorp {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kInterruptCount = sizeof kInterrupts / sizeof kInterrupts[0];

// The one new file an interrupt must remove (zorp writes one file at a time).
char g_temporary[PATH_MAX + 64];
volatile sig_atomic_t g_haveTemporary = 0;
struct sigaction g_previous[kInterruptCount];
bool g_installed[kInterruptCount] = {};

extern "C" void RemoveTemporaryAndStop(int signal) {
    // Removes the file only while a name is recorded.
    if (g_haveTemporary != 0) {
        unlink(g_temporary);
    }
    // Die of the same signal, as the program would have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // The signal stays blocked inside the handler, so the raised one is delivered on return, now
    // with its default action.
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// Takes the interrupts the program leaves at their default (ignored or handled
// ones stay as they are) for as long as a new file exists.
void ReleaseTemporary();

void GuardTemporary(const std::string& name) {
    // Releasing first keeps g_previous from being overwritten with this module's own handler.
    ReleaseTemporary();
    // A name too long for the buffer stays unguarded: the flag stays 0 and no handler is
    // installed.
    if (name.size() >= sizeof g_temporary) {
        return;
    }
    std::memcpy(g_temporary, name.c_str(), name.size() + 1);
    g_haveTemporary = 1;
    struct sigaction ours {};
    ours.sa_handler = RemoveTemporaryAndStop;
    sigemptyset(&ours.sa_mask);
    for (int i = 0; i < kInterruptCount; ++i) {
        struct sigaction current {};
        // g_installed marks which signals were taken, so release restores exactly those.
        g_installed[i] = sigaction(kInterrupts[i], nullptr, &current) == 0 &&
                         (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL &&
                         sigaction(kInterrupts[i], &ours, &g_previous[i]) == 0;
    }
}

void ReleaseTemporary() {
    for (int i = 0; i < kInterruptCount; ++i) {
        if (g_installed[i]) {
            sigaction(kInterrupts[i], &g_previous[i], nullptr);
            g_installed[i] = false;
        }
    }
    g_haveTemporary = 0;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/x" gives "/", "a/b" gives "a" and "b" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path a chain of symbolic links ends at (it need not exist yet).
std::string FollowLinks(std::string path) {
    // After 40 hops the last path is returned, so a loop of links still ends.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) {
            return path;
        }
        std::string next(link, static_cast<std::size_t>(n));
        // A relative link is resolved against the folder holding the link.
        path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
    }
    return path;
}

} // namespace

ReplacingFile::~ReplacingFile() {
    Discard();
}

bool ReplacingFile::Open(const std::string& target) {
    Discard();
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    // A device or FIFO cannot be replaced by rename; m_temporary stays empty, so Commit skips
    // fsync and rename.
    if (exists && !S_ISREG(existing.st_mode)) {
        m_target = target;
        m_stream = std::fopen(target.c_str(), "wb");
        return m_stream != nullptr;
    }
    // The temporary goes beside the link's final target, so rename replaces that file, not the
    // link, within one folder.
    m_target = FollowLinks(target);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = FolderOf(m_target) + "/.zorp_" + std::to_string(getpid()) + "_" +
                      std::to_string(counter++) + ".tmp";
        // Guarding before open means no moment when the file exists unguarded; unlinking a name
        // never created does no harm.
        GuardTemporary(m_temporary);
        const int fd = open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (exists) {
                // A new file gets 0666 less the umask; a replaced one keeps its old permission
                // bits.
                fchmod(fd, existing.st_mode & 07777);
            }
            m_stream = fdopen(fd, "wb");
            if (m_stream != nullptr) {
                return true;
            }
            const int error = errno;
            close(fd);
            errno = error;
            break;
        }
        // Only a name clash tries again, with the next counter, up to 100 times.
        if (errno != EEXIST) {
            break;
        }
    }
    const int error = errno;
    Discard();
    errno = error;
    return false;
}

bool ReplacingFile::Commit() {
    if (m_stream == nullptr) {
        errno = EBADF;
        return false;
    }
    int error = 0;
    // Syncing before rename keeps the renamed file from pointing at data not yet on disk.
    if (std::fflush(m_stream) != 0 || (!m_temporary.empty() && fsync(fileno(m_stream)) != 0)) {
        error = errno;
    }
    if (std::fclose(m_stream) != 0 && error == 0) {
        error = errno;
    }
    m_stream = nullptr;
    if (error == 0 && !m_temporary.empty() &&
        std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        error = errno;
    }
    // After a rename the temporary name no longer exists, so Discard must not unlink it; on
    // failure it removes the temporary and leaves the target untouched.
    if (error == 0) {
        m_temporary.clear();
    }
    Discard();
    errno = error;
    return error == 0;
}

void ReplacingFile::Discard() {
    if (m_stream != nullptr) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    ReleaseTemporary();
}

} // namespace zorp
