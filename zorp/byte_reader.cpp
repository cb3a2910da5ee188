/*
 * Reads a file through a 512-byte buffer with pread at explicit offsets, so the descriptor's own
 * position is never used. When the buffer is spent, ReadByte and Read refill from the offset just
 * past it. ReadByteAt either moves within the buffer or empties it at the new offset, so the next
 * fill starts there. A count of delivered bytes reports BlockEnd on every 512th.
 */
#include "zorp/byte_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

namespace zorp {

std::size_t ByteReader::Fill(std::uint64_t offset) {
    m_bufferOffset = offset;
    m_position = 0;
    m_length = 0;
    // off_t is signed, so a larger offset cannot reach pread and reads as the end of the file.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return 0;
    }
    for (;;) {
        const ssize_t got =
            pread(m_fd, m_buffer.data(), m_buffer.size(), static_cast<off_t>(offset));
        if (got >= 0) {
            m_length = static_cast<std::size_t>(got);
            return m_length;
        }
        if (errno != EINTR) {
            return 0; // a read error ends the file like its end would
        }
    }
}

std::size_t ByteReader::Prime() {
    return Fill(0);
}

ReadStatus ByteReader::ReadByte(std::uint8_t& byte) {
    if (m_position == m_length && Fill(m_bufferOffset + m_length) == 0) {
        return ReadStatus::End;
    }
    byte = m_buffer[m_position++];
    if (++m_counter == kBlockSize) {
        m_counter = 0;
        return ReadStatus::BlockEnd;
    }
    return ReadStatus::Byte;
}

std::size_t ByteReader::Read(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (m_position == m_length && Fill(m_bufferOffset + m_length) == 0) {
            break;
        }
        const std::size_t take = std::min(count - done, m_length - m_position);
        if (out != nullptr) {
            std::memcpy(out + done, m_buffer.data() + m_position, take);
        }
        m_position += take;
        done += take;
    }
    // Read never reports BlockEnd: from a count of 500, reading 20 bytes leaves it at 8.
    m_counter = (m_counter + done) % kBlockSize;
    return done;
}

ReadStatus ByteReader::ReadByteAt(std::uint64_t offset, std::uint8_t& byte) {
    if (offset >= m_bufferOffset && offset - m_bufferOffset < m_length) {
        // Already buffered: the same byte the file would give.
        m_position = static_cast<std::size_t>(offset - m_bufferOffset);
    } else {
        m_bufferOffset = offset;
        m_length = 0;
        m_position = 0;
    }
    return ReadByte(byte);
}

} // namespace zorp
