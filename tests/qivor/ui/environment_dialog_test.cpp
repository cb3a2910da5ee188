// The environment settings dialog alone, offscreen, with a scripted user.
#include "qivor/ui/environment_dialog.h"

#include <cerrno>
#include <memory>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "qivor/settings/environment_settings.h"
#include "qivor/settings/profile.h"
#include "qivor/settings/settings.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/settings_file.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor::ui {
namespace {

using testing::FakeUserInterface;
using testing::ReadFile;

// Fixture for the dialog. The dialog is a member built from the base fixture's settings and the
// scripted ui, so it exists before the test body runs. Each test calls Start with the ini text
// before its first OpenAnd, so the controls are filled from that text.
class EnvironmentDialogTest : public testing::SettingsFileTest {
  protected:
    // Looks up a child widget by its object name. A missing name is reported as a non-fatal
    // failure that names the widget, and nullptr is still returned to the caller.
    template <typename T> T* Find(const char* name) {
        T* widget = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Opens the dialog and runs script once it is shown; gives the dialog's result.
    int OpenAnd(const std::function<void()>& script) {
        // A zero-delay single shot fires only once an event loop runs, here the modal loop that
        // Open starts, so the script sees the dialog already shown. The script must close the
        // dialog itself (a button click, accept or reject), or Open does not return. Because the
        // dialog is the context object, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, &dialog, script);
        return dialog.Open();
    }

    // The scripted user: it records every message and file request, and answers them from the
    // queued answers the tests fill in.
    FakeUserInterface ui;
    DOSKAVConfig dialog{*settings, ui};
};

// Collects a combo box's item texts in display order, so that a whole list can be compared with
// one EXPECT_EQ.
std::vector<QString> Items(QComboBox* list) {
    std::vector<QString> items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back(list->itemText(i));
    return items;
}

TEST_F(EnvironmentDialogTest, ControlsShowTheValuesInForce) {
    // TimeOut=12 matches none of the ten choices, so that list opens with no selection. Retry=4
    // selects index 4. Auto_Save=On, in mixed case, still selects the second item.
    Start("[AppParam]\r\nTimeOut=12\r\nRetry=4\r\nAuto_Save=On\r\nDefalutCSV=/srv/a.csv\r\n");
    OpenAnd([&] {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("環境設定"));
        QComboBox* timeout = Find<QComboBox>("timeoutList");
        ASSERT_EQ(timeout->count(), 10);
        EXPECT_EQ(timeout->itemText(0), QStringLiteral(" 1"));
        EXPECT_EQ(timeout->itemText(9), QStringLiteral("10"));
        EXPECT_EQ(timeout->currentIndex(), -1); // 12 seconds is not in the list
        EXPECT_EQ(Items(Find<QComboBox>("retryList")).size(), 6u);
        EXPECT_EQ(Find<QComboBox>("retryList")->currentIndex(), 4);
        EXPECT_EQ(Items(Find<QComboBox>("autoSaveList")),
                  (std::vector<QString>{QStringLiteral("しない"), QStringLiteral("する")}));
        EXPECT_EQ(Find<QComboBox>("autoSaveList")->currentIndex(), 1);
        EXPECT_EQ(Items(Find<QComboBox>("snmpVersionList")),
                  (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2c")}));
        EXPECT_EQ(Find<QComboBox>("snmpVersionList")->currentIndex(), 0);
        EXPECT_EQ(Find<QLineEdit>("startupFile")->text(), QStringLiteral("/srv/a.csv"));
        // The text has no DefalutSavePath key, so the save folder opens empty.
        EXPECT_EQ(Find<QLineEdit>("saveFolder")->text(), QString());
        // Typed and cancelled: gone at the next opening.
        QTest::keyClicks(Find<QLineEdit>("saveFolder"), "/tmp/typed");
        Find<QPushButton>("cancelButton")->click();
    });
    // The second opening refills every control from the settings, not from what the cancelled
    // session left behind.
    OpenAnd([&] {
        EXPECT_EQ(Find<QLineEdit>("saveFolder")->text(), QString());
        dialog.reject();
    });
    // Cancel wrote nothing, so the typed path never reached the file.
    EXPECT_EQ(ReadFile(path).find("typed"), std::string::npos);
}

TEST_F(EnvironmentDialogTest, OkWritesTheKeysAndAppliesThemAtOnce) {
    // TimeOut=0 matches no item, so the timeout list stays unselected; on OK it is written as 0.
    Start("[AppParam]\r\nTimeOut=0\r\n");
    const int result = OpenAnd([&] {
        Find<QComboBox>("retryList")->setCurrentIndex(2);
        Find<QComboBox>("autoSaveList")->setCurrentIndex(1);
        // The SNMP version is chosen from the keyboard: "1" down to "2c".
        QComboBox* version = Find<QComboBox>("snmpVersionList");
        version->setFocus();
        // A keyboard step needs the focus; Down moves from index 0 ("1") to index 1 ("2c").
        QTest::keyClick(version, Qt::Key_Down);
        EXPECT_EQ(version->currentText(), QStringLiteral("2c"));
        QLineEdit* folder = Find<QLineEdit>("saveFolder");
        // insert bypasses keystrokes. The non-ASCII path checks that the value is written as
        // UTF-8, since it is read back with fromUtf8.
        folder->insert(QStringLiteral("/srv/自動保存"));
        // Longer than the field's 259 bytes: typing stops at the limit.
        QLineEdit* file = Find<QLineEdit>("startupFile");
        // 300 characters are typed, but the field's length limit keeps only 259 of them.
        QTest::keyClicks(file, QString(300, QLatin1Char('x')));
        EXPECT_EQ(file->text().size(), 259);
        Find<QPushButton>("okButton")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // No message at all means the ini write succeeded.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(settings->TimeoutSeconds, std::chrono::seconds(0)); // no selection: written as 0
    EXPECT_EQ(settings->RetryCount, 2);
    // The second auto-save item means on.
    EXPECT_TRUE(settings->AutoSaveEnabled);
    const char* ini = path.c_str();
    EXPECT_EQ(ReadProfileInt(ini, "AppParam", "TimeOut", -1), 0);
    EXPECT_EQ(ReadProfileInt(ini, "AppParam", "Retry", -1), 2);
    char text[300];
    ReadProfileString(ini, "AppParam", "DefalutSavePath", "", text, sizeof text);
    EXPECT_EQ(QString::fromUtf8(text), QStringLiteral("/srv/自動保存"));
    ReadProfileString(ini, "AppParam", "Auto_Save", "", text, sizeof text);
    // The value is written as "ON" in upper case, although the file was read with "On".
    EXPECT_STREQ(text, "ON");
    ReadProfileString(ini, "AppParam", "SnmpVersion", "", text, sizeof text);
    EXPECT_STREQ(text, "2c");
    // SnmpVersion in the settings is a character array, so it is compared with STREQ.
    EXPECT_STREQ(settings->SnmpVersion, "2c");
}

TEST_F(EnvironmentDialogTest, HistorySuppliesAndWarningLevelRoundTripThroughTheIniFile) {
    Start("[AppParam]\r\nSupplies=yes\r\nSupplyWarnPercent=15\r\n");
    const int result = OpenAnd([&] {
        EXPECT_TRUE(Find<QCheckBox>("historyBox")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>("suppliesBox")->isChecked());
        QLineEdit* warn = Find<QLineEdit>("supplyWarnPercent");
        EXPECT_EQ(warn->text(), QStringLiteral("15"));
        // Three digits at most, digits only; 250 is refused on OK and the
        // dialog stays with the field.
        warn->setFocus();
        warn->selectAll();
        // Tracing "25x07": 2 and 5 are accepted, x is refused as a non-digit, 0 is accepted, and 7
        // is refused by the three-digit limit, which leaves "250".
        QTest::keyClicks(warn, QStringLiteral("25x07"));
        EXPECT_EQ(warn->text(), QStringLiteral("250"));
        // 250 is refused on OK with kSupplyWarnPercentRefusal. The dialog stays open with the
        // whole field selected for retyping.
        Find<QPushButton>("okButton")->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(warn->selectedText(), QStringLiteral("250")); // the field is offered again
        // Backspace over the selection empties the field before "5" is typed.
        QTest::keyClick(warn, Qt::Key_Backspace);
        EXPECT_EQ(warn->text(), QString());
        QTest::keyClicks(warn, QStringLiteral("5"));
        // Space on a focused checkbox toggles it, so both boxes turn off.
        QTest::keyClick(Find<QCheckBox>("historyBox"), Qt::Key_Space);
        QTest::keyClick(Find<QCheckBox>("suppliesBox"), Qt::Key_Space);
        Find<QPushButton>("okButton")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Over both OK presses, exactly one message was shown: the single refusal.
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{std::string(kSupplyWarnPercentRefusal)});
    EXPECT_FALSE(settings->HistoryEnabled);
    EXPECT_FALSE(settings->SuppliesEnabled);
    EXPECT_EQ(settings->SupplyWarnPercent, 5);
    // A fresh Settings is loaded from the same path, as at a restart. This proves the values were
    // written to the file and not only applied in memory.
    auto restarted = std::make_unique<Settings>();
    LoadSettingsFrom(*restarted, path);
    // The checked fields are the working values, so they have to be derived from the loaded file
    // values first.
    DeriveWorkingValues(*restarted);
    EXPECT_FALSE(restarted->HistoryEnabled);
    EXPECT_FALSE(restarted->SuppliesEnabled);
    EXPECT_EQ(restarted->SupplyWarnPercent, 5);
    // And back on from the file.
    OpenAnd([&] {
        EXPECT_FALSE(Find<QCheckBox>("historyBox")->isChecked());
        // click toggles the unchecked box back on.
        Find<QCheckBox>("historyBox")->click();
        Find<QPushButton>("okButton")->click();
    });
    char text[16];
    ReadProfileString(path.c_str(), "AppParam", "History", "", text, sizeof text);
    // The key is written in upper case, "YES".
    EXPECT_STREQ(text, "YES");
}

TEST_F(EnvironmentDialogTest, AlertMailSettingsAreTypedAndWritten) {
    // An empty ini file, so every control shows its default.
    Start("");
    const int result = OpenAnd([&] {
        QTest::keyClick(Find<QCheckBox>("alertBox"), Qt::Key_Space);
        QLineEdit* to = Find<QLineEdit>("alertTo");
        to->setFocus();
        QTest::keyClicks(to, QStringLiteral("kanri@example.com"));
        QLineEdit* offline = Find<QLineEdit>("offlineAfter");
        offline->setFocus();
        offline->selectAll();
        // selectAll makes the "0" replace the whole default text, not add to it.
        QTest::keyClicks(offline, QStringLiteral("0"));
        Find<QPushButton>("okButton")->click(); // 0 is refused
        EXPECT_TRUE(dialog.isVisible());
        offline->selectAll();
        // Selecting all again makes "4" replace the refused "0".
        QTest::keyClicks(offline, QStringLiteral("4"));
        Find<QPushButton>("okButton")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // The refused 0 produced exactly one message.
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{std::string(kOfflineAfterRefusal)});
    EXPECT_TRUE(settings->AlertEnabled);
    EXPECT_STREQ(settings->AlertToAdd, "kanri@example.com");
    EXPECT_EQ(settings->OfflineAfter, 4);
    // OfflineAfter is written to the AlertParam section, not to AppParam.
    EXPECT_EQ(ReadProfileInt(path.c_str(), "AlertParam", "OfflineAfter", -1), 4);
}

TEST_F(EnvironmentDialogTest, BrowseChangesOnlyItsOwnField) {
    Start("[AppParam]\r\nDefalutCSV=/srv/old.csv\r\n");
    // File answers are used one per request, in order: the first browse is cancelled (nullopt),
    // the second picks a file, and the third picks a folder.
    ui.fileAnswers = {std::nullopt, std::string("/srv/new.csv"), std::string("/srv/out")};
    OpenAnd([&] {
        QLineEdit* file = Find<QLineEdit>("startupFile");
        QLineEdit* folder = Find<QLineEdit>("saveFolder");
        // Typing into the folder field first shows that browsing for the startup file leaves other
        // fields as they are.
        QTest::keyClicks(folder, "/typed");
        // The cancelled browse leaves the field's text unchanged.
        Find<QPushButton>("browseStartupFile")->click(); // cancelled
        EXPECT_EQ(file->text(), QStringLiteral("/srv/old.csv"));
        Find<QPushButton>("browseStartupFile")->click();
        EXPECT_EQ(file->text(), QStringLiteral("/srv/new.csv"));
        EXPECT_EQ(folder->text(), QStringLiteral("/typed"));
        Find<QPushButton>("browseSaveFolder")->click();
        EXPECT_EQ(folder->text(), QStringLiteral("/srv/out"));
        dialog.reject();
    });
    // Each browse click makes one request, the cancelled one included.
    ASSERT_EQ(ui.fileRequests.size(), 3u);
    EXPECT_EQ(ui.fileRequests[0].mode, FileDialogMode::Open);
    EXPECT_EQ(ui.fileRequests[0].defaultExtension, "csv");
    EXPECT_EQ(ui.fileRequests[0].filters,
              (std::vector<FileFilter>{{"CSVファイル(*.csv)", {"*.csv"}}}));
    // The save-folder browse asks for a folder rather than a file.
    EXPECT_EQ(ui.fileRequests[2].mode, FileDialogMode::Folder);
    // The dialog was rejected, so the settings keep the old path even though the field showed the
    // new one.
    EXPECT_STREQ(settings->DefalutCSV, "/srv/old.csv"); // cancelled: nothing taken
}

TEST_F(EnvironmentDialogTest, UnwritableFileShowsTheErrorOnceAndStillApplies) {
    Start("");
    // The settings are reloaded from a path in a directory that does not exist, so the write on OK
    // fails with ENOENT.
    LoadSettingsFrom(*settings, dir.File("gone/QIVOR.ini"));
    const int result = OpenAnd([&] {
        Find<QComboBox>("timeoutList")->setCurrentIndex(4);
        Find<QPushButton>("okButton")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(ui.messages.size(), 1u);
    // The message carries the errno of the failed write.
    EXPECT_EQ(ui.messages[0].text, "QIVOR.ini書込みエラー\nError Code = " + std::to_string(ENOENT));
    // The new value is applied even though the write failed.
    EXPECT_EQ(settings->TimeoutSeconds, std::chrono::seconds(5));
}

} // namespace
} // namespace qivor::ui
