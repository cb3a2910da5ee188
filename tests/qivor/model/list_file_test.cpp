/*
 * Checks how the printer list CSV file is read and written, and how auto-save file names are
 * built. Each ListFileTest has its own temporary folder, a fake user interface that records every
 * message, and a fresh PrinterList. Load writes the given text to in.csv, empties the table and
 * the messages, then calls ReadListFile. Records collects the comment, address and community of
 * each live record so that the result can be compared as a whole. The tests cover exact output
 * bytes, round trips, the reader's tolerance rules, encoding detection, the record limit, open and
 * write errors, and reading from a FIFO or an endless device.
 */
#include "qivor/model/list_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qivor/model/fixed_text.h"
#include "qivor/model/text_encoding.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using testing::FakeUserInterface;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The header line with its CRLF. A written empty list is exactly this text, and the reader skips
// it where it appears.
const std::string kHeader = std::string(kListFileHeader) + "\r\n";
// Exact message texts that the tests compare against: kNotListFile is the critical faulty-file
// message and kLimit is the warning shown when a file has more records than the table holds.
const std::string kNotListFile = "プリンタ情報CSVファイルではありません";
const std::string kLimit = "件数が上限を超えています。範囲内で処理します。";

// The three columns the reader keeps from each line. The defaulted == lets whole vectors of
// records be compared in one EXPECT_EQ.
struct Settings3 {
    std::string comment, address, community;
    bool operator==(const Settings3&) const = default;
};

// Lets gtest print the three texts of a mismatched record in a failure message.
std::ostream& operator<<(std::ostream& out, const Settings3& s) {
    return out << "{" << s.comment << " | " << s.address << " | " << s.community << "}";
}

class ListFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        list = std::make_unique<PrinterList>();
        ResetList(*list);
    }

    // The table and the messages are cleared first, so nothing from an earlier case mixes in and
    // each case counts only its own messages. PrinterCount is not reset here, which lets
    // ReaderRules see whether a read leaves it alone.
    bool Load(const std::string& content) {
        WriteFile(dir.File("in.csv"), content);
        ClearTable(*list);
        ui.messages.clear();
        return ReadListFile(*list, ui, dir.File("in.csv").c_str());
    }

    // ForEachLiveRecord skips slots whose ID is 0 and stops at the end mark, so only records the
    // list counts as live appear here.
    std::vector<Settings3> Records() {
        std::vector<Settings3> records;
        ForEachLiveRecord(*list, [&records](int, const PrinterRecord& r) {
            records.push_back({std::string(FieldText(r.Comment)),
                               std::string(FieldText(r.IPAddress)),
                               std::string(FieldText(r.Community))});
        });
        return records;
    }

    // The ID is EndIndex + 1, so the first record in an empty list gets ID 1. The returned
    // reference points into PrinterTable, so a test can fill more fields or set ID to 0 to make
    // the slot dead. The table needs free room for AppendRecord to give a slot.
    PrinterRecord& Add(const char* comment, const char* address, const char* community) {
        PrinterRecord r{};
        r.ID = EndIndex(*list) + 1;
        CopyText(r.Comment, comment);
        CopyText(r.IPAddress, address);
        CopyText(r.Community, community);
        int index = AppendRecord(*list, r);
        return list->PrinterTable[index];
    }

    TempDir dir;
    FakeUserInterface ui;
    std::unique_ptr<PrinterList> list;
};

// Both writing and reading clear ListModified. The flag is set again before the read to show that
// reading clears it too.
TEST_F(ListFileTest, EmptyListWritesTheHeaderAloneAndReadsBackEmpty) {
    list->ListModified = true;
    std::string path = dir.File("empty.csv");
    ASSERT_TRUE(WriteListFile(*list, ui, path.c_str()));
    EXPECT_EQ(ReadFile(path), kHeader);
    EXPECT_FALSE(list->ListModified);

    list->ListModified = true;
    EXPECT_TRUE(ReadListFile(*list, ui, path.c_str()));
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(list->PrinterCount, 0);
    EXPECT_FALSE(list->ListModified);
    EXPECT_TRUE(ui.messages.empty());
}

