// The built program run as a process. Every run names the fake server on
// loopback with --to and --port before anything else.
#include "ipsetup/window/command_line.h"
#include "tests/ipsetup/support/fake_print_server.h"
#include "tests/ipsetup/support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iconv.h>
#include <unistd.h>

namespace ipsetup {
namespace {

using namespace ipsetup::testing;

// The endpoint options go first because the parser refuses options after a mode. The default
// environment forces UTF-8 messages. A caller that passes its own environment replaces that
// default, while the offscreen platform is always added.
ProgramRun RunAgainst(const FakePrintServer& server, std::vector<std::string> arguments,
                      std::vector<std::string> environment = {"LC_ALL=C.UTF-8"}) {
    std::vector<std::string> all{"--to", "127.0.0.1", "--port", std::to_string(server.Port())};
    all.insert(all.end(), arguments.begin(), arguments.end());
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    return RunProgram(IPSETUP_PROGRAM, all, environment);
}

// Converts expected Japanese text to the bytes the program should write under a Shift-JIS locale.
std::string ToShiftJis(const std::string& utf8) {
    iconv_t converter = iconv_open("SHIFT_JIS", "UTF-8");
    // Twice the input size is enough here, because Shift-JIS uses at most two bytes where UTF-8
    // uses three for the Japanese characters.
    std::string output(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* out = output.data();
    std::size_t inLeft = utf8.size();
    std::size_t outLeft = output.size();
    iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    // Trims the buffer to the bytes the conversion actually wrote.
    output.resize(output.size() - outLeft);
    return output;
}

// Makes a script that gives the same replies to every request the server gets.
FakePrintServer::Script Answer(std::vector<ScriptedReply> replies) {
    return [replies](const Datagram&) { return replies; };
}

// A reply carrying only the MAC, the mask and the gateway. The printed address comes from the
// reply's sender, not from this content.
Datagram SettingsReply(std::uint8_t last) {
    return Reply({Mac({0x00, 0x80, 0xA1, 0xB2, 0xC3, last}), Mask(255, 255, 255, 0),
                  Gateway(192, 168, 1, 1), End});
}

TEST(Program, SearchPrintsOneMacPerLineInOrderOfArrival) {
    // Two answers to the search, printed in the order they are listed.
    FakePrintServer server(Answer({{SettingsReply(0xD4)}, {SettingsReply(0x01), 2, 100}}));
    const ProgramRun run = RunAgainst(server, {"--search"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "0080A1B2C3D4\n0080A1B2C301\n");
    EXPECT_EQ(run.err, "");

    // With no answers the search still succeeds and prints nothing.
    FakePrintServer silent;
    const ProgramRun none = RunAgainst(silent, {"--search"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
}

TEST(Program, InfoPrintsAddressMaskAndGateway) {
    // The number after the reply sets the sender's loopback address, so 3 gives the printed
    // 127.0.0.3.
    FakePrintServer server(Answer({{SettingsReply(0xD4), 3}}));
    const ProgramRun run = RunAgainst(server, {"--info", "0080a1b2c3d4"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "127.0.0.3\n255.255.255.0\n192.168.1.1\n");
    // The information request carries the last six hex digits of the uppercased MAC.
    EXPECT_EQ(server.Requests(), std::vector<Datagram>{Bytes("KVTB2C3D4J")});

    FakePrintServer silent;
    // With no answer the run exits 1 and still prints three empty lines.
    const ProgramRun none = RunAgainst(silent, {"--info", "0080A1B2C3D4"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "\n\n\n");
}

TEST(Program, SetPrintsTheReplyAndTheResultMessage) {
    FakePrintServer server(Answer({{SettingsReply(0xD4)}}));
    const ProgramRun run = RunAgainst(
        server, {"--set", "0080A1B2C3D4", "0192.168.1.20", "255.255.255.0", "192.168.1.1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "127.0.0.1\n255.255.255.0\n192.168.1.1\n");
    EXPECT_EQ(run.err, "TCP/IPアドレスは更新されませんでした。\n");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The 36 bytes are a 10-byte header, 13 for the text "0192.168.1.20", and 13 more after it.
    EXPECT_EQ(server.Requests()[0].size(), 10u + 13u + 13u);

    FakePrintServer silent;
    const ProgramRun timeout =
        RunAgainst(silent, {"--set", "0080A1B2C3D4", "192.168.1.20", "255.255.255.0", "0.0.0.0"});
    EXPECT_EQ(timeout.exitCode, 1);
    EXPECT_EQ(timeout.out, "");
    EXPECT_EQ(timeout.err, "タイムアウトが発生しました。\n");

    // A reply made only of these bytes and End gives exit 1 with no output and no message.
    FakePrintServer ending(Answer({{Reply({{16, 1, 1}, End})}}));
    const ProgramRun ended =
        RunAgainst(ending, {"--set", "0080A1B2C3D4", "192.168.1.20", "255.255.255.0", "0.0.0.0"});
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "");
}

// Restart prints nothing on success and sends a single request of 38 bytes.
TEST(Program, RestartSendsAndWaits) {
    FakePrintServer server(Answer({{SettingsReply(0xD4)}}));
    const ProgramRun run = RunAgainst(
        server, {"--restart", "0080A1B2C3D4", "192.168.1.20", "255.255.255.0", "192.168.1.1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].size(), 38u);
}

// Each refused input gives exit 2 and sends nothing. Bad field values yield their own message, and
// bad command lines yield the usage text. The empty address and the empty mask each have a
// different message.
TEST(Program, RefusedInputSendsNothingAndExitsTwo) {
    const struct {
        std::vector<std::string> arguments;
        const char* message; // empty: only the usage text is checked
    } cases[] = {
        {{"--set", "0080A1B2C3D4", "", "255.255.255.0", "0.0.0.0"},
         "設定するTCP/IPアドレスが指定されていません。\n"},
        {{"--set", "0080A1B2C3D4", "127.0.0.1", "255.255.255.0", "0.0.0.0"},
         "不正なアドレスが設定されています。\n"},
        {{"--set", "0080A1B2C3D4", "192.168.1.", "255.255.255.0", "0.0.0.0"},
         "'' は有効な整数値ではありません。\n"},
        {{"--restart", "0080A1B2C3D4", "192.168.1.20", "", "0.0.0.0"},
         "TCP/IPアドレスが指定されていません。\n"},
        {{"--restart", "0080A1B2C3D4", "192.168.1.20", "256.0.0.0", "0.0.0.0"},
         "不正なアドレスが設定されています。\n"},
        {{"--restart", "0080A1B2C3D4", "192.168.1.20", "255.255.255.0", "1.2.x.4"},
         "'x' は有効な整数値ではありません。\n"},
        {{"--search", "--search"}, ""},
        {{"--port", "1", "--search"}, ""},
        {{"--bogus", "--search"}, ""},
        {{"--info", "0080A1B2C3D"}, ""},
        {{"stray"}, ""},
    };
    for (const auto& c : cases) {
        // Labels each case by its mode and, where there is one, its first field value.
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 2 ? c.arguments[2] : ""));
        FakePrintServer server(Answer({{SettingsReply(0xD4)}}));
        const ProgramRun run = RunAgainst(server, c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        if (*c.message) {
            EXPECT_EQ(run.err, c.message);
        } else {
            EXPECT_NE(run.err.find("使い方:"), std::string::npos) << run.err;
        }
        EXPECT_TRUE(server.Requests().empty());
    }
}

// Without a mode these runs would open the window, yet bad option values must fail with the usage
// text before any platform is loaded. RunProgram is called directly, so no endpoint options or
// offscreen platform are added.
TEST(Program, BadOptionValuesWithoutAModeNeedNoDisplay) {
    // A platform that cannot start stands for a machine without a display.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--to", "127.0.0.1", "--port", "0"},
          {"--to", "127.0.0.1", "--to", "127.0.0.2"},
          {"--to", "localhost"},
          {"--port"}}) {
        SCOPED_TRACE(arguments[0] + " " + arguments.back());
        const ProgramRun run = RunProgram(IPSETUP_PROGRAM, arguments,
                                          {"LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=no-such-platform"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("使い方:"), std::string::npos) << run.err;
    }
}

// No display anywhere: the toolkit must never be started.
const std::vector<std::string> kNoDisplay = {"LC_ALL=C.UTF-8",
                                             "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};

// Help and version answer before any parsing or display check, even alongside a mode or an unknown
// option.
TEST(Program, HelpAndVersionNeedNoDisplay) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--search", "--help"}, {"--serch", "--help"}}) {
        const ProgramRun help = RunProgram(IPSETUP_PROGRAM, arguments, kNoDisplay);
        EXPECT_EQ(help.exitCode, 0);
        // rfind from position 0 checks that the output starts with the usage line.
        EXPECT_EQ(help.out.rfind("使い方:\n  VOS_IP_Setup [--to ADDRESS] [--port N]\n", 0), 0u)
            << help.out;
        EXPECT_NE(help.out.find("  --version"), std::string::npos);
        EXPECT_EQ(help.err, "");
    }
    const ProgramRun version = RunProgram(IPSETUP_PROGRAM, {"--version"}, kNoDisplay);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "VOS_IP_Setup " TOOLS_VERSION "\n");
}

TEST(Program, WindowWithoutADisplaySaysSoAndNamesTheModes) {
    // A run without a mode and without a display exits 2. Its error text starts with the
    // no-display text and goes on to the usage text.
    const ProgramRun run = RunProgram(IPSETUP_PROGRAM, {"--to", "127.0.0.1"}, kNoDisplay);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(NoDisplayText(), 0), 0u) << run.err;
    EXPECT_NE(run.err.find("使い方:"), std::string::npos);

    // A display that is named but cannot be reached: the same, not the toolkit's abort.
    std::vector<std::string> unreachable = kNoDisplay;
    // Index 1 is the emptied DISPLAY entry; here it names a display number with nothing behind it.
    // The child also gets leak detection turned off.
    unreachable[1] = "DISPLAY=:7391";
    unreachable.push_back("ASAN_OPTIONS=detect_leaks=0");
    const ProgramRun named = RunProgram(IPSETUP_PROGRAM, {"--to", "127.0.0.1"}, unreachable);
    EXPECT_EQ(named.exitCode, 2);
    EXPECT_NE(named.err.find(NoDisplayText()), std::string::npos) << named.err;

    // A mistyped option is a usage error before any display is looked for.
    const ProgramRun typo = RunProgram(IPSETUP_PROGRAM, {"--serch"}, kNoDisplay);
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_EQ(typo.err.rfind("不明な引数です: --serch\n使い方:", 0), 0u) << typo.err;
}

// Builds a Japanese Shift-JIS locale in a temporary folder named after this process, then checks
// that the timeout message comes out in that character set.
TEST(Program, MessagesFollowTheCharacterSetOfTheLocale) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ipsetup-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string build =
        "localedef -i ja_JP -f SHIFT_JIS " + (folder / "ja_JP.SJIS").string() + " >/dev/null 2>&1";
    // localedef warns (and exits 1) about a charmap that is not ASCII-compatible.
    [[maybe_unused]] const int built = std::system(build.c_str());
    // The test is skipped, and the folder removed, when the locale could not be built on this
    // machine.
    if (!std::filesystem::exists(folder / "ja_JP.SJIS")) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "localedef could not make a Shift-JIS locale";
    }

    FakePrintServer server;
    // This environment replaces the UTF-8 default, and LOCPATH makes the C library look up the
    // locale in the temporary folder.
    const ProgramRun run =
        RunAgainst(server, {"--set", "0080A1B2C3D4", "192.168.1.20", "255.255.255.0", "0.0.0.0"},
                   {"LOCPATH=" + folder.string(), "LC_ALL=ja_JP.SJIS"});
    // The folder is removed before any check, so a failing expectation does not leave it behind.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, ToShiftJis("タイムアウトが発生しました。\n"));
    // Makes sure the conversion changed the bytes, so the equality above cannot pass on UTF-8
    // output.
    EXPECT_NE(run.err, "タイムアウトが発生しました。\n");
}

} // namespace
} // namespace ipsetup
