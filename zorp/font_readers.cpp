#include "zorp/font_readers.h"

#include "zorp/byte_reader.h"
#include "zorp/codes.h"
#include "zorp/transforms.h"

#include <cstring>

namespace zorp {
namespace {

constexpr std::uint8_t kHostMagic[7] = {0xD2, 0xD1, 0x40, 0x40, 0xD7, 0xC7, 0x40};

constexpr std::uint64_t kEntryCountOffset = 78;
constexpr std::uint64_t kBaseOffsetOffset = 98;
constexpr std::uint16_t kSmallGlyphSize = 104; // 8-byte head + 24 rows of 4 bytes
constexpr std::uint16_t kLargeGlyphSize = 520; // 8-byte head + 64 rows of 8 bytes

constexpr std::uint16_t kFirstSourceCode = 0xA384;
constexpr std::uint16_t kLastSourceCode = 0xB495; // maps to the last host user code 0x7FFE
constexpr std::uint8_t kRecordGlyphLength = 120;
constexpr std::size_t kHostHeaderBytes = 74;
constexpr std::size_t kFontHeaderBytes = 16;
constexpr std::uint16_t kSmallBytes = GlyphBytes(24);

void HandOver(Conversion& conversion, const GlyphRecord& record, std::uint16_t sourceCode) {
    if (conversion.settings.dump) {
        DumpGlyph(record, sourceCode, conversion.settings, conversion.console);
    }
    if (conversion.glyphCount == 0) {
        WriteGlyph(conversion.output, record, 0);
    }
    WriteGlyph(conversion.output, record, record.length);
    ++conversion.glyphCount;
}

bool IsSourceCode(std::uint16_t code) {
    return code >= kFirstSourceCode && code <= kLastSourceCode;
}

// Reads bytes, ignoring the block signal; false when the file ends first.
bool ReadBytes(ByteReader& reader, std::uint8_t* out, std::size_t count) {
    return reader.Read(out, count) == count;
}

bool Skip(ByteReader& reader, std::size_t count) {
    return reader.Read(nullptr, count) == count;
}

bool ReadLe16(ByteReader& reader, std::uint16_t& value) {
    std::uint8_t b[2];
    if (!ReadBytes(reader, b, 2)) {
        return false;
    }
    value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
}

// A little-endian number of `size` bytes at an absolute offset.
bool ReadLeAt(ByteReader& reader, std::uint64_t offset, int size, std::uint32_t& value) {
    std::uint8_t b[4];
    if (reader.ReadByteAt(offset, b[0]) == ReadStatus::End ||
        !ReadBytes(reader, b + 1, static_cast<std::size_t>(size - 1))) {
        return false;
    }
    value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | b[i];
    }
    return true;
}

// Bitmap of a WIN or Windows glyph: rows padded to 4 or 8 bytes, a clear bit is ink. Keeps 3
// bytes of every 4 for 24-dot rows. False when the file ends first.
bool ReadInvertedBitmap(ByteReader& reader, int dots, std::uint8_t* out) {
    const std::size_t bytes = dots == 24 ? 96 : 512;
    std::uint8_t stored[512];
    if (!ReadBytes(reader, stored, bytes)) {
        return false;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        if (dots != 24 || i % 4 != 3) {
            out[kept++] = static_cast<std::uint8_t>(~stored[i]);
        }
    }
    return true;
}

// The glyph directory shared by the WIN and Windows layouts.
struct Directory {
    std::uint32_t entries = 0;
    std::uint64_t base = 0;
    std::uint64_t table = 0; // absolute offset of entry 0
};

bool ReadDirectory(ByteReader& reader, Directory& directory) {
    std::uint32_t entries, base, table;
    if (!ReadLeAt(reader, kEntryCountOffset, 2, entries) ||
        !ReadLeAt(reader, kBaseOffsetOffset, 4, base) || !ReadLeAt(reader, base + 4ULL, 4, table)) {
        return false;
    }
    directory.entries = entries;
    directory.base = base;
    directory.table = std::uint64_t{base} + table;
    return true;
}

enum class Step { Glyph, Skip, Stop };

// Finds glyph i and reads its size: Stop when the file ends, Skip when i has no glyph.
// The directory has a reader of its own so that walking it does not drop the glyph data
// buffered after the previous glyph.
Step OpenGlyph(ByteReader& directoryReader, ByteReader& reader, const Directory& directory,
               std::uint32_t i, std::uint16_t& size) {
    std::uint32_t offset;
    if (!ReadLeAt(directoryReader, directory.table + 4ULL * i, 4, offset)) {
        return Step::Stop;
    }
    if (offset == 0) {
        return Step::Skip;
    }
    std::uint32_t value;
    if (!ReadLeAt(reader, directory.base + offset, 2, value) || !Skip(reader, 2)) {
        return Step::Stop;
    }
    size = static_cast<std::uint16_t>(value);
    return Step::Glyph;
}

void ReadWin(ByteReader& reader, ByteReader& directoryReader, Conversion& conversion) {
    reader.ResetBlockCounter();
    Directory directory;
    if (!ReadDirectory(directoryReader, directory)) {
        return;
    }
    GlyphRecord record;
    for (std::uint32_t i = 0; i < directory.entries; ++i) {
        std::uint16_t size = 0;
        const Step step = OpenGlyph(directoryReader, reader, directory, i, size);
        if (step == Step::Stop) {
            return;
        }
        if (step == Step::Skip || size != kSmallGlyphSize) {
            continue;
        }
        std::uint16_t width, height;
        if (!ReadLe16(reader, width) || !ReadLe16(reader, height)) {
            return;
        }
        if (width != 24 || height != 24) {
            continue;
        }
        if (!ReadInvertedBitmap(reader, 24, record.bitmap.data())) {
            return;
        }
        record.code = HostUserCode(i);
        record.length = kSmallBytes;
        HandOver(conversion, record, 0);
    }
}

// Turns a kept Windows bitmap (24x24 or 64x64) into the chosen output size.
void ShapeWindowsGlyph(const std::uint8_t* kept, int dots, int outputDots, GlyphRecord& record) {
    record.length = GlyphBytes(outputDots);
    if (dots == outputDots) {
        std::memcpy(record.bitmap.data(), kept, record.length);
    } else if (dots == 24) {
        Enlarge24(kept, outputDots, record.bitmap.data());
    } else if (outputDots == 32) {
        Reduce64To32(kept, record.bitmap.data());
    } else {
        Reduce64To24(kept, record.bitmap.data());
    }
}

void ReadWindows(ByteReader& reader, ByteReader& directoryReader, Conversion& conversion) {
    reader.ResetBlockCounter();
    Directory directory;
    if (!ReadDirectory(directoryReader, directory)) {
        return;
    }
    GlyphRecord record;
    std::uint8_t kept[kMaxGlyphBytes];
    for (std::uint32_t i = 0; i < directory.entries; ++i) {
        std::uint16_t size = 0;
        const Step step = OpenGlyph(directoryReader, reader, directory, i, size);
        if (step == Step::Stop) {
            return;
        }
        if (step == Step::Skip || (size != kSmallGlyphSize && size != kLargeGlyphSize)) {
            continue;
        }
        std::uint16_t width, height;
        if (!ReadLe16(reader, width)) {
            return;
        }
        if (width != 24 && width != 64) {
            conversion.console.Print("Error3");
            continue;
        }
        if (!ReadLe16(reader, height)) {
            return;
        }
        if (height != 24 && height != 64) {
            conversion.console.Print("Error4");
            continue;
        }
        // Only square glyphs whose size matches their dots have a whole bitmap to read.
        const std::uint16_t expected = width == 24 ? kSmallGlyphSize : kLargeGlyphSize;
        if (width != height || size != expected) {
            continue;
        }
        if (!ReadInvertedBitmap(reader, width, kept)) {
            return;
        }
        record.code = conversion.settings.variant5 ? SjisUserCode(i) : HostUserCode(i);
        ShapeWindowsGlyph(kept, width, conversion.settings.glyphSize, record);
        HandOver(conversion, record, 0);
    }
}

void ReadStoredCodes(ByteReader& reader, Conversion& conversion, bool korvelt) {
    if (!Skip(reader, korvelt ? kFontHeaderBytes : kHostHeaderBytes)) {
        return;
    }
    GlyphRecord record;
    for (;;) {
        std::uint8_t b[2];
        if (!ReadBytes(reader, b, 2)) {
            return;
        }
        const std::uint16_t code = korvelt ? static_cast<std::uint16_t>(b[0] | (b[1] << 8))
                                           : static_cast<std::uint16_t>((b[0] << 8) | b[1]);
        if (code < kHostUserFirst || code > kHostUserLast) {
            // A KORVELT FONT file ends its glyphs here (a KORVELT TABLE may follow); a host
            // file just has a record to pass over.
            if (korvelt || !Skip(reader, kSmallBytes)) {
                return;
            }
            continue;
        }
        if (korvelt) {
            std::uint16_t length;
            if (!ReadLe16(reader, length) || length != kSmallBytes) {
                return;
            }
        }
        if (!ReadBytes(reader, record.bitmap.data(), kSmallBytes)) {
            return;
        }
        record.code = code;
        record.length = kSmallBytes;
        HandOver(conversion, record, 0);
    }
}

void HandOverRecordGlyph(Conversion& conversion, std::uint16_t sourceCode,
                         const std::uint8_t* halves) {
    GlyphRecord record;
    MergeTwoPlanes(halves, record.bitmap.data());
    record.code = HostUserCode(sourceCode - kFirstSourceCode);
    record.length = kSmallBytes;
    HandOver(conversion, record, sourceCode);
}

// Records back to back from offset 0. A record with a bad source code or length ends the
// reading: past it, nothing says where the next record would start.
void ReadContiguousRecords(ByteReader& reader, Conversion& conversion, std::uint16_t sourceCode) {
    std::uint8_t halves[kRecordGlyphLength];
    while (IsSourceCode(sourceCode)) {
        std::uint8_t length;
        if (!ReadBytes(reader, &length, 1) || length != kRecordGlyphLength ||
            !ReadBytes(reader, halves, kRecordGlyphLength)) {
            return;
        }
        HandOverRecordGlyph(conversion, sourceCode, halves);
        if (!ReadLe16(reader, sourceCode)) {
            return;
        }
    }
}

// Records inside 512-byte blocks, the first block left out. Returns at the end of the file or
// when a block ends on a code byte, a length byte or a glyph's last byte.
void ReadBlockedRecords(ByteReader& reader, Conversion& conversion) {
    std::uint8_t halves[kRecordGlyphLength];
    std::uint8_t byte = 0;
    bool skipToBlockEnd = true;
    for (;;) {
        if (skipToBlockEnd) {
            ReadStatus status;
            while ((status = reader.ReadByte(byte)) == ReadStatus::Byte) {
            }
            if (status == ReadStatus::End) {
                return;
            }
        }
        skipToBlockEnd = true;
        std::uint8_t head[3];
        if (reader.ReadByte(head[0]) != ReadStatus::Byte ||
            reader.ReadByte(head[1]) != ReadStatus::Byte) {
            return;
        }
        const std::uint16_t sourceCode = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
        if (!IsSourceCode(sourceCode)) {
            continue;
        }
        if (reader.ReadByte(head[2]) != ReadStatus::Byte) {
            return;
        }
        if (head[2] != kRecordGlyphLength) {
            continue;
        }
        // Only the last glyph byte may close the block; earlier, the partial glyph is dropped
        // and the next block starts afresh.
        std::size_t got = 0;
        ReadStatus status = ReadStatus::Byte;
        while (got < kRecordGlyphLength && status == ReadStatus::Byte) {
            status = reader.ReadByte(halves[got]);
            if (status != ReadStatus::End) {
                ++got;
            }
        }
        if (status == ReadStatus::End) {
            return;
        }
        if (got < kRecordGlyphLength) {
            skipToBlockEnd = false;
            continue;
        }
        HandOverRecordGlyph(conversion, sourceCode, halves);
        if (status == ReadStatus::BlockEnd) {
            return;
        }
        skipToBlockEnd = false;
    }
}

void ReadRecords(ByteReader& reader, Conversion& conversion) {
    reader.ResetBlockCounter();
    std::uint16_t sourceCode;
    if (!ReadLe16(reader, sourceCode)) {
        return;
    }
    if (IsSourceCode(sourceCode)) {
        ReadContiguousRecords(reader, conversion, sourceCode);
    } else {
        ReadBlockedRecords(reader, conversion);
    }
}

} // namespace

