#pragma once

#include <cstdio>
#include <string>

namespace zorp {

// An output file that takes its place only when it is complete. The data goes to
// a new file in the folder of the target; Commit renames it over the target, so a
// failed write (a full disk, say) leaves the old file as it was. A symbolic link
// at the target is followed and its target replaced; an existing target that is
// no regular file (a device, a FIFO) is written in place, as before. An interrupt
// (SIGINT, SIGTERM, SIGHUP) while the new file exists removes it before the
// program ends; so does destroying the object without Commit.
class ReplacingFile {
  public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens the new file for binary writing; false (errno set) when it cannot be made.
    bool Open(const std::string& target);
    std::FILE* Stream() const { return m_stream; }
    // Flushes the data to disk and puts the file in place; false (errno set) on
    // any failure, and the new file is gone.
    bool Commit();

  private:
    void Discard();

    std::FILE* m_stream = nullptr;
    std::string m_target;
    std::string m_temporary; // empty when writing in place
};

} // namespace zorp