// The expected line shows the quoting of each column: text columns are always quoted, the address
// and Count are written bare, and the community is quoted only when it holds a comma. The slot
// with ID 0 produces no line, and a quote inside a text is doubled.
TEST_F(ListFileTest, WritesEveryColumnWithItsQuotingAndSkipsDeadSlots) {
    PrinterRecord& r = Add("3F office", "192.168.1.10", "public");
    CopyText(r.Model, "VOS 1000");
    CopyText(r.Count, "12345");
    CopyText(r.SysName, "prn1");
    CopyText(r.SysLocation, "3F");
    CopyText(r.SysContact, "admin");
    CopyText(r.SysDescr, "desc");
    // Making the slot dead after appending leaves it between two live records, so the writer has
    // to skip it in mid-table.
    Add("dead", "10.0.0.9", "x").ID = 0;
    Add("\"already quoted", "10.0.0.2", "com,munity");
    std::string path = dir.File("out.csv");
    ASSERT_TRUE(WriteListFile(*list, ui, path.c_str()));
    EXPECT_EQ(ReadFile(path),
              kHeader +
                  "\"3F office\",192.168.1.10,public,\"VOS "
                  "1000\",12345,\"prn1\",\"3F\",\"admin\",\"desc\"\r\n" +
                  "\"\"\"already quoted\",10.0.0.2,\"com,munity\",\"\",,\"\",\"\",\"\",\"\"\r\n");
}

TEST_F(ListFileTest, EverySettingReadsBackAsItWasWritten) {
    const Settings3 settings[] = {
        {"a,b", "10.0.0.1", "public"},
        {"line1\r\nline2\nline3\rline4", "10.0.0.2", "public"},
        {"say \"\"hi\"\"", "10.0.0.3", "com,mu\"nity"},
        {"\"starts with a quote", "10.0.0.4", "\"\""},
        {"ends with \",", "", ",\r\n"},
        {"\"", "10.0.0.6", "\""},
        {"\xE3\x81\x82 \x83\x76\x83\x8A\x83\x93\x83\x5E", "10.0.0.7",
         "\x8C\xF6\x8A\x4A"}, // CP932 bytes, with a 0x5C trail byte
    };
    // Every record gets the same network texts that try to close a field and begin a new record.
    // PrinterCount of 7 afterwards shows that none of them split a line.
    for (const Settings3& s : settings) {
        PrinterRecord& r = Add(s.comment.c_str(), s.address.c_str(), s.community.c_str());
        // Texts from the network, made to end a field early and start a record.
        CopyText(r.SysName, "x\",\"10.9.9.9\",\"evil");
        CopyText(r.Count, "1,2\"");
        CopyText(r.SysDescr, "\"\r\nComment,IP Address,\r\n\"");
    }
    std::string path = dir.File("round.csv");
    ASSERT_TRUE(WriteListFile(*list, ui, path.c_str()));
    // The table is emptied before reading, so the comparison sees only what the file gave back.
    ClearTable(*list);
    ASSERT_TRUE(ReadListFile(*list, ui, path.c_str()));
    EXPECT_EQ(Records(), std::vector<Settings3>(std::begin(settings), std::end(settings)));
    EXPECT_EQ(list->PrinterCount, 7);
    EXPECT_TRUE(ui.messages.empty());
}

// A Count holding a quote is quoted and its quote doubled, and a lone quote in SysName becomes
// four quote characters.
TEST_F(ListFileTest, FieldsAreWrittenAsCommonCsvReadersExpect) {
    PrinterRecord& r = Add("say \"hi\"", "10.0.0.1", "a,b");
    CopyText(r.Count, "12\"3");
    CopyText(r.SysName, "\"");
    std::string path = dir.File("csv.csv");
    ASSERT_TRUE(WriteListFile(*list, ui, path.c_str()));
    EXPECT_EQ(ReadFile(path), kHeader + "\"say \"\"hi\"\"\",10.0.0.1,\"a,b\",\"\",\"12\"\"3\","
                                        "\"\"\"\",\"\",\"\",\"\"\r\n");
}

