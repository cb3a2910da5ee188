// Feeds arbitrary bytes through layout detection and every reader, with the options taken from
// the last byte, and through the code table builder.
#include "zorp/font_readers.h"
#include "zorp/font_writer.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Discards all output and answers every prompt with nothing, so dump mode runs with no terminal
// and WaitKey never blocks.
class SilentConsole final : public zorp::Console {
  public:
    void Print(std::string_view) override {}
    void PrintBytes(std::string_view) override {}
    void WaitKey() override {}
    int ReadChar() override { return -1; }
    std::string ReadWord() override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // Opened once for the whole run; glyphs go to /dev/null, so only reading and writing paths are
    // exercised.
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    // The readers need a real descriptor; truncating before each write keeps no bytes from a
    // longer earlier input.
    static const int input = memfd_create("zorp-fuzz-input", 0);
    if (input < 0 || sink == nullptr || ftruncate(input, 0) != 0 ||
        pwrite(input, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    // Bits 0 and 1 pick the size (3 falls back to 24), then variant5, dump, noPause and the table
    // step; 0x2A gives 64 dots with dump and table on.
    const std::uint8_t flags = data[size - 1];
    zorp::ConvertSettings settings;
    static constexpr int kSizes[4] = {24, 32, 64, 24};
    settings.glyphSize = kSizes[flags & 3];
    settings.variant5 = (flags & 4) != 0;
    settings.dump = (flags & 8) != 0;
    settings.noPause = (flags & 16) != 0;

    SilentConsole console;
    zorp::FontOutput output;
    output.file = sink;
    output.variant5 = settings.variant5;
    zorp::Conversion conversion{settings, output, console};
    zorp::ConvertFontFile(input, conversion);

    if (flags & 32) {
        // The same bytes are read again as a table file.
        std::FILE* table = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
        if (table != nullptr) {
            zorp::AppendCodeTable(table, sink);
            std::fclose(table);
        }
    }
    return 0;
}
