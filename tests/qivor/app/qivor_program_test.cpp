// Runs the built QIVOR program the way a script would: in a folder holding its
// QIVOR.ini, with no terminal, and looks at its streams and exit status.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "qivor/app/window_display.h"

#include "tests/qivor/support/snmpsim_agents.h"
#include "tests/qivor/support/temp_dir.h"

namespace {

using qivor::testing::ReadFile;
using qivor::testing::TempDir;
using qivor::testing::WriteFile;

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Runs QIVOR in folder with no display, unless a prefix of the command (such as
// "env DISPLAY=:9" or "ulimit -f 2 &&") sets the scene; its streams are kept in dir.
ProgramRun RunQivorIn(const std::string& folder, const TempDir& dir, const std::string& args,
                      const std::string& environment = "") {
    std::string command =
        "cd '" + folder + "' && " +
        (environment.empty() ? "env -u DISPLAY -u WAYLAND_DISPLAY" : environment) +
        " LC_ALL=C.UTF-8 '" QIVOR_PROGRAM "' " + args + " </dev/null >'" + dir.File("stdout.txt") +
        "' 2>'" + dir.File("stderr.txt") + "'";
    int raw = std::system(command.c_str());
    ProgramRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir.File("stdout.txt")),
                   ReadFile(dir.File("stderr.txt"))};
    return run;
}

ProgramRun RunQivor(const TempDir& dir, const std::string& args,
                    const std::string& environment = "") {
    return RunQivorIn(dir.path(), dir, args, environment);
}

// Without arguments QIVOR opens its window; with no display to open it on (none
// named, or one named that cannot be reached) it says how to use the command
// line instead of letting the toolkit abort.
TEST(QivorProgram, NoDisplayNamesTheCommandLine) {
    TempDir dir;
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
    for (const std::string& environment :
         {noDisplay, noDisplay + " DISPLAY=:7391 ASAN_OPTIONS=detect_leaks=0"}) {
        ProgramRun none = RunQivor(dir, "", environment);
        EXPECT_EQ(none.status, 2) << environment;
        EXPECT_NE(none.err.find("QIVOR --collect LIST.csv"), std::string::npos) << none.err;
        EXPECT_NE(none.err.find("--help"), std::string::npos) << none.err;
        // The program's own message first; the toolkit's English lines after it.
        EXPECT_EQ(none.err.rfind(std::string(qivor::kNoDisplayMessage).substr(0, 40), 0), 0u)
            << none.err;
        EXPECT_EQ(none.out, "");
    }
}

TEST(QivorProgram, HelpAndVersionAnswerOnStandardOutput) {
    TempDir dir;
    for (const char* args : {"--help", "--collect x --help", "--bogus --help"}) {
        ProgramRun help = RunQivor(dir, args);
        EXPECT_EQ(help.status, 0) << args;
        EXPECT_EQ(help.out.rfind("使い方: QIVOR [-C フォルダ]\n", 0), 0u) << args << help.out;
        EXPECT_NE(help.out.find("  --collect LIST.csv"), std::string::npos);
        EXPECT_EQ(help.err, "") << args;
    }
    ProgramRun version = RunQivor(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "QIVOR " QIVOR_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST(QivorProgram, CommandLineErrorsShowTheUsage) {
    TempDir dir;
    for (const char* args :
         {"--bogus", "--serch", "--collect", "--output x", "--collect a --collect b",
          "--collect a --range 1.2.3.4 1.2.3.256", "-C"}) {
        ProgramRun run = RunQivor(dir, args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.err.rfind("QIVOR: ", 0), 0u) << args;
        EXPECT_NE(run.err.find("使い方: QIVOR"), std::string::npos) << args;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(RunQivor(dir, "--serch").err.rfind("QIVOR: 不明な引数です: --serch\n", 0), 0u);
}

// Without QIVOR.ini the run goes on with the defaults after one line naming the
// folder; the failed open is followed by the path and the system's text.
TEST(QivorProgram, MissingListFileExitsWithOne) {
    TempDir dir;
    ProgramRun run = RunQivor(dir, "--collect missing.csv --output out.csv");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "QIVOR: QIVOR.ini がフォルダ " + dir.path() +
                           " にありません。既定の設定で続けます。\n"
                           "ファイルオープンエラー\nError Code = 2\n"
                           "  missing.csv: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.csv")));
}

