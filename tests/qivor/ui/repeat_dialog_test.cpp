// The repeat settings dialog alone, offscreen, with a scripted user.
#include "qivor/ui/repeat_dialog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "qivor/settings/profile.h"
#include "qivor/settings/settings.h"
#include "tests/qivor/support/aiosmtpd_server.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/settings_file.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor::ui {
namespace {

using testing::FakeUserInterface;

// Each test writes a settings file through Start, then opens the dialog once with a script that
// plays the user's part.
class RepeatDialogTest : public testing::SettingsFileTest {
  protected:
    void Start(const std::string& content) {
        // The base writes and loads the settings, and the schedule is derived from them
        // afterwards, so the dialog opens on what the file says.
        SettingsFileTest::Start(content);
        DeriveSchedule(schedule, *settings);
    }

    // Widgets are reached by object name, so renaming one in the dialog breaks these lookups.
    template <typename T> T* Find(const QString& name) {
        T* widget = dialog.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QComboBox* Cycle() { return Find<QComboBox>(QStringLiteral("cycleList")); }
    QCheckBox* Weekday(int day) { return Find<QCheckBox>(QStringLiteral("weekday%1").arg(day)); }
    QCheckBox* MailBox() { return Find<QCheckBox>(QStringLiteral("mailBox")); }
    QLineEdit* Line(const char* name) { return Find<QLineEdit>(QLatin1String(name)); }

    // Chooses a cycle the way the user does, through the list's activation.
    void ChooseCycle(int index) {
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice.
        // The signal is therefore emitted by hand to reach the dialog's handler.
        Cycle()->setCurrentIndex(index);
        emit Cycle()->activated(index);
    }

    // The script is queued on the event loop so it runs once Open has started the dialog. The
    // dialog is the timer's context, and Open's return value is the dialog's result after the
    // script closes it.
    int OpenAnd(const std::function<void()>& script) {
        QTimer::singleShot(0, &dialog, script);
        return dialog.Open();
    }

    // schedule and ui are declared before dialog, which is constructed with references to them.
    // Members are built in declaration order, so moving dialog above them would hand it objects
    // not yet built.
    ScheduleState schedule;
    FakeUserInterface ui;
    CRepeat dialog{schedule, *settings, ui};
};

TEST_F(RepeatDialogTest, EnableRulesFollowTheCycleAndTheMailBox) {
    // With an empty file, the dialog opens with no cycle, mail off and the default texts.
    Start("");
    OpenAnd([&] {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("繰り返し取得設定"));
        ASSERT_EQ(Cycle()->count(), 4);
        EXPECT_EQ(Cycle()->itemText(3), QStringLiteral("毎日"));
        EXPECT_EQ(Find<QComboBox>(QStringLiteral("dayList"))->itemText(30), QStringLiteral("最終"));
        EXPECT_EQ(Find<QComboBox>(QStringLiteral("minuteList"))->count(), 12);
        EXPECT_EQ(Cycle()->currentIndex(), 0);
        QComboBox* day = Find<QComboBox>(QStringLiteral("dayList"));
        QComboBox* hour = Find<QComboBox>(QStringLiteral("hourList"));
        QLineEdit* server = Line("serverField");
        QPlainTextEdit* body = Find<QPlainTextEdit>(QStringLiteral("bodyField"));
        EXPECT_FALSE(hour->isEnabled());
        EXPECT_FALSE(MailBox()->isEnabled());
        EXPECT_FALSE(server->isEnabled());
        EXPECT_EQ(body->toPlainText(), QStringLiteral("Report File."));

        // Monthly enables the day list and the mail box but not the weekdays. The mail fields stay
        // off until the box is checked.
        ChooseCycle(kCycleMonthly);
        EXPECT_EQ(schedule.ScheduleCycle, kCycleMonthly); // taken at once
        EXPECT_TRUE(day->isEnabled());
        EXPECT_FALSE(Weekday(0)->isEnabled());
        EXPECT_TRUE(MailBox()->isEnabled());
        EXPECT_FALSE(server->isEnabled());
        MailBox()->click();
        EXPECT_TRUE(settings->ReportEnabled); // taken at once
        EXPECT_TRUE(server->isEnabled());
        EXPECT_TRUE(body->isEnabled());

        // Switching to weekly swaps the day list for the weekday boxes. Going back to none turns
        // off everything that depends on the cycle, the mail fields included.
        ChooseCycle(kCycleWeekly);
        EXPECT_FALSE(day->isEnabled());
        EXPECT_TRUE(Weekday(6)->isEnabled());
        ChooseCycle(kCycleNone);
        EXPECT_FALSE(hour->isEnabled());
        EXPECT_FALSE(server->isEnabled());
        Find<QPushButton>(QStringLiteral("cancelButton"))->click();
    });
    // Cancel put back what the dialog opened with.
    EXPECT_EQ(schedule.ScheduleCycle, kCycleNone);
    // ReportEnabled, set by the click on the mail box, is also restored by Cancel.
    EXPECT_FALSE(settings->ReportEnabled);
}

TEST_F(RepeatDialogTest, WeeklyWithMailIsWrittenAndArmed) {
    Start("");
    const int result = OpenAnd([&] {
        ChooseCycle(kCycleWeekly);
        Weekday(kMonday)->click();
        Weekday(kFriday)->click();
        // The minute list has twelve entries and index 6 reads as 30, while hour index 9 is 9,
        // giving the written time 9:30.
        Find<QComboBox>(QStringLiteral("hourList"))->setCurrentIndex(9);
        Find<QComboBox>(QStringLiteral("minuteList"))->setCurrentIndex(6);
        MailBox()->click();
        QTest::keyClicks(Line("serverField"), "127.0.0.1");
        QLineEdit* port = Line("portField");
        port->clear();
        QTest::keyClicks(port, "2a5x87"); // digits only, four at most
        EXPECT_EQ(port->text(), QStringLiteral("2587"));
        QTest::keyClicks(Line("fromField"), "qivor@example.jp");
        QTest::keyClicks(Find<QPlainTextEdit>(QStringLiteral("toField")), "kanri@example.jp");
        QLineEdit* subject = Line("subjectField");
        subject->clear();
        // 128 bytes at most: 70 full-width characters typed one by one stop at 64.
        for (int i = 0; i < 70; ++i)
            subject->insert(QString(QChar(0x3042)));
        // Each full-width character takes two CP932 bytes, so 64 of them fill the 128-byte limit
        // and the remaining six are dropped.
        EXPECT_EQ(subject->text().size(), 64);
        Find<QPushButton>(QStringLiteral("okButton"))->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Any message here would mean OK was refused. The first one is printed on failure.
    EXPECT_TRUE(ui.messages.empty()) << ui.Texts().front();
    EXPECT_EQ(Key("AutoStartParam", "Cycle"), "Weekly");
    // Weekdays are written by three-letter name, joined by semicolons, under the key spelled
    // Triger.
    EXPECT_EQ(Key("AutoStartParam", "Triger"), "Mon;Fri");
    EXPECT_EQ(Key("AutoStartParam", "Time"), "9:30");
    EXPECT_EQ(Key("ReportParam", "Report"), "YES");
    EXPECT_EQ(Key("ReportParam", "Port"), "2587");
    std::string subject;
    for (int i = 0; i < 64; ++i)
        subject += "\x82\xa0"; // あ in Shift-JIS
    EXPECT_EQ(Key("ReportParam", "Subject"), subject);
    // Monday is bit 0x01 and Friday is bit 0x10 of the weekday mask.
    EXPECT_EQ(schedule.ScheduleWeekdays, 0x01u | 0x10u);
    // The time packs the hour above the minute: 9 × 65536 + 30 × 256 = 597504.
    EXPECT_EQ(schedule.ScheduleTime, 9u * 65536 + 30u * 256);
}

TEST_F(RepeatDialogTest, RefusedOkKeepsTheDialogOpen) {
    Start("");
    const int result = OpenAnd([&] {
        ChooseCycle(kCycleWeekly);
        // Each refused OK adds one message to ui and leaves the dialog visible. The two texts are
        // checked in order after the dialog closes.
        Find<QPushButton>(QStringLiteral("okButton"))->click(); // no weekday
        EXPECT_TRUE(dialog.isVisible());
        Weekday(kSunday)->click();
        MailBox()->click();
        // An empty port makes the mail settings incomplete.
        Line("portField")->clear();
        Find<QPushButton>(QStringLiteral("okButton"))->click(); // mail incomplete
        EXPECT_TRUE(dialog.isVisible());
        Find<QPushButton>(QStringLiteral("cancelButton"))->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"曜日にチェックしてください。",
                                                    "メール情報をすべて設定してください。"}));
    // Cancel after the refusals leaves the cycle as it was before opening.
    EXPECT_EQ(schedule.ScheduleCycle, kCycleNone);
}

TEST_F(RepeatDialogTest, TestMailGoesOutWithTheFieldsAsTypedAndSavesNothing) {
    // The local SMTP server keeps what it receives under maildir. It must be listening before the
    // test mail is sent.
    testing::AiosmtpdServer server(dir.File("maildir"));
    ASSERT_TRUE(server.WaitUntilListening());
    // The saved server name differs from the one typed, which shows that the test mail uses the
    // fields and that nothing reaches the file.
    Start("[ReportParam]\nMailServer=mail.example.com\n");
    const int result = OpenAnd([&] {
        ChooseCycle(kCycleDaily);
        MailBox()->click();
        // Focus comes first so the key events go to the field as they would for a user.
        auto type = [](QWidget* field, const QString& text) {
            field->setFocus();
            QTest::keyClicks(field, text);
        };
        Line("serverField")->clear();
        type(Line("serverField"), QStringLiteral("127.0.0.1"));
        Line("portField")->clear();
        type(Line("portField"), QString::number(server.Port()));
        type(Line("fromField"), QStringLiteral("QIVOR <qivor@example.com>"));
        auto* to = Find<QPlainTextEdit>(QStringLiteral("toField"));
        type(to, QStringLiteral("admin@example.com"));
        // Return starts a second line in the recipients field. Each line becomes one recipient, as
        // the X-RcptTo header of the received message shows.
        QTest::keyClick(to, Qt::Key_Return);
        type(to, QStringLiteral("soumu@example.com"));
        Find<QPushButton>(QStringLiteral("testMailButton"))->click();
        Find<QPushButton>(QStringLiteral("cancelButton"))->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);
    // rfind at position 0 checks that the text starts with the success sentence. The server's 250
    // reply follows it.
    EXPECT_EQ(ui.messages[0].text.rfind("テストメールを送信しました。", 0), 0u)
        << ui.messages[0].text;
    EXPECT_NE(ui.messages[0].text.find("サーバの応答: 250"), std::string::npos);
    const std::vector<std::string> messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("X-RcptTo: admin@example.com, soumu@example.com"), std::string::npos)
        << messages[0];
    // The envelope sender is the address alone, without the display name typed in the From field.
    EXPECT_NE(messages[0].find("X-MailFrom: qivor@example.com"), std::string::npos);
    // Nothing typed was kept.
    EXPECT_EQ(Key("ReportParam", "MailServer"), "mail.example.com");
    // The loaded settings are unchanged too, not only the file.
    EXPECT_STREQ(settings->MailServerName, "mail.example.com");
}

// A server on a four-digit loopback port (the port field takes no more) that
// greets every connection with a refusal and hangs up.
class RefusingServer {
  public:
    // Tries ports upward from a start that depends on the process id, so test processes running
    // side by side tend to pick different ports. It stays below 10000 to fit the four-digit port
    // field. A fresh socket is made for each try and closed when bind or listen fails. If every
    // try fails, Port stays 0.
    RefusingServer() {
        for (int wanted = 5525 + getpid() % 4000; m_port == 0 && wanted < 10000; ++wanted) {
            m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(wanted));
            if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(m_listen, 4) == 0)
                m_port = wanted;
            else
                close(m_listen);
        }
        // The thread takes one connection only. It answers with the refusal, leaving out the
        // string's terminating zero, and hangs up.
        m_thread = std::thread([this] {
            const int fd = accept(m_listen, nullptr, nullptr);
            // accept fails when the destructor shuts the socket down before anyone connected, and
            // the thread then just ends.
            if (fd < 0)
                return;
            const char refusal[] = "554 5.3.2 no service for you\r\n";
            (void)!write(fd, refusal, sizeof refusal - 1);
            close(fd);
        });
    }
    ~RefusingServer() {
        // Shutting the listening socket down wakes an accept that is still waiting, so join does
        // not wait forever when no test mail was sent.
        shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        close(m_listen);
    }
    int Port() const { return m_port; }

