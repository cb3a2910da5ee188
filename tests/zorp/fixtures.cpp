/*
 * Builds input font files byte by byte for the reader tests, runs one whole conversion through
 * temporary files, and splits the converted output back into its parts. MakeDirectoryFile,
 * MakeHostFile, MakeKorveltFont and MakeRecord produce inputs. Convert feeds those bytes to
 * zorp::ConvertFontFile with a RecordingConsole and returns the output bytes, console text and key
 * count. ParseFont reads that output back as a 16-byte header, a run of records and a trailer.
 * TempDir, WriteFile and ReadFile serve tests that need named files on disk.
 */
#include "tests/zorp/fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zorp_test {

// Writes the value little-endian, low byte first, so 0x1234 becomes 34 12. Writing past the end
// first grows the vector with zero bytes, which lets the builders write fields beyond the current
// size.
void PutLe16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    if (bytes.size() < at + 2) {
        bytes.resize(at + 2);
    }
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    // The low half goes first, so 0x80 written at 98 fills bytes 98 to 101 with 80 00 00 00.
    PutLe16(bytes, at, static_cast<std::uint16_t>(value));
    PutLe16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// 104 bytes is an 8-byte glyph header plus 24 stored rows of 4 bytes each. For Glyph64 below, 520
// is 8 plus 64 rows of 8 bytes.
DirGlyph Glyph24(const Bytes& ink) {
    return DirGlyph{104, 24, 24, ink, true};
}
DirGlyph Glyph64(const Bytes& ink) {
    return DirGlyph{520, 64, 64, ink, true};
}
// A glyph that is not present gets no body, and its directory entry stays 0.
DirGlyph NoGlyph() {
    return DirGlyph{0, 0, 0, {}, false};
}

// The magic sits at offset 0, the glyph count at 78 and the base offset at 98. At base+4 is the
// directory offset counted from the base, and the directory holds 4-byte entries at base+16.
// Bodies are appended at the end, each entry holding its body's offset from the base. With two
// glyphs the fixed part is 128+16+8 = 152 bytes, so the first entry is 152-128 = 24.
Bytes MakeDirectoryFile(const std::string& magic, const std::vector<DirGlyph>& glyphs) {
    constexpr std::uint32_t kBase = 128;
    constexpr std::uint32_t kDirectory = 16; // relative to the base
    Bytes file(magic.begin(), magic.end());
    file.resize(kBase + kDirectory + 4 * glyphs.size(), 0);
    PutLe16(file, 78, static_cast<std::uint16_t>(glyphs.size()));
    PutLe32(file, 98, kBase);
    PutLe32(file, kBase + 4, kDirectory);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const DirGlyph& glyph = glyphs[i];
        if (!glyph.present) {
            continue;
        }
        // Each body starts at the current end of the file. The three PutLe16 calls leave its bytes
        // 2 and 3 zero and take the file to at+8, where the rows are then pushed.
        const std::size_t at = file.size();
        PutLe32(file, kBase + kDirectory + 4 * i, static_cast<std::uint32_t>(at - kBase));
        PutLe16(file, at, glyph.size);
        PutLe16(file, at + 4, glyph.width);
        PutLe16(file, at + 6, glyph.height);
        // Stored rows: 3 dot bytes and a pad byte for 24 dots, 8 bytes for 64; clear bit is ink.
        const std::size_t stored = glyph.size > 8 ? glyph.size - 8u : 0u;
        // j counts stored bytes and k counts ink bytes used. With a 24-row glyph, every fourth
        // stored byte is a pad, so 96 stored bytes take 72 ink bytes. Ink bytes that run out are
        // stored as ~0, which is blank. The pad follows the height while the byte count follows
        // size, so an edited size or height changes the layout.
        for (std::size_t j = 0, k = 0; j < stored; ++j) {
            if (glyph.height == 24 && j % 4 == 3) {
                file.push_back(0x5A); // pad byte, never read as dots
                continue;
            }
            const std::uint8_t ink = k < glyph.ink.size() ? glyph.ink[k] : 0;
            file.push_back(static_cast<std::uint8_t>(~ink));
            ++k;
        }
    }
    return file;
}

Bytes Pattern72(std::uint8_t seed) {
    // Byte i is seed + 7*i modulo 256, so seed 1 gives 1, 8, 15 and so on. Different seeds differ
    // from byte 0 onward, which lets tests tell glyphs apart.
    Bytes bytes(72);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return bytes;
}

Bytes Filled(std::size_t size, std::uint8_t fill) {
    return Bytes(size, fill);
}

// The record is a 16-bit little-endian source code, one length byte and the halves. The length
// byte is written as given, whatever the size of halves, so tests can build records whose length
// is wrong.
Bytes MakeRecord(std::uint16_t sourceCode, const Bytes& halves, std::uint8_t length) {
    Bytes record;
    PutLe16(record, 0, sourceCode);
    record.push_back(length);
    record.insert(record.end(), halves.begin(), halves.end());
    return record;
}

