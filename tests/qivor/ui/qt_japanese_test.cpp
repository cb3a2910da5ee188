// Qt's own texts in Japanese: the buttons of the message boxes the program shows
// and the menu of a text field, whatever locale the test runs under.
#include "qivor/ui/qt_japanese.h"

#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "qivor/ui/qt_user_interface.h"

namespace qivor::ui {
namespace {

TEST(QtJapanese, StandardButtonsAndEditMenuSpeakJapaneseInAnyLocale) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(LoadQtJapanese(*qApp));

    // The save question of the window: a question box with Yes, No and Cancel.
    QStringList buttons;
    QTimer::singleShot(0, [&buttons] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QMessageBox::StandardButton b :
             {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            buttons << box->button(b)->text();
        box->button(QMessageBox::No)->click();
    });
    QtUserInterface ui;
    EXPECT_EQ(ui.ShowMessage("リスト内容が変更されました。\nファイルを保存しますか？", "QIVOR",
                             MessageIcon::Question, MessageButtons::YesNoCancel),
              MessageResult::No);
    EXPECT_EQ(buttons, QStringList({QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"),
                                    QStringLiteral("キャンセル")}));

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            items << action->text().section(QLatin1Char('\t'), 0, 0); // without the keys
    EXPECT_EQ(items.join(u' ').toStdString(),
              "元に戻す(&U) やり直す(&R) 切り取り(&T) コピー(&C) 貼り付け(&P) 削除 すべてを選択");
}

} // namespace
} // namespace qivor::ui
