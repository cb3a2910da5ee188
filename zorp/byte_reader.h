#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorp {

enum class ReadStatus {
    Byte,     // a byte was delivered
    End,      // the file has no more bytes; nothing delivered
    BlockEnd, // a byte was delivered and it closed a 512-byte block of the count
};

// Reads a file one byte at a time through a 512-byte buffer, counting bytes in blocks of 512.
// Reads are positioned (pread), so several readers can share one descriptor.
class ByteReader {
  public:
    static constexpr std::size_t kBlockSize = 512;

    explicit ByteReader(int fd) : m_fd(fd) {}

    // Fills the buffer from file offset 0 and returns how many bytes it holds; reading then
    // starts with the first of them.
    std::size_t Prime();
    // The bytes Prime() read, for telling the layout apart.
    const std::uint8_t* Buffered() const { return m_buffer.data(); }

    ReadStatus ReadByte(std::uint8_t& byte);
    // Reads up to `count` bytes (fewer only at the end of the file) with no block signal; the
    // block count still goes on. `out` may be null to skip the bytes.
    std::size_t Read(std::uint8_t* out, std::size_t count);
    // Reads the byte at an absolute file offset; later reads go on from there.
    ReadStatus ReadByteAt(std::uint64_t offset, std::uint8_t& byte);
    void ResetBlockCounter() { m_counter = 0; }

  private:
    std::size_t Fill(std::uint64_t offset);

    int m_fd;
    std::array<std::uint8_t, kBlockSize> m_buffer{};
    std::uint64_t m_bufferOffset = 0; // file offset of m_buffer[0]
    std::size_t m_length = 0;
    std::size_t m_position = 0;
    std::size_t m_counter = 0;
};

} // namespace zorp
