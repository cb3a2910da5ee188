// Qt's own texts in Japanese in the window's message boxes, whatever locale the
// test runs under.
#include "ipsetup/window/qt_japanese.h"
#include "ipsetup/window/user_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// Leak detection is turned off for this test program.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace ipsetup {
namespace {

TEST(QtJapanese, TheWarningQuestionHasJapaneseButtons) {
    // English is the default locale, so Japanese button texts can only come from LoadQtJapanese.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(LoadQtJapanese(*qApp));
    QStringList buttons;
    // A zero timer fires once the message box's own event loop runs. It reads both button texts
    // and clicks Cancel, which makes AskWarning return false.
    QTimer::singleShot(0, [&buttons] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        buttons << box->button(QMessageBox::Yes)->text()
                << box->button(QMessageBox::Cancel)->text();
        box->button(QMessageBox::Cancel)->click();
    });
    MessageBoxPrompts prompts;
    EXPECT_FALSE(prompts.AskWarning(nullptr, QStringLiteral("TCP/IPアドレスを変更しますか。")));
    EXPECT_EQ(buttons, QStringList({QStringLiteral("はい(&Y)"), QStringLiteral("キャンセル")}));
}

} // namespace
} // namespace ipsetup

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The offscreen platform is set before QApplication is built, after the test flags have been
    // taken out of argv.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
