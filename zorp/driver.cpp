#include "zorp/driver.h"

#include "zorp/font_readers.h"
#include "zorp/font_writer.h"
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
constexpr char kMsgDone[] = "\n外字ファイル %s が作成されました。\n";

constexpr char kFontName[] = "fnt.fnt";
constexpr char kFontNewName[] = "fnt.new";
constexpr char kFontName5[] = "m57fnt.fnt";
constexpr char kFontNewName5[] = "m57fnt.new";

constexpr std::size_t kOutputBufferBytes = 64 * 1024;

char At(const std::string& text, std::size_t i) {
    return i < text.size() ? text[i] : '\0';
}

struct Options {
    ConvertSettings settings;
    bool help = false;
};

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    for (const std::string& arg : args) {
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
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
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
    return got >= 7 && std::memcmp(head, "KORVELT", 7) == 0;
}

int Fail(Console& console, const char* format, const std::string& name) {
    PrintWithName(console, format, name);
    return 1;
}

// Appends the user's code table to the finished font file; the exit status.
int AppendTable(Console& console, const std::string& outputPath) {
    console.Print(kMsgTableName);
    const std::string tableName = console.ReadWord();
    const UniqueFile table(IsOpenableFile(tableName) ? std::fopen(tableName.c_str(), "rb")
                                                     : nullptr);
    if (table == nullptr) {
        return Fail(console, kMsgNoTable, tableName);
    }
    UniqueFile font(std::fopen(outputPath.c_str(), "ab"));
    if (font == nullptr) {
        return Fail(console, kMsgCannotAppend, outputPath);
    }
    bool written = AppendCodeTable(table.get(), font.get());
    written = std::fflush(font.get()) == 0 && written;
    written = std::fclose(font.release()) == 0 && written;
    if (!written) {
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
    if (args.empty() || options.help) {
        console.Print(kMsgUsage1);
        console.Print(kMsgUsage2);
        if (!settings.variant5) {
            console.Print(kMsgUsage3);
        }
        return 1;
    }
    for (const std::string& arg : args) {
        if (arg.size() > kMaxPathLength) {
            return Fail(console, kMsgTooLong, arg);
        }
    }

    const std::string inputName = args[0];
    const std::string fnameO = settings.variant5 ? kFontName5 : kFontName;
    const std::string fnameN = settings.variant5 ? kFontNewName5 : kFontNewName;
    const std::string drive = args.size() >= 2 && At(args[1], 1) == ':' ? args[1] : std::string();
    std::string outputPath = drive + fnameO;
    if (outputPath.size() > kMaxPathLength) {
        return Fail(console, kMsgTooLong, outputPath);
    }

    if (!IsOpenableFile(inputName)) {
        return Fail(console, kMsgNoInput, inputName);
    }
    const bool korvelt = IsKorveltFont(inputName);
    const UniqueFd input(open(inputName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.IsOpen()) {
        return Fail(console, kMsgNoInput, inputName);
    }

    if (UniqueFile(std::fopen(outputPath.c_str(), "rb")) != nullptr) {
        PrintWithName(console, kMsgOverwrite, outputPath);
        const int answer = console.ReadChar();
        if (answer != 'y' && answer != 'Y') {
            return 1;
        }
    }

    // A KORVELT FONT input goes to fname_n and then takes fname_o's place, so that a font file
    // is never emptied while it is read; an input that is the output file itself goes the same
    // way, beside the output.
    std::string writePath = outputPath;
    std::string finalPath = outputPath;
    if (korvelt) {
        writePath = fnameN;
        finalPath = fnameO;
        if (SameFile(inputName, fnameN)) {
            // The input is fname_n itself (left over from an earlier run, say): emptying it
            // would lose every glyph, so the new font goes straight to fname_o.
            writePath = fnameO;
        }
    } else if (SameFile(inputName, outputPath)) {
        writePath = drive + fnameN;
    }

    FontOutput output;
    output.variant5 = settings.variant5;
    output.file = std::fopen(writePath.c_str(), "wb");
    if (output.file == nullptr) {
        return Fail(console, kMsgCannotCreate, writePath);
    }
    std::setvbuf(output.file, nullptr, _IOFBF, kOutputBufferBytes);
    Conversion conversion{settings, output, console};
    ConvertFontFile(input.Get(), conversion);
    bool written = !output.failed && std::fflush(output.file) == 0;
    written = std::fclose(output.file) == 0 && written;
    if (!written) {
        if (writePath != finalPath) {
            std::remove(writePath.c_str()); // the old font file stays as it was
        }
        return Fail(console, kMsgCannotCreate, finalPath);
    }
    if (writePath != finalPath && std::rename(writePath.c_str(), finalPath.c_str()) != 0) {
        return Fail(console, kMsgCannotCreate, finalPath);
    }
    outputPath = finalPath;

    char count[128];
    std::snprintf(count, sizeof count, kMsgCount, static_cast<int>(conversion.glyphCount));
    console.Print(count);
    if (conversion.glyphCount == 0) {
        return 0;
    }

    std::string answer = "N";
    if (!settings.variant5) {
        console.Print(kMsgUseTable);
        answer = console.ReadWord();
    }
    if (At(answer, 0) == 'Y' || At(answer, 0) == 'y') {
        if (const int status = AppendTable(console, outputPath); status != 0) {
            return status;
        }
    }
    PrintWithName(console, kMsgDone, fnameO);
    return 0;
}

} // namespace zorp