  private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(RepeatDialogTest, TestMailRefusedByTheServerShowsItsAnswer) {
    RefusingServer server;
    // A port of 0 means no port below 10000 could be bound.
    ASSERT_NE(server.Port(), 0);
    // Server, port and both addresses come from the file, so only the mail box needs touching.
    Start("[ReportParam]\nMailServer=127.0.0.1\nPort=" + std::to_string(server.Port()) +
          "\nFromAdd=qivor@example.com\nToAdd=kanri@example.com\n");
    OpenAnd([&] {
        ChooseCycle(kCycleDaily);
        // Clicking toggles the box, so it is clicked only when the file left it unchecked.
        if (!MailBox()->isChecked())
            MailBox()->click();
        Find<QPushButton>(QStringLiteral("testMailButton"))->click();
        Find<QPushButton>(QStringLiteral("cancelButton"))->click();
    });
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
    // The warning names the server and port and quotes the server's refusal line without its CRLF.
    EXPECT_EQ(ui.messages[0].text, "127.0.0.1 (ポート " + std::to_string(server.Port()) +
                                       ") が接続を受け付けませんでした。\n"
                                       "サーバの応答: 554 5.3.2 no service for you");
}

TEST_F(RepeatDialogTest, TestMailToNoServerSaysSo) {
    // A port on loopback where nothing listens.
    Start("[ReportParam]\nMailServer=127.0.0.1\nPort=9\nFromAdd=a@example.com\n"
          "ToAdd=b@example.com\n");
    OpenAnd([&] {
        ChooseCycle(kCycleDaily);
        if (!MailBox()->isChecked())
            MailBox()->click();
        Find<QPushButton>(QStringLiteral("testMailButton"))->click();
        // With the server field empty, the second click is stopped by the dialog's own check, so
        // its message follows the connection failure of the first.
        Line("serverField")->clear();
        Find<QPushButton>(QStringLiteral("testMailButton"))->click();
        Find<QPushButton>(QStringLiteral("cancelButton"))->click();
    });
    // Exactly two messages appear, in the order of the two clicks.
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"127.0.0.1 (ポート 9) に接続できません。\n"
                                        "サーバ名とポート番号、ネットワークを確認してください。",
                                        "サーバ名を入力してください。"}));
}

} // namespace
} // namespace qivor::ui
