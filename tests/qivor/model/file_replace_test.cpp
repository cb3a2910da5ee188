#include "qivor/model/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

namespace fs = std::filesystem;

std::size_t FilesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

// What a reader of fd finds there; small writes wait in the pipe's buffer.
std::string ReadAvailable(int fd) {
    std::string data;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return data;
}

// A file for another user's reader is readable by all, whatever the umask or
// the permissions it had; the plain replacement keeps what it finds.
TEST(ReplaceFileContents, ReadableVariantOpensTheFileToEveryone) {
    TempDir dir;
    const std::string fresh = dir.File("fresh.prom");
    const std::string kept = dir.File("kept.prom");
    const mode_t previous = umask(077);
    EXPECT_EQ(ReplaceFileContentsReadable(fresh, "a\n"), 0);
    EXPECT_EQ(ReplaceFileContents(kept, "a\n"), 0);
    umask(previous);
    struct stat info {};
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_EQ(chmod(fresh.c_str(), 0620), 0);
    EXPECT_EQ(ReplaceFileContentsReadable(fresh, "b\n"), 0);
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0664u);
    EXPECT_EQ(ReadFile(fresh), "b\n");
}

TEST(ReplaceFileContents, SymbolicLinkIsFollowedAndStays) {
    TempDir dir;
    WriteFile(dir.File("real.csv"), "old");
    fs::create_symlink("real.csv", dir.File("link.csv"));
    // A link into another folder, and one whose target does not exist yet.
    fs::create_directory(dir.File("sub"));
    fs::create_symlink("../real.csv", dir.File("sub/up.csv"));
    fs::create_symlink("later.csv", dir.File("dangling.csv"));

    ASSERT_EQ(ReplaceFileContents(dir.File("link.csv"), "new"), 0);
    EXPECT_TRUE(fs::is_symlink(dir.File("link.csv")));
    EXPECT_EQ(ReadFile(dir.File("real.csv")), "new");

    ASSERT_EQ(ReplaceFileContents(dir.File("sub/up.csv"), "newer"), 0);
    EXPECT_TRUE(fs::is_symlink(dir.File("sub/up.csv")));
    EXPECT_EQ(ReadFile(dir.File("real.csv")), "newer");

    ASSERT_EQ(ReplaceFileContents(dir.File("dangling.csv"), "created"), 0);
    EXPECT_TRUE(fs::is_symlink(dir.File("dangling.csv")));
    EXPECT_EQ(ReadFile(dir.File("later.csv")), "created");
}

TEST(ReplaceFileContents, FifoAndPipeAreWrittenInPlaceToTheirReader) {
    TempDir dir;
    std::string fifo = dir.File("pipe.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(ReplaceFileContents(fifo, "list contents"), 0);
    EXPECT_EQ(ReadAvailable(reader), "list contents");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(FilesIn(dir.path()), 1u);

    // What /dev/stdout leads to when the output is a pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(ReplaceFileContents("/proc/self/fd/" + std::to_string(fds[1]), "to the pipe"), 0);
    close(fds[1]);
    EXPECT_EQ(ReadAvailable(fds[0]), "to the pipe");
}

// Whether thread is asleep in read(2), by its system call number in /proc.
bool BlockedInRead(pid_t thread) {
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    file >> number;
    return number == SYS_read;
}

TEST(ReadFileContents, FifoIsReadToItsEndHoweverSlowItsWriter) {
    // The settings file read from a FIFO: opened before any writer exists, and
    // its second half comes only once the reader waits for it.
    TempDir dir;
    std::string fifo = dir.File("QIVOR.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<pid_t> readerThread{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY);
        EXPECT_EQ(write(fd, "[AppParam]\r\n", 12), 12);
        while (!done && !(readerThread != 0 && BlockedInRead(readerThread)))
            std::this_thread::yield();
        EXPECT_EQ(write(fd, "TimeOut=7\r\n", 11), 11);
        close(fd);
    });
    readerThread = static_cast<pid_t>(syscall(SYS_gettid));
    std::string data;
    int error = ReadFileContents(fifo, data);
    done = true;
    // A reader that gave up early has left the writer waiting for one.
    int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    close(unblock);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(data, "[AppParam]\r\nTimeOut=7\r\n");
}

TEST(ReplaceFileContents, DeviceIsWrittenInPlaceAndItsFailureReported) {
    EXPECT_EQ(ReplaceFileContents("/dev/full", "data"), ENOSPC);
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(ReplaceFileContents("/dev/null", "data"), 0);
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(ReplaceFileContents, InterruptDuringTheWriteLeavesNoTemporaryFile) {
    TempDir dir;
    std::string path = dir.File("list.csv");
    WriteFile(path, "previous");
    for (int interrupt : {SIGINT, SIGTERM}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(interrupt, SIG_DFL);
            ReplaceFileContents(path, "new contents", [interrupt] { raise(interrupt); });
            _exit(0); // only reached when the interrupt did not end the program
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == interrupt) << status;
        EXPECT_EQ(ReadFile(path), "previous");
        EXPECT_EQ(FilesIn(dir.path()), 1u) << "signal " << interrupt;
    }
}

TEST(ReplaceFileContents, InterruptHandlersAreOnlyBorrowedForTheWrite) {
    TempDir dir;
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    ASSERT_EQ(ReplaceFileContents(dir.File("a.csv"), "x"), 0);
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);

    // An interrupt the program ignores stays ignored: the write goes through.
    auto previous = std::signal(SIGINT, SIG_IGN);
    EXPECT_EQ(ReplaceFileContents(dir.File("b.csv"), "y", [] { raise(SIGINT); }), 0);
    EXPECT_EQ(ReadFile(dir.File("b.csv")), "y");
    std::signal(SIGINT, previous);
}

} // namespace
} // namespace qivor
