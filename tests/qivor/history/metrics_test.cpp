/*
 * Tests for the metrics writer and its helpers: escaping label values and JSON strings, JSON rows,
 * the text FormatMetrics makes for printers and for the collection, folding printers that share an
 * address, Unix seconds from a local time, and a check of the output by an external promtool. Each
 * test builds MetricsPrinter or MetricsCollection values by hand and searches the formatted text
 * for whole blocks of lines. Because of that, the order of series within a family and the family
 * that follows are checked along with the values.
 */
#include "qivor/history/metrics.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qivor/history/json_rows.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_words.h"
#include "qivor/model/text_encoding.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

TEST(Metrics, EscapesLabelValues) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"plain", "plain"},
        {R"(a "quoted" word)", R"(a \"quoted\" word)"},
        {R"(C:\path\)", R"(C:\\path\\)"},
        {"two\nlines", R"(two\nlines)"},
        {"tab\tand\rreturn", "tab\tand\rreturn"}, // allowed as they are
        {"日本語", "日本語"},
        {"bad \xff\xfe byte", "bad ?? byte"},
        {"cut \xe6\x97", "cut ??"},
        {"overlong \xc0\xaf", "overlong ??"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeLabelValue(c.text), c.escaped) << c.text;
}

TEST(Metrics, EscapesJsonStrings) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", R"("plain")"},           {R"(a "q" \ b)", R"("a \"q\" \\ b")"},
        {"l1\nl2\r\t", R"("l1\nl2\r\t")"}, {std::string("nul\0x\x1f", 6), R"("nul\u0000x\u001f")"},
        {"日本語", "\"日本語\""},          {"bad \xff", R"("bad ?")"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendJsonString(out, c.text);
        EXPECT_EQ(out, c.json) << c.text;
    }
}

// A default JsonValue is written as null, int64 values are written bare, and an empty string stays
// "" rather than null. The CP932 text comes out as UTF-8; with no rows the result is "[]\n".
TEST(Metrics, WritesJsonRowsWithNumbersAndNulls) {
    const std::string json =
        FormatJsonRows({"A", "B", "C"}, {{std::string("x"), int64_t{5}, JsonValue()},
                                         {Utf8ToCp932("受付"), int64_t{-1}, std::string()}});
    EXPECT_EQ(json, "[\n  {\"A\": \"x\", \"B\": 5, \"C\": null},\n"
                    "  {\"A\": \"受付\", \"B\": -1, \"C\": \"\"}\n]\n");
    EXPECT_EQ(FormatJsonRows({"A"}, {}), "[]\n");
}

// Sets only the address and the up flag, so every other field keeps its default and counts as not
// read.
MetricsPrinter Printer(const std::string& address, bool up) {
    MetricsPrinter p;
    p.Address = address;
    p.Up = up;
    return p;
}

// The struct is value-initialised, and the copy stops one byte short, so Description always ends
// in a zero byte.
PrinterSupply Supply(const char* description, int32_t capacity, int32_t level) {
    PrinterSupply supply{};
    std::strncpy(supply.Description, description, sizeof supply.Description - 1);
    supply.MaxCapacity = capacity;
    supply.Level = level;
    return supply;
}

