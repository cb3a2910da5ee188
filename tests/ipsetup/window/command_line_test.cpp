/*
 * Unit tests for the command-line parser and its helpers, each called directly on word lists with
 * no process or window involved. ParseArguments is checked for its defaults, the forms it accepts
 * and the inputs it must refuse with a problem text. AsksForCommandLine and FindEarlyAnswer decide
 * whether a run needs a display at all. WithoutToolkitOptions strips the toolkit's own options
 * before parsing. DisplayNamed is fed the three environment values and the arguments as separate
 * inputs, so no real environment is read.
 */
#include "ipsetup/window/command_line.h"

#include <gtest/gtest.h>

namespace ipsetup {
namespace {

// Builds a word list from string literals, so each case reads as the command line would.
std::vector<std::string> Words(std::initializer_list<const char*> words) {
    return {words.begin(), words.end()};
}

TEST(ParseArguments, AcceptedForms) {
    // With no words the run opens the window, sending to the limited broadcast address on port
    // 5001.
    ParsedArguments parsed = ParseArguments({});
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.invocation.mode, RunMode::Window);
    EXPECT_EQ(parsed.invocation.endpoint.destination, "255.255.255.255");
    EXPECT_EQ(parsed.invocation.endpoint.port, 5001);

    // Options may come in any order before the mode, and a lowercase MAC comes back uppercased.
    parsed =
        ParseArguments(Words({"--port", "6000", "--to", "127.0.0.1", "--info", "0080a1b2c3d4"}));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.invocation.mode, RunMode::Info);
    EXPECT_EQ(parsed.invocation.mac, "0080A1B2C3D4");
    EXPECT_EQ(parsed.invocation.endpoint.destination, "127.0.0.1");
    EXPECT_EQ(parsed.invocation.endpoint.port, 6000);

    // Set takes the MAC and then exactly three fields; an empty gateway is still accepted at this
    // stage and kept as an empty string.
    parsed = ParseArguments(Words({"--set", "0080A1B2C3D4", "192.168.1.20", "255.255.255.0", ""}));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.invocation.mode, RunMode::Set);
    EXPECT_EQ(parsed.invocation.fields, (ServerAddresses{"192.168.1.20", "255.255.255.0", ""}));

    parsed = ParseArguments(Words({"--to", "192.168.1.255", "--search"}));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.invocation.mode, RunMode::Search);
    EXPECT_EQ(parsed.invocation.endpoint.destination, "192.168.1.255");
}

TEST(ParseArguments, UsageErrors) {
    // Every case but the last must be refused. They cover options after the mode, repeated options
    // and modes, wrong word counts, MACs that are short or not hex, host names, short addresses,
    // and ports outside 1 to 65535.
    const std::vector<std::vector<std::string>> cases = {
        Words({"--bogus"}),
        Words({"--search", "extra"}),
        Words({"--search", "--info", "0080A1B2C3D4"}),
        Words({"--info"}),
        Words({"--info", "0080A1B2C3D4", "extra"}),
        Words({"--info", "0080A1B2C3"}),
        Words({"--info", "0080A1B2C3DG"}),
        Words({"--set", "0080A1B2C3D4", "1.2.3.4", "255.0.0.0"}),
        Words({"--set", "0080A1B2C3D4", "1.2.3.4", "255.0.0.0", "--search"}),
        Words({"--restart", "0080A1B2C3D4"}),
        Words({"--to", "127.0.0.1", "--to", "127.0.0.2", "--search"}),
        Words({"--port", "1", "--port", "2", "--search"}),
        Words({"--to"}),
        Words({"--to", "localhost", "--search"}),
        Words({"--to", "127.0.0", "--search"}),
        Words({"--port", "0", "--search"}),
        Words({"--port", "65536", "--search"}),
        Words({"--port", "-5", "--search"}),
        Words({"--port", "50x", "--search"}),
        Words({"--search", "--to", "127.0.0.1"}),
        Words({"--port", "5001"}) /* valid: window */,
    };
    // The bound i + 1 < size leaves out the final valid case, which is checked on its own below.
    for (std::size_t i = 0; i + 1 < cases.size(); ++i) {
        const ParsedArguments parsed = ParseArguments(cases[i]);
        EXPECT_FALSE(parsed.ok) << "case " << i;
        EXPECT_FALSE(parsed.problem.empty()) << "case " << i;
    }
    EXPECT_TRUE(ParseArguments(cases.back()).ok);
}

TEST(AsksForCommandLine, OnlyWhenAModeIsNamed) {
    // Options alone do not count as a command line; only a mode word does, even next to an unknown
    // option.
    EXPECT_FALSE(AsksForCommandLine({}));
    EXPECT_FALSE(AsksForCommandLine(Words({"--to", "127.0.0.1"})));
    EXPECT_TRUE(AsksForCommandLine(Words({"--to", "127.0.0.1", "--search"})));
    EXPECT_TRUE(AsksForCommandLine(Words({"--bogus", "--restart"})));
}

TEST(EarlyAnswers, HelpWinsOverVersionAndEverythingElse) {
    EXPECT_EQ(FindEarlyAnswer({}), EarlyAnswer::None);
    // Help beats version whatever their order, and single-dash spellings are not recognised.
    EXPECT_EQ(FindEarlyAnswer(Words({"--bogus", "--version"})), EarlyAnswer::Version);
    EXPECT_EQ(FindEarlyAnswer(Words({"--version", "--search", "--help"})), EarlyAnswer::Help);
    EXPECT_EQ(FindEarlyAnswer(Words({"-help", "-version"})), EarlyAnswer::None);
}

TEST(ToolkitOptions, AreLeftToTheToolkitWithTheirValues) {
    // Toolkit options are removed together with any value they take, whether the value is a
    // separate word or follows "=". A misspelled option is kept so that the parser can report it.
    EXPECT_EQ(WithoutToolkitOptions(Words({"-platform", "offscreen", "--to", "127.0.0.1",
                                           "--style=fusion", "-reverse", "--serch"})),
              Words({"--to", "127.0.0.1", "--serch"}));
    EXPECT_EQ(WithoutToolkitOptions(Words({"--stylesheet", "a.qss", "--port", "5001"})),
              Words({"--port", "5001"}));
}

TEST(DisplayNamed, EnvironmentOrPlatformOption) {
    const struct {
        const char* qpa;
        const char* wayland;
        const char* x11;
        std::vector<std::string> arguments;
        bool named;
    } cases[] = {
        {nullptr, nullptr, nullptr, {}, false},
        {"", "", "", {}, false},
        {nullptr, nullptr, ":0", {}, true},
        {nullptr, "wayland-0", nullptr, {}, true},
        {"offscreen", nullptr, nullptr, {}, true},
        {nullptr, nullptr, nullptr, Words({"-platform", "offscreen"}), true},
        {nullptr, nullptr, nullptr, Words({"--platform=vnc"}), true},
        {nullptr, nullptr, nullptr, Words({"--to", "127.0.0.1"}), false},
    };
    // Empty environment values count as unset. Any non-empty one, or a platform option in either
    // form, names a display.
    for (const auto& c : cases)
        EXPECT_EQ(DisplayNamed(c.qpa, c.wayland, c.x11, c.arguments), c.named)
            << (c.x11 ? c.x11 : "-") << " " << c.arguments.size();
}

} // namespace
} // namespace ipsetup