// result is what ReadListFile returns and records is what stays in the table. faultyMessage means
// exactly one critical kNotListFile message is expected.
struct ReadCase {
    const char* name;
    std::string content;
    bool result;
    std::vector<Settings3> records;
    bool faultyMessage;
};

TEST_F(ListFileTest, ReaderRules) {
    const ReadCase cases[] = {
        {"no header: data from line 1",
         "\"c\",10.0.0.1,pub\r\n",
         true,
         {{"c", "10.0.0.1", "pub"}},
         false},
        {"LF line ends",
         kHeader + "a,10.0.0.1,p\nb,10.0.0.2,q\n",
         true,
         {{"a", "10.0.0.1", "p"}, {"b", "10.0.0.2", "q"}},
         false},
        {"last line without line end", "a,10.0.0.1,p", true, {{"a", "10.0.0.1", "p"}}, false},
        {"second header is data and fails the address check",
         kHeader + kHeader,
         false,
         {{"Comment", "IP Address", ""}},
         true},
        {"header after data is skipped",
         "a,10.0.0.1,p\r\n" + kHeader + "b,10.0.0.2,q\r\n",
         true,
         {{"a", "10.0.0.1", "p"}, {"b", "10.0.0.2", "q"}},
         false},
        {"header alone at the end",
         "a,10.0.0.1,p\r\n" + kHeader,
         true,
         {{"a", "10.0.0.1", "p"}},
         false},
        {"empty lines become empty records",
         kHeader + "\r\na,10.0.0.1,p\r\n\r\n",
         true,
         {{"", "", ""}, {"a", "10.0.0.1", "p"}, {"", "", ""}},
         false},
        {"fewer than three fields",
         "only comment\r\nc,10.0.0.1\r\n",
         true,
         {{"only comment", "", ""}, {"c", "10.0.0.1", ""}},
         false},
        {"community with comma shifts into ignored fields",
         "\"c\",10.0.0.1,com,munity,x\r\n",
         true,
         {{"c", "10.0.0.1", "com"}},
         false},
        {"leading zeros are normalised",
         "c,192.168.001.010,p\r\n",
         true,
         {{"c", "192.168.1.10", "p"}},
         false},
        {"quote runs become one quote",
         "\"a\"\"b\"\"\"\"c\"\"\"d\",10.0.0.1,p\r\n",
         true,
         {{"a\"b\"c\"d", "10.0.0.1", "p"}},
         false},
        {"quoted field keeps its line ends",
         "\"one\r\ntwo\nthree\",10.0.0.1,p\r\n",
         true,
         {{"one\r\ntwo\nthree", "10.0.0.1", "p"}},
         false},
        {"doubled quotes are one quote each",
         "\"a\"\"\"\"b\"\"\",10.0.0.1,p\r\n",
         true,
         {{"a\"\"b\"", "10.0.0.1", "p"}},
         false},
        {"older file: comment ending with a quote",
         "\"size 12\"\"\",10.0.0.1,p,\"m\",1,\"n\",\"l\",\"c\",\"d\"\r\n"
         "\"size 12\"\",10.0.0.2,q,\"m\",1,\"n\",\"l\",\"c\",\"d\"\r\n",
         true,
         {{"size 12\"", "10.0.0.1", "p"}, {"size 12\"", "10.0.0.2", "q"}},
         false},
        {"older file: quotes inside a comment not doubled",
         "\"say \"hi\" now\",10.0.0.1,p,\"m\",1,\"n\",\"l\",\"c\",\"d\"\r\n",
         true,
         {{"say \"hi\" now", "10.0.0.1", "p"}},
         false},
        {"older file: line end inside a quote not doubled is dropped",
         "\"a \"b\r\nc\",10.0.0.1,p\r\n",
         true,
         {{"a \"bc", "10.0.0.1", "p"}},
         false},
        {"ignored quoted field spans lines",
         "c,10.0.0.1,p,\"model\r\nstill\",5,\"n\"\r\nd,10.0.0.2,q\r\n",
         true,
         {{"c", "10.0.0.1", "p"}, {"d", "10.0.0.2", "q"}},
         false},
        {"comment opening a quote swallows the fields up to a closing piece",
         "\"abc,10.0.0.1,p,\"model\",5\r\nd,10.0.0.2,q\r\n",
         false,
         {{"abc,10.0.0.1,p,\"model", "5", ""}},
         true},
        {"unterminated quote at the end drops that record",
         "a,10.0.0.1,p\r\n\"open,10.0.0.2,q\r\n",
         true,
         {{"a", "10.0.0.1", "p"}},
         false},
        {"a lone quote is an open field", "\"\r\n", true, {}, false},
        {"two quotes make an empty field",
         "\"\",10.0.0.1,p\r\n",
         true,
         {{"", "10.0.0.1", "p"}},
         false},
        {"CR without LF stays inside the line",
         "a,10.0.0.1,p\rb,10.0.0.2,q\r\n",
         true,
         {{"a", "10.0.0.1", "p\rb"}},
         false},
        {"invalid address is faulty, earlier records stay",
         "a,10.0.0.1,p\r\nb,10.0.0.255,q\r\nc,10.0.0.3,r\r\n",
         false,
         {{"a", "10.0.0.1", "p"}, {"b", "10.0.0.255", ""}},
         true},
        {"address of 20 bytes is faulty",
         "a,10.0000.000.00000001,p\r\n",
         false,
         {{"a", "", ""}},
         true},
        {"comment of 1023 bytes fits",
         std::string(1023, 'x') + ",10.0.0.1,p\r\n",
         true,
         {{std::string(1023, 'x'), "10.0.0.1", "p"}},
         false},
        {"comment of 1024 bytes is faulty",
         std::string(1024, 'x') + ",10.0.0.1,p\r\n",
         false,
         {{"", "", ""}},
         true},
        {"community of 255 bytes fits",
         "c,10.0.0.1," + std::string(255, 'y') + "\r\n",
         true,
         {{"c", "10.0.0.1", std::string(255, 'y')}},
         false},
        {"community of 256 bytes is faulty",
         "c,10.0.0.1," + std::string(256, 'y') + "\r\n",
         false,
         {{"c", "10.0.0.1", ""}},
         true},
        {"NUL bytes cut a field",
         std::string("a\0b,10.0.0.1,p\r\n", 16),
         true,
         {{"a", "10.0.0.1", "p"}},
         false},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 77 matches no case's record count. A faulty read must leave it at 77, and a good read
        // must set it to the number of records it read.
        list->PrinterCount = 77;
        EXPECT_EQ(Load(c.content), c.result);
        EXPECT_EQ(Records(), c.records);
        if (c.faultyMessage) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, kNotListFile);
            EXPECT_EQ(ui.messages[0].icon, MessageIcon::Critical);
            EXPECT_EQ(list->PrinterCount, 77); // left as it was
        } else {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(list->PrinterCount, static_cast<int>(c.records.size()));
        }
    }
}

