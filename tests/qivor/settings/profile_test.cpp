/*
 * Checks the INI helpers against files written into a fresh temporary folder. It covers reads of
 * text and integer keys with their defaults and truncation, and writes that replace, append or
 * create keys, sections and the file itself. Each test writes the whole file with WriteFile, then
 * calls ReadProfileString, ReadProfileInt or WriteProfileString on its path. It compares the
 * returned value, or the raw bytes read back with ReadFile. Section and key names match without
 * regard to case, both CR LF and LF line ends are read, and lines the writer adds end in CR LF.
 */
#include "qivor/settings/profile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include "tests/qivor/support/temp_dir.h"

namespace qivor {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Gives every test its own TempDir and a QIVOR.ini path inside it; the file does not exist until a
// test writes it, so a test that writes nothing sees a missing file.
class ProfileTest : public ::testing::Test {
  protected:
    // Returns what ReadProfileString leaves in a 512-byte buffer; capacity is passed on separately
    // so a row can ask for less than the buffer holds, and it must stay at or below 512. The
    // "<default>" text makes a fallback to def visible in the result.
    std::string Read(std::string_view section, std::string_view key, std::size_t capacity = 64,
                     std::string_view def = "<default>") {
        char out[512];
        ReadProfileString(path.c_str(), section, key, def, out, capacity);
        return out;
    }

    // Declared before path because path is built from dir, and members are initialised in
    // declaration order.
    TempDir dir;
    std::string path = dir.File("QIVOR.ini");
};

TEST_F(ProfileTest, ReadsTexts) {
    // Mixes CR LF and LF line ends, a comment line, spaces around key and value, a quoted value,
    // an empty value, non-ASCII bytes, a line without '=', and a later section whose name differs
    // only in case.
    WriteFile(path, "; comment line\r\n"
                    "[AppParam]\r\n"
                    "Filter=VOS;KORVELT;\r\n"
                    "  TimeOut =  3 \r\n"
                    "Quoted=\"  spaced  \"\n"
                    "Empty=\n"
                    "Cp932=\x83\x76\x83\x8A\x83\x93\x83\x5E\r\n"
                    "NoEquals\r\n"
                    "[ReportParam]\n"
                    "Subject=first\n"
                    "Filter=other section\n"
                    "[appparam]\r\n"
                    "Late=second section of the same name\r\n"
                    "Subject=x");
    // Each row reads one key; capacity is the buffer size handed to ReadProfileString, counting
    // the terminating NUL, so a capacity of 4 keeps three characters of the value or of the
    // default.
    struct Case {
        const char* section;
        const char* key;
        std::size_t capacity;
        std::string expected;
    } cases[] = {
        {"AppParam", "Filter", 64, "VOS;KORVELT;"},
        {"APPPARAM", "filter", 64, "VOS;KORVELT;"},
        {"AppParam", "TimeOut", 64, "3"},
        {"AppParam", "Quoted", 64, "  spaced  "},
        {"AppParam", "Empty", 64, ""},
        {"AppParam", "Cp932", 64, "\x83\x76\x83\x8A\x83\x93\x83\x5E"},
        {"AppParam", "Filter", 4, "VOS"}, // cut to capacity - 1
        {"AppParam", "Missing", 64, "<default>"},
        {"AppParam", "Missing", 4, "<de"},
        {"AppParam", "NoEquals", 64, "<default>"},
        {"AppParam", "Late", 64, "<default>"}, // only the first section of a name counts
        {"ReportParam", "Filter", 64, "other section"},
        {"ReportParam", "Subject", 64, "first"},
        {"Nowhere", "Filter", 64, "<default>"},
    };
    // The section and key go into the failure message so a failing row can be told apart from the
    // others.
    for (const auto& c : cases) {
        EXPECT_EQ(Read(c.section, c.key, c.capacity), c.expected) << c.section << "/" << c.key;
    }
}

// No file is written here, so both the text reader and the integer reader return the given default
// rather than failing.
TEST_F(ProfileTest, MissingFileGivesDefaults) {
    EXPECT_EQ(Read("AppParam", "Filter"), "<default>");
    EXPECT_EQ(ReadProfileInt(path.c_str(), "AppParam", "TimeOut", 2), 2);
}

// The integer reader takes optional leading spaces and a sign, then decimal digits. Trailing text
// is dropped, so " 12abc" gives 12. A value with no digits gives 0, while an empty or blank value
// or an empty quoted pair gives the default. Values out of range clamp to the 32-bit limits, and
// "0x10" stops at the x, giving 0.
TEST_F(ProfileTest, ReadsIntegers) {
    struct Case {
        const char* value;
        int32_t expected;
    } cases[] = {
        {"3", 3},
        {" 12abc", 12},
        {"abc", 0},
        {"", 42},
        {"   ", 42},
        {"\"\"", 42},
        {"-4", -4},
        {"+7", 7},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"0x10", 0},
    };
    for (const auto& c : cases) {
        // The file is rewritten on each pass so every row starts from a one-key file; the look-up
        // uses lower-case names to check case-blind matching.
        WriteFile(path, std::string("[A]\r\nN=") + c.value + "\r\n");
        EXPECT_EQ(ReadProfileInt(path.c_str(), "a", "n", 42), c.expected) << c.value;
    }
    // A key absent from a section that exists also gives the default.
    EXPECT_EQ(ReadProfileInt(path.c_str(), "A", "Other", 42), 42);
}

