/*
 * Runs a program as a child process with stdin from /dev/null and collects everything it writes to
 * stdout and stderr. It returns that text with the exit code. A death by signal is reported as 128
 * plus the signal number, and a failed exec as 127.
 */
#include "tests/ipsetup/support/run_program.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ipsetup::testing {

namespace {

// Reads both pipes until each reports end of file. Polling them together means a child that fills
// one pipe while the other is quiet cannot stall the reader.
void DrainPipes(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        // A failed poll, such as one cut short by a signal, is simply tried again.
        if (::poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            // A read of 0 (end of file) or an error closes that pipe. Its fd is set to -1, which
            // poll skips, and it no longer counts as open.
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment) {
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the exec'd program. The dup2 copies onto 0, 1 and 2 do
    // not carry the flag, so those stay open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork");
    if (child == 0) {
        const int nullFd = ::open("/dev/null", O_RDONLY);
        ::dup2(nullFd, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        // putenv adds to or overrides the inherited environment. The strings stay valid because
        // the child's copy of environment lasts until exec.
        for (const std::string& entry : environment)
            ::putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent closes its write ends before this point; otherwise the reads would never see end
    // of file.
    ProgramRun run;
    DrainPipes(outPipe[0], errPipe[0], run.out, run.err);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

} // namespace ipsetup::testing