TEST_F(ListFileTest, EmptyAddressFieldIsNoFault) {
    // A record with an empty address (from an empty line) is written as ",," and
    // must read back, or the list could not be opened again after saving it.
    ASSERT_TRUE(Load("\r\nb,10.0.0.2,q\r\n"));
    // The list is written again from the table that Load filled, with its empty first record, and
    // must read back unchanged.
    std::string path = dir.File("again.csv");
    ASSERT_TRUE(WriteListFile(*list, ui, path.c_str()));
    ClearTable(*list);
    EXPECT_TRUE(ReadListFile(*list, ui, path.c_str()));
    EXPECT_EQ(Records(), (std::vector<Settings3>{{"", "", ""}, {"b", "10.0.0.2", "q"}}));
}

std::string Lines(int count) {
    std::string text = kHeader;
    for (int i = 0; i < count; ++i)
        text += "c" + std::to_string(i + 1) + ",10.0.0.1,p\r\n";
    return text;
}

// A list saved as UTF-8 by a Linux editor is read as UTF-8 and kept as CP932; a
// Shift-JIS list and a plain ASCII one are read as they always were.
TEST_F(ListFileTest, ListsSavedAsUtf8) {
    // Every case must store this converted form, whichever encoding the file used.
    const std::string cp932Comment = Utf8ToCp932("本社 2階～");
    const struct {
        const char* name;
        std::string content;
        ListFileEncoding encoding;
    } cases[] = {
        {"UTF-8", "\"本社 2階～\",192.168.1.5,public\r\n", ListFileEncoding::Utf8},
        {"UTF-8, byte-order mark and header, LF",
         "\xEF\xBB\xBF" + std::string(kListFileHeader) + "\n\"本社 2階～\",192.168.1.5,public\n",
         ListFileEncoding::Utf8},
        {"Shift-JIS", "\"" + cp932Comment + "\",192.168.1.5,public\r\n", ListFileEncoding::Cp932},
    };
    for (const auto& c : cases) {
        // Starting from Cp932 shows that the reader sets Utf8 itself when it sees UTF-8.
        ListFileEncoding encoding = ListFileEncoding::Cp932;
        WriteFile(dir.File("in.csv"), c.content);
        ClearTable(*list);
        ui.messages.clear();
        EXPECT_TRUE(ReadListFile(*list, ui, dir.File("in.csv").c_str(), &encoding)) << c.name;
        EXPECT_EQ(encoding, c.encoding) << c.name;
        EXPECT_EQ(Records(), (std::vector<Settings3>{{cp932Comment, "192.168.1.5", "public"}}))
            << c.name;
        EXPECT_TRUE(ui.messages.empty()) << c.name;
    }
    // Starting from Utf8 shows that an ASCII-only file sets the out-parameter back to Cp932 rather
    // than leaving it untouched.
    ListFileEncoding encoding = ListFileEncoding::Utf8;
    WriteFile(dir.File("in.csv"), "\"a\",192.168.1.5,public\r\n");
    EXPECT_TRUE(ReadListFile(*list, ui, dir.File("in.csv").c_str(), &encoding));
    EXPECT_EQ(encoding, ListFileEncoding::Cp932);

    // Saving writes Shift-JIS as always.
    ASSERT_TRUE(Load("\"本社 2階～\",192.168.1.5,public\r\n"));
    ASSERT_TRUE(WriteListFile(*list, ui, dir.File("out.csv").c_str()));
    EXPECT_NE(ReadFile(dir.File("out.csv")).find("\"" + cp932Comment + "\",192.168.1.5,public"),
              std::string::npos);
}

