#pragma once

#include <functional>
#include <string>

namespace qivor {

// Writes data to path. A regular file (or a missing one) is written to a new
// file in its folder, flushed to disk and renamed over it, so that readers see
// either the old file or the whole new one, and the old file survives a failed
// write. A symbolic link is followed and its target replaced; the link stays.
// A character device, FIFO or socket is written in place, directly. An existing
// file's permissions are kept. An interrupt (SIGINT, SIGTERM, SIGHUP) while the
// new file exists removes it before the program ends. Gives 0, or the error number
// of the first failure; a replaced target is then untouched and no temporary file
// is left. whileWriting, when given, runs once the temporary file exists (tests
// use it to interrupt the write at that point).
int ReplaceFileContents(const std::string& path, const std::string& data,
                        const std::function<void()>& whileWriting = {});

// The same for a file that other users' programs read (a metrics collector
// running as its own user): the file ends up readable by everyone, whatever the
// umask or its earlier permissions.
int ReplaceFileContentsReadable(const std::string& path, const std::string& data);

// Creates a new, empty file at path, exclusively: a file (or anything else) of
// that name is never touched; the name gets "-2", "-3", ... up to "-99" before
// its extension instead. path becomes the name created. A name longer than
// maxLength is not tried. Gives 0, or the error number of the failure (EEXIST
// when every name was taken, ENAMETOOLONG when none fits).
int CreateNewFile(std::string& path, std::size_t maxLength);

// Reads a whole file, waiting for data like any reader (a pipe or FIFO is read
// to its end). Gives 0, or the error number of the failure.
int ReadFileContents(const std::string& path, std::string& data);

// read(2) that waits: retries after EINTR and, on a descriptor someone made
// non-blocking, waits for data instead of failing with EAGAIN.
long ReadWaiting(int fd, char* buffer, unsigned long size);

} // namespace qivor
