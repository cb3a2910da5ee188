#include "byte_reader.h"

#include <limits>
#include <sys/types.h>

namespace zorp {

std::size_t ByteReader::Prime() {
    m_position = 0;
    m_length = 0;
    if (fseeko(m_file, 0, SEEK_SET) != 0) {
        return 0;
    }
    m_length = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
    return m_length;
}

ReadStatus ByteReader::ReadByte(std::uint8_t& byte) {
    if (m_position == m_length) {
        m_position = 0;
        m_length = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
        if (m_length == 0) {
            return ReadStatus::End;
        }
    }
    byte = m_buffer[m_position++];
    if (++m_counter == kBlockSize) {
        m_counter = 0;
        return ReadStatus::BlockEnd;
    }
    return ReadStatus::Byte;
}

ReadStatus ByteReader::ReadByteAt(std::uint64_t offset, std::uint8_t& byte) {
    m_position = 0;
    m_length = 0;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0) {
        return ReadStatus::End;
    }
    return ReadByte(byte);
}

} // namespace zorp