// A character Shift-JIS lacks makes its line faulty; the message names the line
// (counted in the file, header included) and the records before it stay.
TEST_F(ListFileTest, Utf8CharacterWithoutCp932FormIsAFaultyLine) {
    EXPECT_FALSE(Load(kHeader + "\"東京\",192.168.1.5,public\r\n"
                                "\"Café\",192.168.1.6,public\r\n"
                                "\"大阪\",192.168.1.7,public\r\n"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "3行目に、シフトJISで表せない文字があります (UTF-8のリストファイル)");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Critical);
    std::vector<Settings3> records = Records();
    // How much of the faulty line stays is not fixed here. The test checks only that the first
    // record is right and that nothing after the faulty line was read.
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0], (Settings3{Utf8ToCp932("東京"), "192.168.1.5", "public"}));
    for (const Settings3& r : records)
        EXPECT_NE(r.address, "192.168.1.7");
}

// A Shift-JIS list with lines appended in a UTF-8 terminal: those lines are
// converted and named, never read as Shift-JIS garble; the Shift-JIS lines and
// half-width katakana (whose bytes can look like UTF-8) stay as they are.
TEST_F(ListFileTest, Utf8LinesInACp932List) {
    const std::string tokyo = Utf8ToCp932("東京");
    // The half-width katakana bytes begin like a UTF-8 sequence but must not be taken as UTF-8.
    const std::string kana = Utf8ToCp932("ﾃｽﾄ"); // C3 BD C4: starts like UTF-8
    EXPECT_TRUE(Load(kHeader + "\"" + tokyo + "\",192.168.1.5,public\r\n" +
                     "\"総務部\",192.168.1.6,public\r\n" // valid Shift-JIS bytes as well
                     "\"" +
                     kana + "\",192.168.1.7,public\r\n" + "\"本社 2階～\",192.168.1.8,public\r\n"));
    EXPECT_EQ(Records(),
              (std::vector<Settings3>{{tokyo, "192.168.1.5", "public"},
                                      {Utf8ToCp932("総務部"), "192.168.1.6", "public"},
                                      {kana, "192.168.1.7", "public"},
                                      {Utf8ToCp932("本社 2階～"), "192.168.1.8", "public"}}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "3, 5行目は UTF-8 で書かれていたため、シフトJISに変換して読み込みました。");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);

    // A UTF-8 line with a character Shift-JIS lacks is a faulty line, named.
    ClearTable(*list);
    ui.messages.clear();
    EXPECT_FALSE(Load(kHeader + "\"" + tokyo + "\",192.168.1.5,public\r\n" +
                      "\"Café ☃\",192.168.1.6,public\r\n"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "3行目に、シフトJISで表せない文字があります (UTF-8の行)");
}

TEST_F(ListFileTest, RecordLimit) {
    // 1023 records fill slots 0 to 1022, and the end mark takes slot 1023, so no warning is shown.
    ASSERT_TRUE(Load(Lines(1023)));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(list->PrinterCount, 1023);
    EXPECT_EQ(list->PrinterTable[1022].ID, 1023);
    EXPECT_EQ(list->PrinterTable[1023].ID, kEndMarkId);

    // With 1024 or 1500 records the load still succeeds. One warning is shown, and exactly the
    // first 1023 records are kept, c1 to c1023.
    for (int count : {1024, 1500}) {
        ASSERT_TRUE(Load(Lines(count)));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, kLimit);
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(ui.messages[0].caption, "QIVOR");
        EXPECT_EQ(list->PrinterCount, 1023);
        EXPECT_EQ(CountLiveRecords(*list), 1023);
        EXPECT_EQ(EndIndex(*list), 1023);
        EXPECT_STREQ(list->PrinterTable[1022].Comment, "c1023");
    }
}

