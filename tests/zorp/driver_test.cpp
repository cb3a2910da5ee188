// Runs the built zorp program in a scratch folder with answers on its standard input.
#include "tests/zorp/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace zorp_test;
namespace fs = std::filesystem;

// status is zorp's exit code, or -1 when it did not exit normally; signal is filled in only by
// RunPiped; output holds all of its standard output.
struct RunResult {
    int status = -1;
    int signal = 0;
    std::string output;
};

class DriverTest : public ::testing::Test {
  protected:
    // Runs zorp with the arguments in the scratch folder, `answers` as its standard input.
    RunResult Run(const std::vector<std::string>& args, const std::string& answers = "",
                  const std::vector<std::string>& environment = {"LC_ALL=C.UTF-8"}) {
        // Both redirect files live in m_io, outside zorp's working folder m_dir, so Files() shows
        // only what the test put there and what zorp wrote.
        const fs::path in = m_io / "stdin";
        const fs::path out = m_io / "stdout";
        WriteFile(in, Bytes(answers.begin(), answers.end()));
        const pid_t child = fork();
        if (child == 0) {
            const int inFd = open(in.c_str(), O_RDONLY);
            const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Any failure before execve ends the child with 127 through _exit, which skips the
            // exit handlers and stream flushing that the forked copy of the test process would
            // otherwise run.
            if (inFd < 0 || outFd < 0 || dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0 ||
                chdir(m_dir.path().c_str()) != 0) {
                _exit(127);
            }
            std::vector<char*> argv{const_cast<char*>(ZORP_PROGRAM)};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            // The child gets only the listed settings, so the locale each test sees is the one
            // chosen here and never the caller's.
            std::vector<char*> envp;
            for (const std::string& setting : environment) {
                envp.push_back(const_cast<char*>(setting.c_str()));
            }
            envp.push_back(nullptr);
            execve(ZORP_PROGRAM, argv.data(), envp.data());
            _exit(127);
        }
        RunResult result;
        int status = 0;
        waitpid(child, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The output file is read only after waitpid, so it holds everything zorp wrote.
        const Bytes output = ReadFile(out);
        result.output.assign(output.begin(), output.end());
        return result;
    }

    // Applied in the child by RunPiped; the defaults leave the file size unlimited and SIGXFSZ at
    // its default action.
    struct Limits {
        rlim_t fileSize = RLIM_INFINITY;
        bool ignoreFileSizeSignal = false; // as a parent that ignores SIGXFSZ hands it down
    };

    // Runs zorp with pipes for its standard input and output, so that a file size limit
    // touches only the files zorp writes. whileRunning gets the child's pid after the
    // answers went in; the result's status is -1 when zorp died of a signal (its number
    // in signal).
    RunResult RunPiped(const std::vector<std::string>& args, const std::string& answers,
                       const Limits& limits, const std::function<void(pid_t)>& whileRunning = {}) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            ADD_FAILURE() << "no pipe";
            return {};
        }
        const pid_t child = fork();
        if (child == 0) {
            // Soft and hard limits are set to the same value, so zorp cannot raise its own limit.
            struct rlimit limit {
                limits.fileSize, limits.fileSize
            };
            if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || chdir(m_dir.path().c_str()) != 0 ||
                setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(127);
            }
            // The child closes the pipe ends it does not use; while any copy of in[1] stays open,
            // zorp's standard input never reaches end of file.
            close(in[1]);
            close(out[0]);
            // Set just before execve: an ignored signal stays ignored in the new program, while
            // the default action kills zorp on its first write past the limit.
            std::signal(SIGXFSZ, limits.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
            std::vector<char*> argv{const_cast<char*>(ZORP_PROGRAM)};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            char locale[] = "LC_ALL=C.UTF-8";
            char* envp[] = {locale, nullptr};
            execve(ZORP_PROGRAM, argv.data(), envp);
            _exit(127);
        }
        // The parent drops its copies of the child's ends so that the read loop below sees end of
        // file once zorp exits.
        close(in[0]);
        close(out[1]);
        // All answers go in before any output is read, so they have to fit in the pipe's buffer.
        EXPECT_EQ(write(in[1], answers.data(), answers.size()),
                  static_cast<ssize_t>(answers.size()));
        if (whileRunning) {
            whileRunning(child);
        }
        // Closing in[1] only after whileRunning keeps zorp from seeing the end of its input while
        // the callback is still watching it.
        close(in[1]);
        RunResult result;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return result;
    }

    // Names in the scratch folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // Only m_dir is listed; sorting makes the comparison with an expected list independent of
        // directory order.
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path Path(const std::string& name) const { return m_dir / name; }
    void Put(const std::string& name, const Bytes& bytes) const { WriteFile(Path(name), bytes); }
    Bytes Get(const std::string& name) const { return ReadFile(Path(name)); }
    // symlink_status counts a link even when its target is missing or is a device, such as the
    // /dev/full link in FullDiskIsReportedAsAFailure.
    bool Has(const std::string& name) const { return fs::exists(fs::symlink_status(Path(name))); }

    // Three 24-dot glyphs with different patterns, built by MakeDirectoryFile under the tag WIN;
    // most conversion tests start from this input.
    static Bytes ThreeGlyphs() {
        return MakeDirectoryFile(
            "WIN", {Glyph24(Pattern72(1)), Glyph24(Pattern72(2)), Glyph24(Pattern72(3))});
    }

    // m_dir is zorp's working folder and the one the file helpers use; m_io holds the redirect
    // files and the private locales.
    TempDir m_dir;
    TempDir m_io;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::string kBanner = "Font Conversion Program. Version 1.00\n";
