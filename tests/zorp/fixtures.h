#pragma once

// Small builders for input font files, a scratch folder and a console that records.

#include "zorp/console.h"
#include "zorp/font_readers.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace zorp_test {

using Bytes = std::vector<std::uint8_t>;

void PutLe16(Bytes& bytes, std::size_t at, std::uint16_t value);
void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value);
Bytes Concat(std::initializer_list<Bytes> parts);

// A glyph in a WIN or Windows directory file. `ink` holds the rows as they come out (3 bytes a
// row for 24 dots, 8 for 64; set bit is ink); the builder inverts and pads them as stored.
struct DirGlyph {
    std::uint16_t size = 104;
    std::uint16_t width = 24;
    std::uint16_t height = 24;
    Bytes ink;
    bool present = true; // false: directory entry 0
};
DirGlyph Glyph24(const Bytes& ink);
DirGlyph Glyph64(const Bytes& ink);
DirGlyph NoGlyph();

// A WIN ("WIN") or Windows ("Windows") layout file.
Bytes MakeDirectoryFile(const std::string& magic, const std::vector<DirGlyph>& glyphs);

// 72 bytes with the given byte pattern, and a 64x64 bitmap with every byte equal to `fill`.
Bytes Pattern72(std::uint8_t seed);
Bytes Filled(std::size_t size, std::uint8_t fill);

// One 123-byte record of a record file; `halves` is the 120-byte two-half glyph.
Bytes MakeRecord(std::uint16_t sourceCode, const Bytes& halves, std::uint8_t length = 120);
Bytes Halves(std::uint8_t seed);

// A host layout file of (code, 72-byte bitmap) records.
Bytes MakeHostFile(const std::vector<std::pair<std::uint16_t, Bytes>>& records);

// A KORVELT FONT file of 24x24 records.
Bytes MakeKorveltFont(const std::vector<std::pair<std::uint16_t, Bytes>>& records,
                      bool variant5 = false);

struct Glyph {
    std::uint16_t code;
    std::uint16_t length;
    Bytes bitmap;
};
// Splits a KORVELT FONT file into its header and records (the rest, if any, in `trailer`).
struct ParsedFont {
    std::string header;
    std::vector<Glyph> glyphs;
    Bytes trailer;
};
ParsedFont ParseFont(const Bytes& file, std::size_t bitmapBytes = 72);

class RecordingConsole final : public zorp::Console {
  public:
    void Print(std::string_view utf8) override { text.append(utf8); }
    void PrintBytes(std::string_view bytes) override { text.append(bytes); }
    void WaitKey() override {
        ++keys;
        text += "<key>";
    }
    int ReadChar() override;
    std::string ReadWord() override;

    std::string text;
    int keys = 0;
    std::deque<int> chars;
    std::deque<std::string> words;
};

// Runs ConvertFontFile over the bytes and collects what came out.
struct ConvertResult {
    zorp::InputKind kind;
    unsigned count = 0;
    Bytes output;
    std::string console;
    int keys = 0;
};
ConvertResult Convert(const Bytes& input, const zorp::ConvertSettings& settings = {});

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

  private:
    std::filesystem::path m_path;
};

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

} // namespace zorp_test