TEST_F(ListFileTest, FaultyLineInTheLastSlotEndsTheTableThere) {
    // The 1023 good lines fill every slot that can hold a record. The faulty "1.2.3" line has no
    // slot to use, so the end mark stays at 1023 and only one message appears.
    EXPECT_FALSE(Load(Lines(1023) + "bad,1.2.3,p\r\n"));
    EXPECT_EQ(EndIndex(*list), 1023);
    EXPECT_EQ(ui.messages.size(), 1u);
}

// When the file cannot be opened, the table is emptied: PrinterCount becomes 0 even though it was
// 5. Faulty content, by contrast, leaves the count as it was. The message carries the errno value.
TEST_F(ListFileTest, OpenErrorsShowTheErrorNumber) {
    struct Case {
        std::string path;
        int error;
    } cases[] = {{dir.File("missing.csv"), ENOENT}, {dir.path(), EISDIR}};
    for (const Case& c : cases) {
        ui.messages.clear();
        list->PrinterCount = 5;
        EXPECT_FALSE(ReadListFile(*list, ui, c.path.c_str()));
        EXPECT_EQ(list->PrinterCount, 0);
        EXPECT_EQ(EndIndex(*list), 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text,
                  "ファイルオープンエラー\nError Code = " + std::to_string(c.error));
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Critical);
        EXPECT_EQ(ui.messages[0].caption, "QIVOR");
    }
}

class WriteFailureTest : public ListFileTest {
  protected:
    // A failed write must keep ListModified set, so the list still counts as unsaved, and must
    // show one critical message with the errno value.
    void ExpectWriteError(const std::string& path, int error) {
        list->ListModified = true;
        ui.messages.clear();
        EXPECT_FALSE(WriteListFile(*list, ui, path.c_str()));
        EXPECT_TRUE(list->ListModified);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text,
                  "ファイル書込みできません\nError Code = " + std::to_string(error));
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Critical);
    }

    // Counts the entries in a folder. It is used to check that a failed save leaves no extra file
    // next to the target.
    size_t FilesIn(const std::string& folder) {
        size_t n = 0;
        for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    }
};