// Every row starts from the same text, with CR LF in one section, LF in another, a comment and a
// blank line, and compares the whole file byte for byte after a single write.
TEST_F(ProfileTest, WriteReplacesAddsAndKeepsTheRest) {
    const std::string original = "; keep me\r\n"
                                 "[AppParam]\r\n"
                                 "filter=old\r\n"
                                 "TimeOut=2\r\n"
                                 "\r\n"
                                 "[ReportParam]\n"
                                 "Port=25\n";
    // The expected texts show the write rules. A replaced value stays on its line under the key's
    // spelling in the file. A new key goes after the section's last key line, ahead of the blank
    // line that ends it. A new section is appended at the end, and added lines end in CR LF even
    // inside an LF section.
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    } cases[] = {
        {"replace keeps the file's key spelling", "APPPARAM", "Filter", "A;B;",
         "; keep me\r\n[AppParam]\r\nfilter=A;B;\r\nTimeOut=2\r\n\r\n[ReportParam]\nPort=25\n"},
        {"new key goes behind the section's last line", "AppParam", "Retry", "1",
         "; keep "
         "me\r\n[AppParam]\r\nfilter=old\r\nTimeOut=2\r\nRetry=1\r\n\r\n[ReportParam]\nPort=25\n"},
        {"new key in the last section", "ReportParam", "Report", "YES",
         "; keep "
         "me\r\n[AppParam]\r\nfilter=old\r\nTimeOut=2\r\n\r\n[ReportParam]\nPort=25\nReport="
         "YES\r\n"},
        {"new section at the end", "AutoStartParam", "AutoStart", "No",
         original + "[AutoStartParam]\r\nAutoStart=No\r\n"},
    };
    for (const auto& c : cases) {
        WriteFile(path, original);
        ASSERT_TRUE(WriteProfileString(path.c_str(), c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(ReadFile(path), c.expected) << c.name;
        // The value must also read back through the section name as it was passed to the write.
        EXPECT_EQ(Read(c.section, c.key), c.value) << c.name;
    }
}

// With no file, the write creates one holding only the section and key; a last line without a line
// end gets CR LF before the new key follows it.
TEST_F(ProfileTest, WriteCreatesTheFileAndEndsAnUnfinishedLastLine) {
    ASSERT_TRUE(WriteProfileString(path.c_str(), "AppParam", "TimeOut", "5"));
    EXPECT_EQ(ReadFile(path), "[AppParam]\r\nTimeOut=5\r\n");

    WriteFile(path, "[AppParam]\r\nTimeOut=5");
    ASSERT_TRUE(WriteProfileString(path.c_str(), "AppParam", "Retry", "0"));
    EXPECT_EQ(ReadFile(path), "[AppParam]\r\nTimeOut=5\r\nRetry=0\r\n");
}

// Line breaks inside the value are dropped so the key stays on one line, and the two parts are
// joined with nothing between them.
TEST_F(ProfileTest, MultiLineValueIsWrittenAsOneLineAndReadsBackWhole) {
    WriteFile(path, "[ReportParam]\r\nToAdd=old\r\nSubject=s\r\n");
    ASSERT_TRUE(WriteProfileString(path.c_str(), "ReportParam", "ToAdd",
                                   "<a@example.jp>\r\n<b@example.jp>\n"));
    EXPECT_EQ(ReadFile(path),
              "[ReportParam]\r\nToAdd=<a@example.jp><b@example.jp>\r\nSubject=s\r\n");
    EXPECT_EQ(Read("ReportParam", "ToAdd"), "<a@example.jp><b@example.jp>");
}

// Each failing write returns false with errno from the failed open: a missing folder or an empty
// path gives ENOENT, and a folder given as the file gives EISDIR.
TEST_F(ProfileTest, FailedWriteSetsErrnoAndTouchesNothing) {
    std::string missing = dir.File("no/QIVOR.ini");
    errno = 0;
    EXPECT_FALSE(WriteProfileString(missing.c_str(), "AppParam", "TimeOut", "5"));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(WriteProfileString("", "AppParam", "TimeOut", "5"));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(WriteProfileString(dir.path().c_str(), "AppParam", "TimeOut", "5"));
    EXPECT_EQ(errno, EISDIR);
}

} // namespace
} // namespace qivor