// The toner is 50/200, giving 0.25. The drum's level of -3 is a word, and the waste's capacity of
// -2 is unknown, so neither gets a ratio. The full supply's 150/100 is clamped to 1. Supply labels
// count from 1.
TEST(Metrics, WritesOnlyWhatWasRead) {
    MetricsCollection collection;
    MetricsPrinter answered = Printer("10.0.0.1", true);
    answered.Name = "prn";
    answered.Model = "KP-1";
    answered.Pages = 1234;
    answered.ColorPages = 34;
    answered.Supplies = {Supply("toner", 200, 50), Supply("drum", 100, -3), Supply("waste", -2, 7),
                         Supply("full", 100, 150)};
    answered.Supplies[0].Class = kSupplyClassConsumed;
    answered.Supplies[0].Type = 3;
    std::strcpy(answered.Supplies[0].Colorant, "cyan");
    answered.Supplies[3].Class = kSupplyClassReceptacle;
    // Only supply 1 has days left, so only one days-left series is expected.
    answered.DaysLeft = {12, std::nullopt, std::nullopt, std::nullopt};
    answered.Conditions = 0x4000 | 0x0004; // noPaper, inputTrayEmpty
    MetricsPrinter silent = Printer("10.0.0.2", false);
    silent.Model = "No Response";
    MetricsPrinter noConditions = Printer("10.0.0.3", true); // gave no error state
    collection.Printers = {answered, silent, noConditions};

    const std::string text = FormatMetrics(collection);
    EXPECT_NE(text.find("# TYPE qivor_printer_up gauge\n"
                        "qivor_printer_up{address=\"10.0.0.1\"} 1\n"
                        "qivor_printer_up{address=\"10.0.0.2\"} 0\n"),
              std::string::npos)
        << text;
    // Texts not read leave their labels out; the model word of a silent printer
    // is not a model.
    EXPECT_NE(text.find("qivor_printer_info{address=\"10.0.0.1\",name=\"prn\",model=\"KP-1\"} 1\n"
                        "qivor_printer_info{address=\"10.0.0.2\"} 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("# HELP qivor_printer_pages_total "), std::string::npos);
    EXPECT_NE(text.find("# TYPE qivor_printer_pages_total counter\n"
                        "qivor_printer_pages_total{address=\"10.0.0.1\"} 1234\n# "),
              std::string::npos)
        << text;
    // Only the colour counters the printer gave.
    EXPECT_NE(text.find("# TYPE qivor_printer_pages_color_total counter\n"
                        "qivor_printer_pages_color_total{address=\"10.0.0.1\"} 34\n# "),
              std::string::npos)
        << text;
    // MonoPages is never set, so no mono family or series may appear.
    EXPECT_EQ(text.find("mono"), std::string::npos) << text;
    // A level in words, or without a known capacity, has no ratio; more than the
    // capacity is full. Class, type and colorant only where they were read.
    EXPECT_NE(text.find("qivor_printer_supply_level_ratio{address=\"10.0.0.1\",supply=\"1\","
                        "description=\"toner\",class=\"consumed\",type=\"toner\","
                        "colorant=\"cyan\"} 0.25\n"
                        "qivor_printer_supply_level_ratio{address=\"10.0.0.1\",supply=\"4\","
                        "description=\"full\",class=\"receptacle\"} 1\n# "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("qivor_printer_supply_days_left{address=\"10.0.0.1\",supply=\"1\"} 12\n"
                        "# "),
              std::string::npos)
        << text;
    // All fifteen conditions of the printer that gave its error state, in bit
    // order, and none for the others.
    std::string conditions;
    // The expected 1s at indexes 1 and 13 stand for mask bits 0x0004 and 0x4000, so each loop
    // index is one below its bit in the mask.
    for (int bit = 0; bit < kConditionCount; ++bit) {
        conditions += "qivor_printer_condition{address=\"10.0.0.1\",condition=\"" +
                      std::string(ConditionName(bit)) + "\"} " +
                      (bit == 1 || bit == 13 ? "1" : "0") + "\n";
    }
    EXPECT_NE(text.find("# TYPE qivor_printer_condition gauge\n" + conditions + "# "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("condition=\"noPaper\"} 1\n"), std::string::npos);
    EXPECT_NE(text.find("condition=\"overduePreventMaint\"} 0\n"), std::string::npos);
    EXPECT_EQ(text.find("address=\"10.0.0.3\",condition"), std::string::npos) << text;
    // Nothing known about the collection itself: no family for it at all.
    EXPECT_EQ(text.find("qivor_collection"), std::string::npos) << text;
    // The OpenMetrics text format ends with "# EOF".
    EXPECT_EQ(text.substr(text.size() - 6), "# EOF\n");
}

// An SNMPv3 agent that refused the user stands where the model goes: the run
// counts the printer silent, and so do the metrics, with no model.
TEST(Metrics, AnSnmpv3RefusalIsNoAnswer) {
    PrinterRecord record{};
    CopyText(record.IPAddress, "10.0.0.9");
    CopyText(record.Model, "SNMPv3 Unknown User");
    const MetricsPrinter fromRecord = MetricsPrinterFromRecord(record);
    EXPECT_FALSE(fromRecord.Up);
    HistoryReading reading;
    reading.Address = "10.0.0.9";
    reading.Model = "SNMPv3 Wrong Digest (passphrase or protocol)";
    HistoryReading unsupported = reading;
    unsupported.Model = "Not Support";
    HistoryReading answered = reading;
    answered.Model = "KP-1";
    EXPECT_FALSE(MetricsPrinterFromReading(reading).Up);
    // Both SNMPv3 refusal texts count as silent, "Not Support" as unsupported, and a real model as
    // answered.
    const MetricsResults results = ResultsFromReadings({reading, unsupported, answered});
    EXPECT_EQ(results.Silent, 1);
    EXPECT_EQ(results.Unsupported, 1);
    EXPECT_EQ(results.Answered, 1);
    MetricsCollection collection;
    collection.Printers = {fromRecord};
    const std::string text = FormatMetrics(collection);
    EXPECT_NE(text.find("qivor_printer_up{address=\"10.0.0.9\"} 0\n"), std::string::npos);
    EXPECT_NE(text.find("qivor_printer_info{address=\"10.0.0.9\"} 1\n"), std::string::npos) << text;
}

// An address the list names twice is one printer to the series: the one that
// answered, else the first.
TEST(Metrics, KeepsOnePrinterPerAddress) {
    std::vector<MetricsPrinter> printers = {Printer("10.0.0.1", false), Printer("10.0.0.1", true),
                                            Printer("10.0.0.1", true),  Printer("10.0.0.2", false),
                                            Printer("10.0.0.2", false), Printer("10.0.0.3", true)};
    printers[1].Name = "answered first";
    printers[3].Name = "listed first";
    KeepOnePerAddress(printers);
    ASSERT_EQ(printers.size(), 3u);
    EXPECT_EQ(printers[0].Name, "answered first");
    EXPECT_EQ(printers[1].Name, "listed first");
    EXPECT_EQ(printers[2].Address, "10.0.0.3");
}

// The four MetricsResults values map in order to answered, silent, refused and unsupported. With
// no printers, only the collection families and # EOF are written.
TEST(Metrics, WritesTheCollection) {
    MetricsCollection collection;
    collection.TimestampSeconds = 1797386152;
    collection.DurationSeconds = 2.5;
    collection.Results = MetricsResults{5, 1, 2, 3};
    EXPECT_EQ(FormatMetrics(collection),
              "# HELP qivor_collection_timestamp_seconds When the collection ran.\n"
              "# TYPE qivor_collection_timestamp_seconds gauge\n"
              "qivor_collection_timestamp_seconds 1797386152\n"
              "# HELP qivor_collection_duration_seconds How long its queries took.\n"
              "# TYPE qivor_collection_duration_seconds gauge\n"
              "qivor_collection_duration_seconds 2.5\n"
              "# HELP qivor_collection_printers Printers by how their query ended.\n"
              "# TYPE qivor_collection_printers gauge\n"
              "qivor_collection_printers{result=\"answered\"} 5\n"
              "qivor_collection_printers{result=\"silent\"} 1\n"
              "qivor_collection_printers{result=\"refused\"} 2\n"
              "qivor_collection_printers{result=\"unsupported\"} 3\n"
              "# EOF\n");
}

TEST(Metrics, UnixSecondsFollowTheOffset) {
    LocalTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 16;
    t.hour = 9;
    t.utcOffsetMinutes = 540;
    // 09:00 at +540 minutes (UTC+9) is 9 hours earlier in UTC, which is midnight.
    EXPECT_EQ(UnixSeconds(t), 1797379200); // 2026-12-16 00:00 UTC
    t = LocalTime();
    EXPECT_EQ(UnixSeconds(t), 0);
    t.year = 2024;
    t.month = 2;
    t.day = 29;
    EXPECT_EQ(UnixSeconds(t), 1709164800);
    // Only a full "YYYY-MM-DD HH:MM:SS" with nothing after it parses.
    EXPECT_FALSE(HistoryTimeSeconds("2026-12-16"));
    EXPECT_FALSE(HistoryTimeSeconds("2026-12-16 09:00:00x"));
    EXPECT_TRUE(HistoryTimeSeconds("2026-12-16 09:00:00"));
}

// promtool reads what the writer makes of texts full of what the format escapes.
TEST(Metrics, PromtoolAcceptsEscapedTexts) {
    MetricsCollection collection;
    collection.TimestampSeconds = 1797386152;
    MetricsPrinter p = Printer("10.0.0.1", true);
    p.Name = "a\"b\\c\nd";
    p.Model = Utf8ToCp932("複合機 \"Ｘ\"\n\\");
    p.Location = "\\";
    p.Comment = Utf8ToCp932("総務部\r\n\"");
    p.Pages = 5;
    p.Supplies = {Supply("\"\\\n", 10, 5)};
    p.Supplies[0].Class = kSupplyClassConsumed;
    p.Supplies[0].Type = 99; // a type without a name
    std::strcpy(p.Supplies[0].Colorant, "\"\\");
    p.DaysLeft = {3};
    p.Conditions = 0xffff;
    collection.Printers = {p, Printer("10.0.0.2", false)};
    const std::string text = FormatMetrics(collection);

    testing::TempDir dir;
    const std::string path = dir.File("qivor.prom");
    testing::WriteFile(path, text);
    // Stderr is merged into the pipe so that lint findings are read into said.
    const std::string command = "/usr/bin/promtool check metrics < " + path + " 2>&1";
    std::FILE* promtool = popen(command.c_str(), "r");
    ASSERT_NE(promtool, nullptr);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, promtool) != nullptr)
        said += buffer;
    // pclose returns a wait status, which WEXITSTATUS decodes below.
    const int status = pclose(promtool);
    // A parse error is status 1. The one lint finding allowed is the unit of the
    // days left, which carry "days" in their name on purpose (status 3).
    if (status != 0) {
        EXPECT_EQ(WEXITSTATUS(status), 3) << said << text;
        EXPECT_EQ(said, "qivor_printer_supply_days_left use base unit \"seconds\" instead of "
                        "\"days\"\n")
            << text;
    }
}

} // namespace
} // namespace qivor