TEST_F(WriteFailureTest, FolderMissingOrTargetAFolder) {
    Add("a", "10.0.0.1", "p");
    ExpectWriteError(dir.File("no/such/folder.csv"), ENOENT);
    ExpectWriteError(dir.path(), EISDIR);
    // A single 300-byte name is longer than the 255-byte name limit of common file systems.
    ExpectWriteError(std::string(300, 'n'), ENAMETOOLONG);
}

TEST_F(WriteFailureTest, FullDiskLeavesThePreviousFileAsItWas) {
    std::string path = dir.File("list.csv");
    WriteFile(path, "previous contents\r\n");
    // 50 comments of 1000 bytes make the output far larger than the 4096-byte size limit set
    // below, so the write fails part-way.
    for (int i = 0; i < 50; ++i)
        Add(std::string(1000, 'c').c_str(), "10.0.0.1", "p");

    // A file size limit makes the writes fail part-way, as a full disk would.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Ignoring SIGXFSZ makes a write past the size limit fail with EFBIG instead of ending the
    // process. The old limit and handler are restored before the file is checked.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    ExpectWriteError(path, EFBIG);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The old contents survive, and the folder still holds only list.csv, so the failed write
    // never touched the target in place.
    EXPECT_EQ(ReadFile(path), "previous contents\r\n");
    EXPECT_EQ(FilesIn(dir.path()), 1u); // no temporary file left behind
}

TEST_F(ListFileTest, ReplacingAFileKeepsItsPermissions) {
    std::string path = dir.File("list.csv");
    WriteFile(path, "old\r\n");
    // Owner read and write only. Replacing the file must keep exactly these bits.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    ASSERT_TRUE(WriteListFile(*list, ui, path.c_str()));
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadFile(path), kHeader);
}

TEST_F(ListFileTest, AutoSaveFileName) {
    // The name is the folder, "/QIVOR_", the date and time as fourteen digits (YYYYMMDDhhmmss) and
    // ".csv". Here 2024-03-15 08:30:00 gives 20240315083000, and the seventh field of LocalTime
    // does not appear in the name.
    const LocalTime when{2024, 3, 15, 8, 30, 0, 5};
    ASSERT_TRUE(MakeAutoSaveFileName(*list, ui, "/data/lists", when));
    EXPECT_STREQ(list->AutoSaveFile, "/data/lists/QIVOR_20240315083000.csv");
    // An empty folder still gets the separator, which gives a path from the root.
    ASSERT_TRUE(MakeAutoSaveFileName(*list, ui, "", when));
    EXPECT_STREQ(list->AutoSaveFile, "/QIVOR_20240315083000.csv");

    // 259 characters fit; one more is refused, not cut.
    std::string folder(259 - std::strlen("/QIVOR_20240315083000.csv"), 'f');
    ASSERT_TRUE(MakeAutoSaveFileName(*list, ui, folder.c_str(), when));
    EXPECT_EQ(std::strlen(list->AutoSaveFile), 259u);
    EXPECT_TRUE(ui.messages.empty());
    folder += 'f';
    EXPECT_FALSE(MakeAutoSaveFileName(*list, ui, folder.c_str(), when));
    EXPECT_STREQ(list->AutoSaveFile, "");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "ファイル書込みできません\nError Code = " + std::to_string(ENAMETOOLONG));
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Critical);
}

TEST_F(ListFileTest, AutoSaveFileNameFromTheSystemClockHasFourteenDigits) {
    ASSERT_TRUE(MakeAutoSaveFileName(*list, ui, "/x", ReadSystemLocalTime()));
    std::string name = list->AutoSaveFile;
    ASSERT_EQ(name.size(), std::strlen("/x/QIVOR_20240315083000.csv"));
    EXPECT_EQ(name.substr(0, 9), "/x/QIVOR_");
    // "/x/QIVOR_" is 9 characters, so the fourteen digits fill positions 9 to 22 and ".csv" starts
    // at 23.
    EXPECT_EQ(name.find_first_not_of("0123456789", 9), 23u);
    EXPECT_EQ(name.substr(23), ".csv");
}

// Whether thread is asleep in read(2), by its system call number in /proc.
bool BlockedInRead(pid_t thread) {
    // Reads the first number in the thread's syscall file under /proc and compares it with
    // SYS_read.
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    file >> number;
    return number == SYS_read;
}

