/*
 * Runs a check function in a forked child that has given up root and carries the child's result
 * text back to the parent through a pipe. The parent reads until the child's end closes, then
 * checks the exit status.
 */
#include "tests/qivor/support/unprivileged.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qivor::testing {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The supplementary groups and the group are changed first, because after setuid succeeds the
// process may no longer change them. Without root nothing changes, and the check runs as the
// current user.
bool DropPrivileges() {
    if (geteuid() != 0)
        return true;
    return setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0;
}

} // namespace

std::string AsUnprivilegedUser(const std::function<std::string()>& check) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = fork();
    if (child < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        close(pipeFds[0]);
        const std::string result = DropPrivileges() ? check() : "cannot become nobody";
        const ssize_t ignored = write(pipeFds[1], result.data(), result.size());
        (void)ignored;
        // _exit ends the child without running the parent's exit handlers or destructors.
        _exit(0);
    }
    // The parent closes its write end so that read reaches end-of-file once the child exits.
    close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            result.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal or exiting with a non-zero status gives a status text instead of
    // any partial result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the unprivileged check ended abnormally (status " + std::to_string(status) + ")";
    return result;
}

void OpenToEveryone(const std::string& folder) {
    // Only the folder itself changes mode; its contents keep theirs.
    chmod(folder.c_str(), 0755);
}

} // namespace qivor::testing
