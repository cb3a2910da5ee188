/*
 * Checks ByteReader against a 1300-byte temporary file whose byte i holds i % 251, so every
 * expected value follows from its position. One test reads byte by byte and records where BlockEnd
 * appears, one mixes bulk reads, single reads and a counter reset, and one jumps with ReadByteAt
 * and then reads on sequentially from the new position.
 */
#include "zorp/byte_reader.h"

#include "tests/zorp/fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using zorp::ByteReader;
using zorp::ReadStatus;

class ByteReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_file = std::tmpfile();
        ASSERT_NE(m_file, nullptr);
        // The values wrap at 251 rather than 256, so the same position in two 512-byte blocks
        // holds different values: offset 0 is 0, offset 512 is 10.
        for (int i = 0; i < 1300; ++i) {
            std::fputc(i % 251, m_file);
        }
        // The stream stays open for the whole test and the reader gets only its descriptor, so the
        // bytes must be flushed to it before any read.
        std::fflush(m_file);
    }
    void TearDown() override { std::fclose(m_file); }
    int fd() const { return fileno(m_file); }

    std::FILE* m_file = nullptr;
};

TEST_F(ByteReaderTest, SignalsEvery512thByteAndTheEnd) {
    ByteReader reader(fd());
    EXPECT_EQ(reader.Prime(), 512u);
    std::vector<std::size_t> blockEnds;
    std::size_t count = 0;
    std::uint8_t byte = 0;
    for (ReadStatus status; (status = reader.ReadByte(byte)) != ReadStatus::End;) {
        ASSERT_EQ(byte, count % 251);
        ++count;
        if (status == ReadStatus::BlockEnd) {
            blockEnds.push_back(count);
        }
    }
    EXPECT_EQ(count, 1300u);
    // With 1300 bytes the mark falls only after bytes 512 and 1024; the last 276 bytes finish with
    // End, not with a third BlockEnd.
    EXPECT_EQ(blockEnds, (std::vector<std::size_t>{512, 1024}));
}

TEST_F(ByteReaderTest, BulkReadsKeepTheBlockCount) {
    ByteReader reader(fd());
    std::uint8_t bytes[600];
    EXPECT_EQ(reader.Read(bytes, 510), 510u);
    std::uint8_t byte = 0;
    EXPECT_EQ(reader.ReadByte(byte), ReadStatus::Byte);
    // 510 bulk bytes plus two single reads make 512, so bulk reads count toward the block and the
    // second single read carries the mark.
    EXPECT_EQ(reader.ReadByte(byte), ReadStatus::BlockEnd);
    EXPECT_EQ(byte, 511 % 251);
    reader.ResetBlockCounter();
    EXPECT_EQ(reader.Read(nullptr, 511), 511u);
    // 511 skipped bytes plus this one make 512 since the reset, which is also absolute byte 1024;
    // a null buffer still advances the position.
    EXPECT_EQ(reader.ReadByte(byte), ReadStatus::BlockEnd);
    // Only 1300 - 1024 = 276 bytes remain, so the 600-byte request comes back short.
    EXPECT_EQ(reader.Read(bytes, 600), 1300u - 1024);
    EXPECT_EQ(reader.ReadByte(byte), ReadStatus::End);
}

TEST_F(ByteReaderTest, PositionedReadsGiveTheByteAtTheOffset) {
    ByteReader reader(fd());
    std::uint8_t byte = 0;
    // Offsets go both backward and forward, and 511 sits on the last byte of the first block.
    for (std::uint64_t offset : {1000u, 5u, 300u, 0u, 777u, 511u}) {
        ASSERT_NE(reader.ReadByteAt(offset, byte), ReadStatus::End);
        EXPECT_EQ(byte, offset % 251) << offset;
        ASSERT_NE(reader.ReadByte(byte), ReadStatus::End);
        EXPECT_EQ(byte, (offset + 1) % 251) << offset;
    }
    ASSERT_NE(reader.ReadByteAt(1299, byte), ReadStatus::End);
    EXPECT_EQ(byte, 1299 % 251);
    EXPECT_EQ(reader.ReadByte(byte), ReadStatus::End);
    EXPECT_EQ(reader.ReadByteAt(1300, byte), ReadStatus::End);
    // An offset far past the end gives End rather than wrapping round to a valid position.
    EXPECT_EQ(reader.ReadByteAt(~0ULL, byte), ReadStatus::End);
}

} // namespace