Bytes Halves(std::uint8_t seed) {
    // Byte i is 3*seed + i modulo 256.
    Bytes bytes(120);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed * 3 + i);
    }
    return bytes;
}

Bytes MakeHostFile(const std::vector<std::pair<std::uint16_t, Bytes>>& records) {
    // The seven-byte head is the one DetectInputKind is tested to treat as Host. Each record then
    // follows as a big-endian code and its bitmap, with no length field.
    Bytes file = {0xD2, 0xD1, 0x40, 0x40, 0xD7, 0xC7, 0x40};
    file.resize(74, 0x40);
    for (const auto& [code, bitmap] : records) {
        file.push_back(static_cast<std::uint8_t>(code >> 8));
        file.push_back(static_cast<std::uint8_t>(code));
        file.insert(file.end(), bitmap.begin(), bitmap.end());
    }
    return file;
}

Bytes MakeKorveltFont(const std::vector<std::pair<std::uint16_t, Bytes>>& records, bool variant5) {
    // Both headers are exactly 16 bytes, the size ParseFont takes as the header.
    const std::string header = variant5 ? "KORVELT FONT 5  " : "KORVELT FONT    ";
    Bytes file(header.begin(), header.end());
    for (const auto& [code, bitmap] : records) {
        const std::size_t at = file.size();
        PutLe16(file, at, code);
        PutLe16(file, at + 2, static_cast<std::uint16_t>(bitmap.size()));
        file.insert(file.end(), bitmap.begin(), bitmap.end());
    }
    return file;
}

// A file under 16 bytes is returned whole as the trailer with an empty header. Reading stops at
// the first record whose length is not bitmapBytes, and everything from there on becomes the
// trailer. For example, 168 bytes parsed with the default 72 give two glyphs and an empty trailer.
// Output at 32 or 64 dots needs 128 or 512 passed in.
ParsedFont ParseFont(const Bytes& file, std::size_t bitmapBytes) {
    ParsedFont font;
    if (file.size() < 16) {
        font.trailer = file;
        return font;
    }
    font.header.assign(file.begin(), file.begin() + 16);
    std::size_t at = 16;
    // The loop checks that a whole record of bitmapBytes fits. Because the length must equal
    // bitmapBytes to be kept, the slice taken below always stays inside the file.
    while (at + 4 + bitmapBytes <= file.size()) {
        const std::uint16_t code = static_cast<std::uint16_t>(file[at] | (file[at + 1] << 8));
        const std::uint16_t length = static_cast<std::uint16_t>(file[at + 2] | (file[at + 3] << 8));
        if (length != bitmapBytes) {
            break;
        }
        font.glyphs.push_back(
            {code, length, Bytes(file.begin() + at + 4, file.begin() + at + 4 + length)});
        at += 4 + length;
    }
    font.trailer.assign(file.begin() + at, file.end());
    return font;
}

int RecordingConsole::ReadChar() {
    // Once the queued characters are used up, each read returns -1.
    if (chars.empty()) {
        return -1;
    }
    const int c = chars.front();
    chars.pop_front();
    return c;
}

std::string RecordingConsole::ReadWord() {
    if (words.empty()) {
        return {};
    }
    std::string word = words.front();
    words.pop_front();
    return word;
}

namespace {

Bytes ReadAll(std::FILE* file) {
    Bytes bytes;
    // The conversion leaves the file position at the end of what it wrote, so reading has to start
    // from a rewind.
    std::rewind(file);
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

} // namespace

// The input goes into an anonymous temporary file, rewound so the converter reads it from the
// start through its descriptor. The output file goes in through FontOutput with variant5 copied
// from the settings. Both files are closed at the end, which removes them.
ConvertResult Convert(const Bytes& input, const zorp::ConvertSettings& settings) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    if (in == nullptr || out == nullptr) {
        throw std::runtime_error("no temporary file");
    }
    if (!input.empty()) {
        std::fwrite(input.data(), 1, input.size(), in);
    }
    std::rewind(in);
    RecordingConsole console;
    zorp::FontOutput output;
    output.file = out;
    output.variant5 = settings.variant5;
    zorp::Conversion conversion{settings, output, console};
    ConvertResult result;
    result.kind = zorp::ConvertFontFile(fileno(in), conversion);
    // Flushing makes buffered output visible before ReadAll reads the same FILE back.
    std::fflush(out);
    result.count = conversion.glyphCount;
    result.output = ReadAll(out);
    result.console = console.text;
    result.keys = console.keys;
    std::fclose(in);
    std::fclose(out);
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorp-test-XXXXXX").string();
    // mkdtemp creates the folder and writes the chosen name over the XXXXXX in the string's own
    // buffer, so pattern holds the real path afterward.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // Using the error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Stream buffer iterators on a binary stream copy every byte, with no whitespace skipping.
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace zorp_test
