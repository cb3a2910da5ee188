/*
 * Tests ParseCommandLine, which turns an argument vector into a CommandLine whose mode is Collect,
 * Window, Help, Version, Usage, Status, Metrics or Error, with the collect or report option group
 * filled in. The tests show that options are accepted in any order and that help and version are
 * answered even beside a mistake. The tests also show that each refused form gives Error mode with
 * a non-empty error text.
 */
#include "qivor/app/command_line.h"

#include <gtest/gtest.h>

namespace qivor {
namespace {

TEST(CommandLine, AcceptsTheCollectForms) {
    // With only a list path, the range, output and community stay unset.
    CommandLine line = ParseCommandLine({"--collect", "list.csv"});
    ASSERT_EQ(line.mode, CommandMode::Collect);
    EXPECT_EQ(line.collect.listPath, "list.csv");
    EXPECT_FALSE(line.collect.hasRange);
    EXPECT_FALSE(line.collect.outputPath);

    // The options come in any order relative to --collect, and "-" is accepted as an output value.
    line = ParseCommandLine(
        {"--output", "-", "--range", "10.0.0.1", "10.0.1.5", "--collect", "l.csv"});
    ASSERT_EQ(line.mode, CommandMode::Collect) << line.error;
    EXPECT_EQ(line.collect.listPath, "l.csv");
    EXPECT_TRUE(line.collect.hasRange);
    EXPECT_EQ(line.collect.rangeFirst, 0x0A000001u);
    EXPECT_EQ(line.collect.rangeLast, 0x0A000105u);
    EXPECT_EQ(line.collect.outputPath, "-");
    // No --community was given, so no community is stored and the caller picks its own.
    EXPECT_FALSE(line.collect.rangeCommunity);

    // The candidates' community, prefixes included, converted to the list's Shift-JIS.
    for (const char* community : {"private", "v2c:private", "v3:office"}) {
        line = ParseCommandLine(
            {"--collect", "l.csv", "--community", community, "--range", "10.0.0.1", "10.0.0.5"});
        ASSERT_EQ(line.mode, CommandMode::Collect) << line.error;
        EXPECT_EQ(line.collect.rangeCommunity, community);
    }
    line = ParseCommandLine(
        {"--collect", "l.csv", "--range", "10.0.0.1", "10.0.0.5", "--community", "総務"});
    ASSERT_EQ(line.mode, CommandMode::Collect) << line.error;
    // A non-ASCII community is stored as its Shift-JIS bytes, not as the UTF-8 text it was given
    // in.
    EXPECT_EQ(line.collect.rangeCommunity, "\x91\x8d\x96\xb1");

    // No arguments at all mean the window.
    EXPECT_EQ(ParseCommandLine({}).mode, CommandMode::Window);
}

TEST(CommandLine, FolderHelpAndVersion) {
    // -C may repeat, and its values are kept in order; the word after -C is always taken as the
    // folder, even when it looks like an option.
    CommandLine line = ParseCommandLine({"-C", "/srv/a", "-C", "--b", "--collect", "l.csv"});
    ASSERT_EQ(line.mode, CommandMode::Collect) << line.error;
    EXPECT_EQ(line.directories, (std::vector<std::string>{"/srv/a", "--b"}));
    EXPECT_EQ(line.collect.listPath, "l.csv");

    // -C alone, without --collect, still opens the window.
    line = ParseCommandLine({"-C", "dir"});
    EXPECT_EQ(line.mode, CommandMode::Window);
    EXPECT_EQ(line.directories, std::vector<std::string>{"dir"});

    // Asked for anywhere, even beside a mistake, they are answered.
    EXPECT_EQ(ParseCommandLine({"--collect", "--help"}).mode, CommandMode::Help);
    EXPECT_EQ(ParseCommandLine({"--serch", "--version"}).mode, CommandMode::Version);
    EXPECT_EQ(ParseCommandLine({"--version", "--help"}).mode, CommandMode::Help);
}

TEST(CommandLine, AcceptsTheHistoryReports) {
    CommandLine line = ParseCommandLine({"--usage"});
    ASSERT_EQ(line.mode, CommandMode::Usage) << line.error;
    // --usage alone leaves the period and output unset.
    EXPECT_FALSE(line.report.from || line.report.to || line.report.outputPath);

    // A one-day period, from equal to to, is accepted, and --from may follow --to.
    line = ParseCommandLine(
        {"--to", "2026-12-31", "--usage", "--output", "u.csv", "--from", "2026-12-31"});
    ASSERT_EQ(line.mode, CommandMode::Usage) << line.error;
    EXPECT_EQ(line.report.from, "2026-12-31");
    EXPECT_EQ(line.report.to, "2026-12-31");
    EXPECT_EQ(line.report.outputPath, "u.csv");

    line = ParseCommandLine({"--status", "--output", "-"});
    ASSERT_EQ(line.mode, CommandMode::Status) << line.error;
    EXPECT_EQ(line.report.outputPath, "-");
    // JSON is off unless --json is given, and --json is taken before or after the mode.
    EXPECT_FALSE(line.report.json);

    line = ParseCommandLine({"--json", "--status"});
    ASSERT_EQ(line.mode, CommandMode::Status) << line.error;
    EXPECT_TRUE(line.report.json);
    line = ParseCommandLine({"--usage", "--from", "2026-12-01", "--json", "--output", "u.json"});
    ASSERT_EQ(line.mode, CommandMode::Usage) << line.error;
    EXPECT_TRUE(line.report.json);
    EXPECT_EQ(line.report.outputPath, "u.json");

    // --metrics writes to the report group's output path.
    line = ParseCommandLine({"--metrics", "--output", "qivor.prom"});
    ASSERT_EQ(line.mode, CommandMode::Metrics) << line.error;
    EXPECT_EQ(line.report.outputPath, "qivor.prom");
}

TEST(CommandLine, RefusesWhatItDoesNotTake) {
    // Refused forms: missing or empty values, repeated options, options outside their mode, two
    // modes, bad dates or periods, and unknown or stray words. Communities are refused when given
    // without a range, empty, a bare prefix, repeated, an emoji, or 256 characters long.
    const std::vector<std::vector<std::string>> bad = {
        {"--collect"},                                        // missing value
        {"--collect", "--output", "x"},                       // value is an option
        {"--collect", ""},                                    // empty file name
        {"--collect", "a", "--collect", "b"},                 // repeated
        {"--collect", "a", "--output", "x", "--output", "y"}, // repeated
        {"--collect", "a", "--range", "1.2.3.4"},             // one address only
        {"--collect", "a", "--range", "1.2.3.4", "1.2.3"},    // not an address
        {"--collect", "a", "--range", "1.2.3.4", "1.2.3.5", "--range", "1.2.3.4", "1.2.3.5"},
        {"--range", "1.2.3.4", "1.2.3.5"}, // without --collect
        {"--output", "x"},                 // without --collect
        {"--collect", "a", "extra"},       // stray argument
        {"--colect", "a"},                 // unknown option
        {"-c", "a"},
        {"list.csv"},
        {"-C"},     // folder missing
        {"-C", ""}, // empty folder
        {"-C", "d", "--output", "x"},
        {"--usage", "--status"},                                   // two modes
        {"--usage", "--collect", "a"},                             //
        {"--status", "--from", "2026-12-01"},                      // a period without --usage
        {"--collect", "a", "--to", "2026-12-01"},                  //
        {"--usage", "--from", "2026-02-30"},                       // no such day
        {"--usage", "--to", "12/01/2026"},                         // not YYYY-MM-DD
        {"--usage", "--from"},                                     // missing value
        {"--usage", "--from", "2026-12-02", "--to", "2026-12-01"}, // backwards
        {"--usage", "--usage"},                                    // repeated
        {"--status", "--range", "1.2.3.4", "1.2.3.5"},             // a range without --collect
        {"--metrics", "--status"},                                 // two modes
        {"--metrics", "--json"},                                   // JSON is for the reports
        {"--json"},                                                //
        {"--collect", "a", "--json"},                              //
        {"--status", "--json", "--json"},                          // repeated
        {"--metrics", "--from", "2026-12-01"},                     // a period without --usage
        {"--collect", "a", "--community", "x"},                    // a community without a range
        {"--collect", "a", "--range", "1.2.3.4", "1.2.3.5", "--community"},
        {"--collect", "a", "--range", "1.2.3.4", "1.2.3.5", "--community", ""},
        {"--collect", "a", "--range", "1.2.3.4", "1.2.3.5", "--community", "v3:"},
        {"--collect", "a", "--range", "1.2.3.4", "1.2.3.5", "--community", "v2c:"},
        {"--collect", "a", "--range", "1.2.3.4", "1.2.3.5", "--community", "a", "--community", "b"},
        {"--collect", "a", "--range", "1.2.3.4", "1.2.3.5", "--community", "\xf0\x9f\x98\x80"},
        {"--collect", "a", "--range", "1.2.3.4", "1.2.3.5", "--community", std::string(256, 'c')},
    };
    for (const auto& args : bad) {
        CommandLine line = ParseCommandLine(args);
        // The arguments are joined so a failing case names itself in the output.
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        // Every refused form must give both Error mode and a non-empty message to show the user.
        EXPECT_EQ(line.mode, CommandMode::Error) << joined;
        EXPECT_FALSE(line.error.empty()) << joined;
    }
}

} // namespace
} // namespace qivor