// The writer's open blocks until the reader opens the FIFO. After the first part is written, the
// writer waits until the reader thread sleeps in read(2), or until the read is over, and only then
// sends the second record. A reader that stopped at the first pause in the data would miss record
// b.
TEST_F(ListFileTest, PipeIsReadToItsEndHoweverSlowItsWriter) {
    // The reader opens the FIFO before any writer exists, then finds the second
    // record only after it has waited for data.
    std::string fifo = dir.File("slow.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<pid_t> readerThread{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY);
        std::string first = kHeader + "a,10.0.0.1,p\r\n";
        EXPECT_EQ(write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
        while (!done && !(readerThread != 0 && BlockedInRead(readerThread)))
            std::this_thread::yield();
        std::string second = "b,10.0.0.2,q\r\n";
        EXPECT_EQ(write(fd, second.data(), second.size()), static_cast<ssize_t>(second.size()));
        close(fd);
    });
    // The kernel thread id of this thread, the one that calls ReadListFile, is what BlockedInRead
    // looks up in /proc.
    readerThread = static_cast<pid_t>(syscall(SYS_gettid));
    ClearTable(*list);
    bool read = ReadListFile(*list, ui, fifo.c_str());
    done = true;
    // A reader that gave up early has left the writer waiting for one.
    int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    close(unblock);
    EXPECT_TRUE(read);
    EXPECT_EQ(Records(), (std::vector<Settings3>{{"a", "10.0.0.1", "p"}, {"b", "10.0.0.2", "q"}}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ListFileTest, LineLongerThanAnyRecordIsFaulty) {
    // Long texts in the ignored columns, then a record no writer could make.
    std::string full = "a,10.0.0.1,p,\"" + std::string(1023, 'm') + "\"," + std::string(1023, '1') +
                       ",\"" + std::string(1023, 'n') + "\"\r\n";
    EXPECT_TRUE(Load(full));
    EXPECT_FALSE(Load(full + "b,10.0.0.2,q," + std::string(20000, 'x') + "\r\n"));
    EXPECT_EQ(Records(), (std::vector<Settings3>{{"a", "10.0.0.1", "p"}, {"", "", ""}}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kNotListFile);

    // A quoted field that never closes, over many lines.
    std::string open = "c,10.0.0.3,r,\"";
    for (int i = 0; i < 2000; ++i)
        open += "0123456789\r\n";
    // Unlike a short unterminated quote at the end, which only drops that record, a quote left
    // open across 2000 lines exceeds the line limit and fails the read.
    EXPECT_FALSE(Load(open));

    // A line without end: the reader stops at the limit instead of holding it all.
    ClearTable(*list);
    ui.messages.clear();
    // /dev/zero gives NUL bytes without end and never a line end. The read can finish only because
    // the reader stops at its line limit.
    EXPECT_FALSE(ReadListFile(*list, ui, "/dev/zero"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kNotListFile);
}

TEST_F(ListFileTest, HostileInputEndsCleanly) {
    std::string garbage;
    // Pseudo-random bytes covering every byte value, made by stepping through i * 7919 modulo 256.
    for (int i = 0; i < 200000; ++i)
        garbage += static_cast<char>((i * 7919) % 256);
    std::string manyLines;
    for (int i = 0; i < 100000; ++i)
        manyLines += "\n";
    const std::string inputs[] = {
        garbage,      std::string(1 << 20, 'x') + "\r\n", "\"" + std::string(1 << 20, ',') + "\r\n",
        manyLines,    std::string(100000, '\r'),          std::string(1000, '\0'),
        "\"\"\"\"\"",
    };
    // Whatever the input, the read must end, keep the end index within kMaxPrinters, and show at
    // most one message. The return value is not checked.
    for (const std::string& input : inputs) {
        Load(input);
        EXPECT_LE(EndIndex(*list), kMaxPrinters);
        EXPECT_LE(ui.messages.size(), 1u);
    }
    // 100,000 empty lines: the first 1023 are kept and the limit is reported.
    Load(manyLines);
    EXPECT_EQ(list->PrinterCount, 1023);
}

} // namespace
} // namespace qivor