InputKind DetectInputKind(const std::uint8_t* head, std::size_t size) {
    auto startsWith = [&](const void* magic, std::size_t length) {
        return size >= length && std::memcmp(head, magic, length) == 0;
    };
    if (startsWith("WIN", 3)) {
        return InputKind::Win;
    }
    if (startsWith("KORVELT", 7)) {
        return InputKind::KorveltFont;
    }
    if (startsWith("Windows", 7)) {
        return InputKind::Windows;
    }
    if (startsWith(kHostMagic, sizeof kHostMagic)) {
        return InputKind::Host;
    }
    return InputKind::Record;
}

InputKind ConvertFontFile(int input, Conversion& conversion) {
    ByteReader reader(input);
    ByteReader directoryReader(input);
    const std::size_t size = reader.Prime();
    const InputKind kind = DetectInputKind(reader.Buffered(), size);
    if (size == 0) {
        return kind;
    }
    switch (kind) {
    case InputKind::Win:
        ReadWin(reader, directoryReader, conversion);
        break;
    case InputKind::Windows:
        ReadWindows(reader, directoryReader, conversion);
        break;
    case InputKind::KorveltFont:
        ReadStoredCodes(reader, conversion, true);
        break;
    case InputKind::Host:
        ReadStoredCodes(reader, conversion, false);
        break;
    case InputKind::Record:
        ReadRecords(reader, conversion);
        break;
    }
    return kind;
}

} // namespace zorp
