#include "qivor/ui/qt_text.h"

#include <string>

#include <gtest/gtest.h>

#include "qivor/ui/qt_user_interface.h"

namespace qivor::ui {
namespace {

TEST(QtText, Cp932ReadsWithInvalidBytesMarked) {
    struct Case {
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\x93\xFA\x96\x7B", QStringLiteral("日本")},
        {"\xB1\xB2", QStringLiteral("ｱｲ")},             // half-width katakana
        {"\x81\x60", QStringLiteral("～")},             // CP932's own mapping of the wave dash
        {"a\x82", QStringLiteral("a\uFFFD")},           // lead byte cut off at the end
        {"\x82\x22x", QStringLiteral("\uFFFD\"x")},     // bad trail byte: the ASCII after it stays
        {"\xFF\xFE!", QStringLiteral("\uFFFD\uFFFD!")}, // never a CP932 byte
        {std::string("a\0b", 3), QString::fromUtf8("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp932ToQString(c.bytes), c.shown) << c.bytes;
}

TEST(QtText, BackToCp932RefusesWhatCannotBeStoredWhole) {
    Cp932Conversion ok = QStringToCp932(QStringLiteral("日本ｱ～x"), 8);
    EXPECT_EQ(ok.fit, Cp932Fit::Fits);
    EXPECT_EQ(ok.bytes, "\x93\xFA\x96\x7B\xB1\x81\x60x");

    // The limit counts bytes after conversion: four kanji are eight bytes.
    Cp932Conversion longer = QStringToCp932(QStringLiteral("日本日本"), 7);
    EXPECT_EQ(longer.fit, Cp932Fit::TooLong);
    EXPECT_EQ(longer.size, 8u);
    EXPECT_TRUE(longer.bytes.empty());

    for (const QString& text : {QStringLiteral("ok😀"), QStringLiteral("a\uFFFDb"),
                                QStringLiteral("한국"), QString(QChar(0xD800))}) {
        Cp932Conversion refused = QStringToCp932(text, 1023);
        EXPECT_EQ(refused.fit, Cp932Fit::NotRepresentable) << text.toStdString();
        EXPECT_TRUE(refused.bytes.empty());
    }
    EXPECT_EQ(QStringToCp932(QStringLiteral("ok😀"), 10).offending, QStringLiteral("😀"));
    EXPECT_NE(
        Cp932RefusalMessage(QStringLiteral("コメント"), QStringToCp932(QStringLiteral("😀"), 10), 10)
            .indexOf(QStringLiteral("😀")),
        -1);
}

TEST(QtText, ReadThenWrittenBackGivesTheSameBytes) {
    // Every assigned two-byte code of the first lead bytes, and every single byte.
    std::string all;
    for (int lead = 0x81; lead <= 0x9F; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            if (!Cp932ToQString(code).contains(QChar::ReplacementCharacter))
                all += code;
        }
    }
    for (int byte = 0x20; byte <= 0xDF; ++byte)
        if (byte < 0x7F || byte >= 0xA1)
            all += static_cast<char>(byte);
    ASSERT_GT(all.size(), 8000u);
    QString shown = Cp932ToQString(all);
    ASSERT_FALSE(shown.contains(QChar::ReplacementCharacter));
    Cp932Conversion back = QStringToCp932(shown, all.size());
    ASSERT_EQ(back.fit, Cp932Fit::Fits);
    // CP932 has a few characters with two codes (NEC and IBM extensions): the
    // round trip must at least give text that reads the same.
    EXPECT_EQ(Cp932ToQString(back.bytes), shown);
}

TEST(QtText, FileFiltersInQtForm) {
    EXPECT_EQ(QtFileFilters({{"CSVファイル(*.csv)", {"*.csv"}}}),
              QStringList{QStringLiteral("CSVファイル(*.csv)")});
    EXPECT_EQ(QtFileFilters({{"CSV Files(.scv)", {"*.csv"}}}),
              QStringList{QStringLiteral("CSV Files(.scv) (*.csv)")});
    EXPECT_EQ(QtFileFilters({{"Lists", {"*.csv", "*.txt"}}, {"All", {"*.*"}}}),
              (QStringList{QStringLiteral("Lists (*.csv *.txt)"), QStringLiteral("All (*.*)")}));
    EXPECT_EQ(QtFileFilters({}), QStringList());
}

} // namespace
} // namespace qivor::ui
