/*
 * Runs the converter from its arguments. It prints the banner, parses options, checks names and
 * chooses the output path. It then converts the input font into a replacement file that takes the
 * output's place only on Commit, and reports the glyph count. A user's code table may then be
 * appended through a second replacement of the same path. Every failure prints a message and
 * returns exit status 1.
 */
#include "zorp/driver.h"

#include "zorp/font_readers.h"
#include "zorp/font_writer.h"
#include "zorp/replacing_file.h"
#include "zorp/unique_fd.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorp {
namespace {

constexpr char kMsgBanner[] = "Font Conversion Program. Version 1.00\n";
constexpr char kMsgNotice[] = "zorp: gaiji font to KORVELT FONT converter, free software\n";
constexpr char kMsgUsage1[] = " usage: zorp fontfile \n";
constexpr char kMsgUsage2[] = "        ex. zorp eudc.euf\n";
constexpr char kMsgUsage3[] = "            (eudc.euf, $sys1z24.fnt, userfont.fon, $extr.fnt)\n";
constexpr char kMsgTooLong[] = "\n　ファイル名が長すぎます。[%s]\n";
constexpr char kMsgNoInput[] = "\n　外字ファイルがありません。[%s]\n";
constexpr char kMsgOverwrite[] = "\n　外字データ(%s)を上書きしますか (y/n) : ";
constexpr char kMsgCannotCreate[] = "\n　外字ファイルを作成できません。[%s]\n";
constexpr char kMsgCount[] = "\n    %d 個の外字を変換しました。\n";
constexpr char kMsgUseTable[] = "\n  変換テーブルを使用しますか(y/n) : ";
constexpr char kMsgTableName[] = "    ファイル名 : ";
constexpr char kMsgNoTable[] = "\n　  変換テーブルファイルがありません。[%s]\n";
constexpr char kMsgCannotAppend[] = "\n　  外字ファイルを作成できません。[%s]\n";
constexpr char kMsgTableIsOutput[] = "\n　  変換テーブルファイルが出力ファイルと同じです。[%s]\n";
constexpr char kMsgDone[] = "\n外字ファイル %s が作成されました。\n";

constexpr char kFontName[] = "fnt.fnt";
constexpr char kFontName5[] = "m57fnt.fnt";

constexpr std::size_t kOutputBufferBytes = 64 * 1024;

char At(const std::string& text, std::size_t i) {
    // Past the end gives '\0', so At("-e", 2) is '\0' and "-e" alone selects 24 dots.
    return i < text.size() ? text[i] : '\0';
}

struct Options {
    ConvertSettings settings;
    bool help = false;
};

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    for (const std::string& arg : args) {
        // Any argument with '?' as its first or second character sets help, "-?" and "/?" alike.
        if (At(arg, 0) == '?' || At(arg, 1) == '?') {
            options.help = true;
        }
        if (At(arg, 0) != '-') {
            continue;
        }
        switch (At(arg, 1)) {
        case 'd':
            options.settings.dump = true;
            break;
        case 'c':
            options.settings.noPause = true;
            break;
        case 'e':
            // "-e3" gives 32, "-e6" gives 64, and anything else gives 24; a later option overrides
            // an earlier one.
            options.settings.glyphSize = At(arg, 2) == '3' ? 32 : At(arg, 2) == '6' ? 64 : 24;
            break;
        case '7':
            options.settings.variant5 = true;
            break;
        default:
            break;
        }
    }
    return options;
}

bool IsOpenableFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links; a missing path or a directory gives false.
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    // Device and inode match for two names of one file, such as a link or a different relative
    // path; a path that cannot be stat'ed matches nothing.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsKorveltFont(const std::string& inputName) {
    const UniqueFile file(std::fopen(inputName.c_str(), "rb"));
    if (file == nullptr) {
        return false;
    }
    char head[7] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file.get());
    // A file shorter than 7 bytes is never a KORVELT FONT.
    return got >= 7 && std::memcmp(head, "KORVELT", 7) == 0;
}

int Fail(Console& console, const char* format, const std::string& name) {
    PrintWithName(console, format, name);
    return 1;
}

// Copies the whole of from into to; false when a read or a write fell short.
bool CopyStream(std::FILE* from, std::FILE* to) {
    char buffer[16384];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0) {
        if (std::fwrite(buffer, 1, n, to) != n) {
            return false;
        }
    }
    // fread returns 0 both at end of file and on error; ferror tells them apart.
    return std::ferror(from) == 0;
}