const std::string kUsage = " usage: zorp fontfile \n        ex. zorp eudc.euf\n";
const std::string kUsageList = "            (eudc.euf, $sys1z24.fnt, userfont.fon, $extr.fnt)\n";

TEST_F(DriverTest, UsageForNoArgumentsOrAQuestionMark) {
    struct Case {
        std::vector<std::string> args;
        bool listLine;
    };
    // The last case shows that after -7 the usage leaves out the line of example file names.
    for (const Case& c : {Case{{}, true}, Case{{"?"}, true}, Case{{"eudc.euf", "-?"}, true},
                          Case{{"eudc.euf", "/?"}, true}, Case{{"-7", "-?"}, false}}) {
        const RunResult result = Run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output.substr(0, kBanner.size()), kBanner);
        EXPECT_TRUE(Contains(result.output, kUsage));
        EXPECT_EQ(Contains(result.output, kUsageList), c.listLine) << c.args.size();
    }
    // No usage path creates the output file.
    EXPECT_FALSE(Has("fnt.fnt"));
}

// --help and --version go to standard output with status 0, before the banner;
// -? keeps its short usage.
TEST_F(DriverTest, HelpAndVersion) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"eudc.euf", "-d", "--help"}}) {
        const RunResult help = Run(args);
        EXPECT_EQ(help.status, 0);
        // rfind from position 0 can only match at the start, so the help text must begin with this
        // usage line.
        EXPECT_EQ(
            help.output.rfind("使い方: zorp fontfile [drive] [-d] [-c] [-e2|-e3|-e6] [-7]\n", 0),
            0u)
            << help.output;
    }
    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    // TOOLS_VERSION is a string literal joined to the text at compile time.
    EXPECT_EQ(version.output, "zorp " TOOLS_VERSION "\n");
    EXPECT_FALSE(Has("fnt.fnt"));
}

TEST_F(DriverTest, MissingInputIsReported) {
    const RunResult result = Run({"eudc.euf"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.output, "\n　外字ファイルがありません。[eudc.euf]\n"));
    // A folder with the input's name is refused as well.
    fs::create_directory(Path("folder"));
    EXPECT_EQ(Run({"folder"}).status, 1);
    EXPECT_FALSE(Has("fnt.fnt"));
}

