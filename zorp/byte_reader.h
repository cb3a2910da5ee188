#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zorp {

enum class ReadStatus {
    Byte,     // a byte was delivered
    End,      // the file has no more bytes; nothing delivered
    BlockEnd, // a byte was delivered and it closed a 512-byte block of the count
};

// Reads a file one byte at a time through a 512-byte buffer, counting bytes in blocks of 512.
class ByteReader {
public:
    static constexpr std::size_t kBlockSize = 512;

    explicit ByteReader(std::FILE* file) : m_file(file) {}

    // Fills the buffer from file offset 0 and returns how many bytes it holds; reading then
    // starts with the first of them.
    std::size_t Prime();
    // The bytes Prime() read, for telling the layout apart.
    const std::uint8_t* Buffered() const { return m_buffer.data(); }

    ReadStatus ReadByte(std::uint8_t& byte);
    // Reads the byte at an absolute file offset; later reads go on from there.
    ReadStatus ReadByteAt(std::uint64_t offset, std::uint8_t& byte);
    void ResetBlockCounter() { m_counter = 0; }

private:
    std::FILE* m_file;
    std::array<std::uint8_t, kBlockSize> m_buffer{};
    std::size_t m_length = 0;
    std::size_t m_position = 0;
    std::size_t m_counter = 0;
};

} // namespace zorp