// Appends the user's code table to the finished font file; the exit status. The
// font with its table is written as a new file that replaces the font only when
// complete, so a failure leaves the font as it was, without a table.
int AppendTable(Console& console, const std::string& outputPath) {
    console.Print(kMsgTableName);
    const std::string tableName = console.ReadWord();
    // A directory name is treated as a missing table.
    const UniqueFile table(IsOpenableFile(tableName) ? std::fopen(tableName.c_str(), "rb")
                                                     : nullptr);
    if (table == nullptr) {
        return Fail(console, kMsgNoTable, tableName);
    }
    // Read as a table, the font would grow with every code taken from itself.
    if (SameFile(tableName, outputPath)) {
        return Fail(console, kMsgTableIsOutput, tableName);
    }
    const UniqueFile font(std::fopen(outputPath.c_str(), "rb"));
    ReplacingFile withTable;
    if (font == nullptr || !withTable.Open(outputPath)) {
        return Fail(console, kMsgCannotAppend, outputPath);
    }
    std::setvbuf(withTable.Stream(), nullptr, _IOFBF, kOutputBufferBytes);
    bool written = CopyStream(font.get(), withTable.Stream());
    // AppendCodeTable runs even when the copy fell short, and either failure leaves written false,
    // so Commit is not reached.
    written = AppendCodeTable(table.get(), withTable.Stream()) && written;
    if (!written || !withTable.Commit()) {
        return Fail(console, kMsgCannotCreate, outputPath);
    }
    return 0;
}

} // namespace

int RunZorp(const std::vector<std::string>& args, Console& console) {
    console.Print(kMsgBanner);
    console.Print(kMsgNotice);

    const Options options = ParseOptions(args);
    const ConvertSettings& settings = options.settings;
    // No arguments or a help request print usage and exit with 1; the third usage line is left out
    // when variant5 is set.
    if (args.empty() || options.help) {
        console.Print(kMsgUsage1);
        console.Print(kMsgUsage2);
        if (!settings.variant5) {
            console.Print(kMsgUsage3);
        }
        return 1;
    }
    for (const std::string& arg : args) {
        // Option arguments are checked too, not just file names.
        if (arg.size() > kMaxPathLength) {
            return Fail(console, kMsgTooLong, arg);
        }
    }

    const std::string inputName = args[0];
    const std::string fnameO = settings.variant5 ? kFontName5 : kFontName;
    // The second argument is used as a prefix only when its second character is ':', so "B:" gives
    // "B:fnt.fnt"; otherwise the font goes in the current folder.
    const std::string drive = args.size() >= 2 && At(args[1], 1) == ':' ? args[1] : std::string();
    std::string outputPath = drive + fnameO;
    if (outputPath.size() > kMaxPathLength) {
        return Fail(console, kMsgTooLong, outputPath);
    }

    if (!IsOpenableFile(inputName)) {
        return Fail(console, kMsgNoInput, inputName);
    }
    // IsKorveltFont opens the file by name on its own; input is the descriptor the conversion
    // reads.
    const bool korvelt = IsKorveltFont(inputName);
    const UniqueFd input(open(inputName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.IsOpen()) {
        return Fail(console, kMsgNoInput, inputName);
    }

    if (UniqueFile(std::fopen(outputPath.c_str(), "rb")) != nullptr) {
        PrintWithName(console, kMsgOverwrite, outputPath);
        const int answer = console.ReadChar();
        // Anything but y or Y, end of input (-1) included, stops with status 1.
        if (answer != 'y' && answer != 'Y') {
            return 1;
        }
    }

    // The new font is written beside the old one and takes its place only when complete: a
    // failed write leaves the old font, and an input that is itself the output (a KORVELT FONT
    // being rewritten, say) is never emptied while it is read. A KORVELT FONT input always
    // becomes fname_o in the current folder.
    if (korvelt) {
        outputPath = fnameO;
    }
    FontOutput output;
    output.variant5 = settings.variant5;
    ReplacingFile font;
    if (!font.Open(outputPath)) {
        return Fail(console, kMsgCannotCreate, outputPath);
    }
    output.file = font.Stream();
    // Full buffering of 64 KiB; setvbuf has to come before the stream's first write.
    std::setvbuf(output.file, nullptr, _IOFBF, kOutputBufferBytes);
    Conversion conversion{settings, output, console};
    ConvertFontFile(input.Get(), conversion);
    // Commit is reached only when every glyph write succeeded.
    if (output.failed || !font.Commit()) {
        return Fail(console, kMsgCannotCreate, outputPath);
    }

    char count[128];
    // The count is narrowed to int for %d.
    std::snprintf(count, sizeof count, kMsgCount, static_cast<int>(conversion.glyphCount));
    console.Print(count);
    // With no glyphs there is no table question and no done message.
    if (conversion.glyphCount == 0) {
        return 0;
    }

    // The default "N" means a variant5 run never asks about a table and never appends one.
    std::string answer = "N";
    if (!settings.variant5) {
        console.Print(kMsgUseTable);
        answer = console.ReadWord();
    }
    if (At(answer, 0) == 'Y' || At(answer, 0) == 'y') {
        // A failed append returns its status 1 without the done message; the font written above
        // has already been committed.
        if (const int status = AppendTable(console, outputPath); status != 0) {
            return status;
        }
    }
    // The message names fnameO, without any drive prefix.
    PrintWithName(console, kMsgDone, fnameO);
    return 0;
}

} // namespace zorp