TEST_F(DriverTest, ConvertsAndSkipsTheTableOnNo) {
    Put("eudc.euf", ThreeGlyphs());
    const RunResult result = Run({"eudc.euf"}, "no\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Contains(result.output, "\n    3 個の外字を変換しました。\n"));
    EXPECT_TRUE(Contains(result.output, "\n  変換テーブルを使用しますか(y/n) : "));
    EXPECT_TRUE(Contains(result.output, "\n外字ファイル fnt.fnt が作成されました。\n"));
    const ParsedFont font = ParseFont(Get("fnt.fnt"));
    EXPECT_EQ(font.header, "KORVELT FONT    ");
    EXPECT_EQ(font.glyphs.size(), 3u);
    EXPECT_TRUE(font.trailer.empty());
}

TEST_F(DriverTest, AppendsTheTableOnYes) {
    Put("eudc.euf", ThreeGlyphs());
    // The two Shift-JIS codes come back as the host codes CodesTest lists for them, 0x8140 as
    // 0x4140 and 0x889F as 0x4867, and the leading 0xFF 0xFF comes back as two zero bytes.
    Put("codes.tbl", {0xFF, 0xFF, 0x81, 0x40, 0x88, 0x9F});
    const RunResult result = Run({"eudc.euf"}, "yes\ncodes.tbl\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Contains(result.output, "    ファイル名 : "));
    const ParsedFont font = ParseFont(Get("fnt.fnt"));
    EXPECT_EQ(font.glyphs.size(), 3u);
    const std::string table = "KORVELT TABLE   ";
    EXPECT_EQ(font.trailer, Concat({Bytes(table.begin(), table.end()),
                                    Bytes{0x00, 0x00, 0x41, 0x40, 0x48, 0x67}}));
}

TEST_F(DriverTest, MissingTableFileLeavesTheFont) {
    Put("eudc.euf", ThreeGlyphs());
    const RunResult result = Run({"eudc.euf"}, "Y\nnone.tbl\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.output, "\n　  変換テーブルファイルがありません。[none.tbl]\n"));
    EXPECT_FALSE(Contains(result.output, "が作成されました"));
    // The font has already been written: a 16-byte header plus 76 bytes for each glyph, with only
    // the table step failed and no success message.
    EXPECT_EQ(Get("fnt.fnt").size(), 16u + 3 * 76);
}

TEST_F(DriverTest, OverwriteNeedsAYes) {
    Put("eudc.euf", ThreeGlyphs());
    Put("fnt.fnt", {'o', 'l', 'd'});
    // An empty answer means end of input; it refuses just like any answer that is not a yes.
    for (const std::string answer : {"n\n", "", "x\n"}) {
        const RunResult refused = Run({"eudc.euf"}, answer);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(Contains(refused.output, "\n　外字データ(fnt.fnt)を上書きしますか (y/n) : "));
        EXPECT_FALSE(Contains(refused.output, "変換しました"));
        EXPECT_EQ(Get("fnt.fnt"), (Bytes{'o', 'l', 'd'}));
    }
    // The rest of the answer line is not taken for the table question.
    const RunResult accepted = Run({"eudc.euf"}, "Yes please\nn\n");
    // "Yes please" counts as yes, as do "y", "Y" and "yes" elsewhere in these tests.
    EXPECT_EQ(accepted.status, 0);
    EXPECT_EQ(ParseFont(Get("fnt.fnt")).glyphs.size(), 3u);
    EXPECT_TRUE(ParseFont(Get("fnt.fnt")).trailer.empty());
}

TEST_F(DriverTest, Variant5NamesItsFileAndAsksNoTableQuestion) {
    Put("userfont.fon",
        MakeDirectoryFile("Windows", {Glyph24(Pattern72(1)), Glyph24(Pattern72(2))}));
    const RunResult result = Run({"userfont.fon", "-7"});
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(Contains(result.output, "変換テーブル"));
    EXPECT_TRUE(Contains(result.output, "\n外字ファイル m57fnt.fnt が作成されました。\n"));
    const ParsedFont font = ParseFont(Get("m57fnt.fnt"));
    EXPECT_EQ(font.header, "KORVELT FONT 5  ");
    ASSERT_EQ(font.glyphs.size(), 2u);
    // 0xF041 is SjisUserCode(1): with -7 the second glyph gets its Shift-JIS user code instead of
    // a host code.
    EXPECT_EQ(font.glyphs[1].code, 0xF041);
    EXPECT_FALSE(Has("fnt.fnt"));
}

TEST_F(DriverTest, DriveGoesInFrontOfTheOutputOnly) {
    Put("eudc.euf", ThreeGlyphs());
    const RunResult result = Run({"eudc.euf", "A:"}, "n\n");
    EXPECT_EQ(result.status, 0);
    // The drive text is only put in front of the file name, so here it makes a file literally
    // named A:fnt.fnt while the message still names fnt.fnt.
    EXPECT_TRUE(Has("A:fnt.fnt"));
    EXPECT_FALSE(Has("fnt.fnt"));
    EXPECT_TRUE(Contains(result.output, "\n外字ファイル fnt.fnt が作成されました。\n"));
    // A second argument without a colon is only an option.
    EXPECT_EQ(Run({"eudc.euf", "out"}, "n\n").status, 0);
    EXPECT_TRUE(Has("fnt.fnt"));
    EXPECT_FALSE(Has("outfnt.fnt"));
}

TEST_F(DriverTest, FirstArgumentIsAlwaysTheInput) {
    // Only the first argument is the input file, even when it looks like an option; the -c after
    // it still acts as one.
    Put("-d", ThreeGlyphs());
    const RunResult result = Run({"-d", "-c"}, "n\n");
    EXPECT_EQ(result.status, 0);
    // 6943 is HostUserCode(2), the third glyph, and 0048 is the glyph's 72-byte bitmap length in
    // hex.
    EXPECT_TRUE(Contains(result.output, " Code : 6943(0000), Length : 0048\n"));
    EXPECT_EQ(ParseFont(Get("fnt.fnt")).glyphs.size(), 3u);
}

TEST_F(DriverTest, DumpWaitsForAKeyAfterEachGlyph) {
    Put("eudc.euf", ThreeGlyphs());
    Put("codes.tbl", {0, 0, 0x81, 0x40});
    // Exactly three key presses come before the answer "Y": with any other number of waits
    // the table question would read another word and no table would be appended.
    const RunResult result = Run({"eudc.euf", "-d"}, "abcY\ncodes.tbl\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Contains(result.output, " Code : 6941(0000), Length : 0048\n"));
    // 20 is the 16-byte table header plus the 4 bytes of codes.tbl.
    EXPECT_EQ(Get("fnt.fnt").size(), 16u + 3 * 76 + 20);
}

TEST_F(DriverTest, KorveltFontInputIsRewrittenInPlace) {
    Bytes font = MakeKorveltFont({{0x6941, Pattern72(1)}, {0x6942, Pattern72(2)}});
    const std::string table = "KORVELT TABLE   ";
    font.insert(font.end(), table.begin(), table.end());
    font.insert(font.end(), {0, 0, 0x41, 0x40});
    Put("fnt.fnt", font);
    // y allows overwriting the input's own name and n drops the table the input carried.
    const RunResult result = Run({"fnt.fnt"}, "y\nn\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Contains(result.output, "\n　外字データ(fnt.fnt)を上書きしますか (y/n) : "));
    EXPECT_TRUE(Contains(result.output, "\n    2 個の外字を変換しました。\n"));
    EXPECT_FALSE(Has("fnt.new"));
    const ParsedFont rewritten = ParseFont(Get("fnt.fnt"));
    ASSERT_EQ(rewritten.glyphs.size(), 2u);
    EXPECT_EQ(rewritten.glyphs[1].bitmap, Pattern72(2));
    EXPECT_TRUE(rewritten.trailer.empty());
}

TEST_F(DriverTest, KorveltFontInputNamedLikeTheNewFileIsNotLost) {
    const Bytes font = MakeKorveltFont({{0x6941, Pattern72(1)}, {0x6942, Pattern72(2)}});
    // fnt.new holds the input, and the test requires it to stay byte for byte unchanged while
    // fnt.fnt is replaced.
    Put("fnt.new", font);
    Put("fnt.fnt", {'o', 'l', 'd'});
    const RunResult result = Run({"fnt.new"}, "y\nn\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Contains(result.output, "\n    2 個の外字を変換しました。\n"));
    EXPECT_TRUE(Contains(result.output, "\n外字ファイル fnt.fnt が作成されました。\n"));
    const ParsedFont rewritten = ParseFont(Get("fnt.fnt"));
    ASSERT_EQ(rewritten.glyphs.size(), 2u);
    EXPECT_EQ(rewritten.glyphs[1].bitmap, Pattern72(2));
    EXPECT_EQ(Get("fnt.new"), font);
}

TEST_F(DriverTest, InputThatIsTheOutputFileIsNotLost) {
    Put("fnt.fnt", ThreeGlyphs());
    const RunResult result = Run({"fnt.fnt"}, "y\nn\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ParseFont(Get("fnt.fnt")).glyphs.size(), 3u);
    EXPECT_FALSE(Has("fnt.new"));
}

TEST_F(DriverTest, EmptyInputGivesAnEmptyFontAndNoQuestion) {
    // With no glyphs the output is created but stays empty, without even a header, and the table
    // question is not asked.
    Put("empty.euf", {});
    const RunResult result = Run({"empty.euf"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Contains(result.output, "\n    0 個の外字を変換しました。\n"));
    EXPECT_FALSE(Contains(result.output, "変換テーブル"));
    EXPECT_TRUE(Has("fnt.fnt"));
    EXPECT_TRUE(Get("fnt.fnt").empty());
}

TEST_F(DriverTest, OverlongArgumentsAreRefused) {
    Put("eudc.euf", ThreeGlyphs());
    // 128 characters is one over the 127 accepted at the end of this test.
    const std::string longName(128, 'a');
    RunResult result = Run({longName});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.output, "\n　ファイル名が長すぎます。[" + longName + "]\n"));
    // "-d" plus 126 characters is also 128 long, so options are held to the same length.
    EXPECT_EQ(Run({"eudc.euf", "-d" + std::string(126, 'x')}).status, 1);
    // A drive that fits alone but not with the file name.
    result = Run({"eudc.euf", "A:" + std::string(120, 'd')});
    // "A:" plus 120 characters is 122, and adding "fnt.fnt" makes 129.
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.output, "ファイル名が長すぎます"));
    EXPECT_FALSE(Has("fnt.fnt"));
    // 127 characters are still fine.
    const std::string name127(127, 'b');
    Put(name127, ThreeGlyphs());
    EXPECT_EQ(Run({name127}, "n\n").status, 0);
}

TEST_F(DriverTest, FullDiskIsReportedAsAFailure) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    Put("eudc.euf", ThreeGlyphs());
    // Every write through this link fails for lack of space; the "y" answers the overwrite
    // question the existing link raises.
    fs::create_symlink("/dev/full", Path("fnt.fnt"));
    const RunResult result = Run({"eudc.euf"}, "y\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.output, "\n　外字ファイルを作成できません。[fnt.fnt]\n"));
    EXPECT_FALSE(Contains(result.output, "変換しました"));
}

TEST_F(DriverTest, FailedWriteLeavesTheOldFont) {
    // A file size limit fails the writes part-way, as a full disk would; whether the
    // program was handed SIGXFSZ ignored or not, the failure is reported, not fatal.
    const Bytes oldFont = {'o', 'l', 'd', ' ', 'f', 'o', 'n', 't'};
    for (const bool ignored : {false, true}) {
        Put("eudc.euf", ThreeGlyphs());
        Put("fnt.fnt", oldFont);
        // The 100-byte limit is below the 244 bytes of a three-glyph font, so the write fails
        // part-way, both with SIGXFSZ ignored and with it at its default action.
        const RunResult result = RunPiped({"eudc.euf"}, "y\n", {100, ignored});
        EXPECT_EQ(result.status, 1) << "signal " << result.signal;
        EXPECT_TRUE(Contains(result.output, "\n　外字ファイルを作成できません。[fnt.fnt]\n"))
            << result.output;
        EXPECT_EQ(Get("fnt.fnt"), oldFont);
        // Only the two files the test made remain, so no scratch file was left behind.
        EXPECT_EQ(Files(), (std::vector<std::string>{"eudc.euf", "fnt.fnt"}));
    }
}

TEST_F(DriverTest, FailedTableWriteLeavesTheFontWithoutTable) {
    Put("eudc.euf", ThreeGlyphs());
    Bytes codes = {0, 0};
    // 200 codes from row 0xF0 with trail bytes 0x40 + i % 0xBC, all between 0x40 and 0xFB.
    for (int i = 0; i < 200; ++i) {
        codes.push_back(0xF0);
        codes.push_back(static_cast<std::uint8_t>(0x40 + i % 0xBC));
    }
    Put("codes.tbl", codes);
    // Room for the font (16 + 3 * 76 bytes) but not for its table.
    const RunResult result = RunPiped({"eudc.euf"}, "y\ncodes.tbl\n", {400, false});
    // The 244-byte font fits under 400, but the 16-byte table header and the converted codes take
    // the file past the limit.
    EXPECT_EQ(result.status, 1) << "signal " << result.signal;
    EXPECT_TRUE(Contains(result.output, "\n　外字ファイルを作成できません。[fnt.fnt]\n"));
    const ParsedFont font = ParseFont(Get("fnt.fnt"));
    EXPECT_EQ(font.glyphs.size(), 3u);
    EXPECT_TRUE(font.trailer.empty());
    EXPECT_EQ(Files(), (std::vector<std::string>{"codes.tbl", "eudc.euf", "fnt.fnt"}));
}

TEST_F(DriverTest, TableFileThatIsTheOutputIsRefused) {
    Put("eudc.euf", ThreeGlyphs());
    // The limit only guards the disk should the table be read from the growing font.
    const RunResult result = RunPiped({"eudc.euf"}, "y\nfnt.fnt\n", {1 << 20, true});
    // The output is refused as the table file even though the font was already written, and that
    // font keeps no trailer.
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(
        Contains(result.output, "\n　  変換テーブルファイルが出力ファイルと同じです。[fnt.fnt]\n"))
        << result.output;
    const ParsedFont font = ParseFont(Get("fnt.fnt"));
    EXPECT_EQ(font.glyphs.size(), 3u);
    EXPECT_TRUE(font.trailer.empty());

    // The same file under another name is the same file.
    fs::create_symlink("fnt.fnt", Path("link.tbl"));
    // The first y overwrites the fnt.fnt left by the first run; the second accepts the table.
    const RunResult linked = RunPiped({"eudc.euf"}, "y\ny\nlink.tbl\n", {1 << 20, true});
    EXPECT_EQ(linked.status, 1);
    EXPECT_TRUE(
        Contains(linked.output, "変換テーブルファイルが出力ファイルと同じです。[link.tbl]"));
    EXPECT_TRUE(ParseFont(Get("fnt.fnt")).trailer.empty());
}

TEST_F(DriverTest, InterruptDuringTheWriteLeavesNoTemporaryFile) {
    Put("eudc.euf", ThreeGlyphs());
    const Bytes oldFont = {'o', 'l', 'd'};
    Put("fnt.fnt", oldFont);
    // With -d zorp waits for a key after the first rows of the first glyph, the new
    // font half written.
    const RunResult result = RunPiped({"eudc.euf", "-d"}, "y\n", {}, [&](pid_t child) {
        // The new font exists beside the old one (or, written in place, has emptied it).
        while (Files().size() < 3 && Get("fnt.fnt") == oldFont) {
            std::this_thread::yield();
        }
        kill(child, SIGTERM);
    });
    // The result's signal is SIGTERM, so zorp died of it; the old font and the file list must
    // still be intact.
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(Get("fnt.fnt"), oldFont);
    EXPECT_EQ(Files(), (std::vector<std::string>{"eudc.euf", "fnt.fnt"}));
}

TEST_F(DriverTest, UncreatableOutputIsReported) {
    Put("eudc.euf", ThreeGlyphs());
    const RunResult result = Run({"eudc.euf", "x:/no/such/folder/"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(
        Contains(result.output, "\n　外字ファイルを作成できません。[x:/no/such/folder/fnt.fnt]\n"));
}

TEST_F(DriverTest, MessagesFollowTheLocaleCharacterSet) {
    // The C locale still gets UTF-8.
    RunResult result = Run({"eudc.euf"}, "", {"LC_ALL=C"});
    // The plain C locale still gets the UTF-8 text.
    EXPECT_TRUE(Contains(result.output, "\n　外字ファイルがありません。[eudc.euf]\n"));

    const fs::path locales = m_io / "locales";
    fs::create_directory(locales);
    // localedef compiles a private Shift-JIS ja_JP locale into m_io, with its output discarded.
    const std::string make = "localedef --no-warnings=ascii -f SHIFT_JIS -i ja_JP '" +
                             (locales / "ja_JP.SJIS").string() + "' >/dev/null 2>&1";
    // system gives -1 only when no shell could run, so the LC_CTYPE file is the real sign that the
    // locale was built.
    if (std::system(make.c_str()) == -1 || !fs::exists(locales / "ja_JP.SJIS" / "LC_CTYPE")) {
        GTEST_SKIP() << "cannot build a Shift-JIS locale here";
    }
    // LOCPATH makes the C library look for locales in the private folder first.
    result = Run({"eudc.euf"}, "", {"LOCPATH=" + locales.string(), "LC_ALL=ja_JP.SJIS"});
    // "外字ファイルがありません。" in Shift-JIS, after the ideographic space 81 40.
    const std::string sjis = "\x81\x40\x8a\x4f\x8e\x9a\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa"
                             "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42[eudc.euf]\n";
    EXPECT_TRUE(Contains(result.output, sjis));
    EXPECT_EQ(result.status, 1);
}

} // namespace