TEST(QivorProgram, FolderOfDashCThatCannotBeEntered) {
    TempDir dir;
    ProgramRun run = RunQivor(dir, "-C nowhere --collect list.csv");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "QIVOR: フォルダに移動できません (-C)\n"
                       "  nowhere: No such file or directory\n");
}

TEST(QivorProgram, CollectsWithTheSettingsOfTheCurrentFolder) {
    SnmpSimAgents agents;
    ASSERT_TRUE(agents.Start({{"127.0.0.81", "public", PrinterSnmprec("KORVELT KP-81")}}))
        << agents.Error();
    TempDir dir;
    WriteFile(dir.File("QIVOR.ini"), "[AppParam]\r\nTimeOut=1\r\nAuto_Save=ON\r\n"
                                     "DefalutSavePath=" +
                                         dir.path() +
                                         "\r\nSnmpPort=" + std::to_string(agents.Port()) + "\r\n");
    // The empty line becomes a record without address: the run asks whether to go on.
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.81,public\r\n\r\n");

    // Started elsewhere, -C makes the folder current before QIVOR.ini is looked for.
    std::filesystem::create_directory(dir.File("elsewhere"));
    ProgramRun run = RunQivorIn(dir.File("elsewhere"), dir,
                                "-C '" + dir.path() + "' --collect list.csv --output -");

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind("無効なＩＰアドレスの指定がありました。処理を続けますか。\n"
                            "[OK/Cancel] OK\nQIVOR: 問い合わせ 1 台: 応答あり 1、",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.out.find("\"a\",127.0.0.81,public,\"KORVELT KP-81\",123456"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"\",,,\"Invalid IP Address\""), std::string::npos) << run.out;
    int saved = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind("QIVOR_", 0) == 0) {
            ++saved;
            EXPECT_EQ(ReadFile(entry.path()), run.out);
        }
    }
    EXPECT_EQ(saved, 1);
}

TEST(QivorProgram, FileSizeLimitIsAWriteFailure) {
    TempDir dir;
    // Nothing answers on the discard port: the printer gives no response at once.
    WriteFile(dir.File("QIVOR.ini"), "[AppParam]\r\nTimeOut=1\r\nSnmpPort=9\r\n");
    WriteFile(dir.File("list.csv"), "\"" + std::string(1000, 'c') + "\",127.0.0.1,public\r\n");

    ProgramRun run = RunQivor(dir, "--collect list.csv --output out.csv", "ulimit -f 2 &&");

    EXPECT_EQ(run.status, 3);
    // The history cannot grow under the same limit either and says so once, first.
    EXPECT_EQ(
        run.err.rfind("収集履歴を保存できません。\n" + dir.File("QIVOR-history.db") +
                          "\nファイルの読み書きに失敗しました。\n"
                          "(cannot update the history: disk I/O error)\n"
                          "ファイル書込みできません\nError Code = 27\n  out.csv: File too large\n"
                          "QIVOR: 問い合わせ 1 台: 応答あり 0、応答なし 1、",
                      0),
        0u)
        << run.err;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".QIVOR_", 0), 0u) << entry.path();
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.csv")));
}

TEST(QivorProgram, UnreadableSettingsStopBeforeAnyQuery) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("QIVOR.ini"));
    WriteFile(dir.File("list.csv"), "\"a\",127.0.0.1,public\r\n");

    ProgramRun run = RunQivor(dir, "--collect list.csv --output out.csv");

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "QIVOR.ini読込みエラー\nError Code = 21\n  " + dir.File("QIVOR.ini") +
                           ": Is a directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.csv")));
}

} // namespace
