// The acquisition commands of the window, offscreen, against simulated printers
// on loopback: the progress dialog of a real run with its cancel steps, the range
// scan from its dialog, and a scheduled collection started by the timer tick that
// mails its list to a real SMTP server on loopback.
#include "qivor/ui/window_acquisition.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "qivor/app/program_state.h"
#include "qivor/history/history_database.h"
#include "qivor/model/fixed_text.h"
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/ui/ip_range_dialog.h"
#include "qivor/ui/main_frame.h"
#include "qivor/ui/printer_list_model.h"
#include "qivor/ui/qt_user_interface.h"
#include "qivor/ui/repeat_dialog.h"
#include "qivor/ui/wait_dialog.h"
#include "tests/qivor/support/aiosmtpd_server.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/snmpsim_agents.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor::ui {
namespace {

using namespace std::chrono_literals;
using testing::AiosmtpdServer;
using testing::FakeUserInterface;
using testing::ReadFile;
using testing::TempDir;

// 25 printers on 127.0.0.101..125; 127.0.0.110 and .120 are not served, so each
// of the first two batches waits one full time-out and a cancel lands in it.
constexpr int kFirst = 101;
// Printers 101..125. The first batch of ten holds .110 at index 9, and the second holds .120 at
// index 19.
constexpr int kPrinters = 25;

std::string Address(int n) {
    return "127.0.0." + std::to_string(n);
}

// Runs a script on the GUI thread every 20 ms, also inside the modal dialogs
// and local event loops of the code under test.
class Script {
  public:
    // The timer keeps firing inside nested event loops, because those loops process timer events
    // too. The script stops when the Script object goes out of scope at the end of the test.
    explicit Script(std::function<void()> step) {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(step));
        m_timer.start(20);
    }

  private:
    QTimer m_timer;
};

// Finds a shown top-level message box by object name, or returns null; the scripts use it to
// answer questions the code under test asks.
QMessageBox* VisibleBox(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->objectName() == QLatin1String(name))
            return box;
    }
    return nullptr;
}

class WindowAcquisitionTest : public ::testing::Test {
  protected:
    // The simulated printers are started once for the whole suite. .110 and .120 are left out so
    // they time out, while .131 and .133 exist for the range scan.
    static void SetUpTestSuite() {
        std::vector<SimulatedAgent> printers;
        for (int n = kFirst; n < kFirst + kPrinters; ++n) {
            if (n != 110 && n != 120)
                printers.push_back(
                    {Address(n), "public", PrinterSnmprec("KORVELT KP-" + std::to_string(n))});
        }
        printers.push_back({Address(131), "public", PrinterSnmprec("KORVELT KP-131")});
        printers.push_back({Address(133), "public", PrinterSnmprec("KORVELT KP-133")});
        agents = new SnmpSimAgents;
        ASSERT_TRUE(agents->Start(printers)) << agents->Error() << agents->Log();
    }
    static void TearDownTestSuite() {
        delete agents;
        agents = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(agents, nullptr);
        // Every test gets a fresh state from the member initialiser, with an empty list.
        ResetList(state->list);
        // The history and any automatic file go beside a settings file of the test's
        // own, never into the folder the test runs in.
        CopyText(state->settings.IniPath, home.File("QIVOR.ini"));
        DeriveWorkingValues(state->settings);
        state->settings.SnmpPort = agents->Port();
        // A one-second time-out with no retries makes each unserved address cost about one second.
        // That is long enough for the scripts to act while a batch waits.
        state->settings.TimeoutSeconds = 1s;
        state->settings.RetryCount = 0;
        window = std::make_unique<WindowAcquisition>(*state, ctx, nullptr);
        window->Context().queries.timing.cancelledPause = 300ms;
        // Records every counter text the progress dialog emits. The connection captures this
        // fixture, so TearDown removes it.
        connect = QObject::connect(window->ProgressWindow(), &WaitDialog::counterChanged,
                                   [this](const QString& text) { counters.push_back(text); });
    }
    void TearDown() override { QObject::disconnect(connect); }

    void AddRecord(const std::string& address, const char* comment = "") {
        PrinterRecord record{};
        // The ID is one past the end index, so records appended in order get IDs 1, 2, 3.
        // PrinterCount is recounted after each append.
        record.ID = EndIndex(state->list) + 1;
        CopyText(record.IPAddress, address);
        CopyText(record.Community, "public");
        CopyText(record.Comment, comment);
        ASSERT_GE(AppendRecord(state->list, record), 0);
        state->list.PrinterCount = CountLiveRecords(state->list);
    }
    void AddPrinters() {
        for (int n = kFirst; n < kFirst + kPrinters; ++n)
            AddRecord(Address(n));
    }
    std::string Model(int index) {
        return std::string(FieldText(state->list.PrinterTable[index].Model));
    }
    WaitDialog* Progress() { return window->ProgressWindow(); }
    QPushButton* CancelButton() {
        return Progress()->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    }
    QString Status() {
        return Progress()->findChild<QLineEdit*>(QStringLiteral("statusLine"))->text();
    }

    static SnmpSimAgents* agents;
    TempDir home;
    std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
    FakeUserInterface ui;
    HeadlessListWindow listWindow{state->list};
    NetSnmpClient client;
    // ctx refers to the state, client, interface and list window declared above it, so those
    // members must stay first. window is declared after ctx, which makes it destroyed before the
    // context it works on.
    CollectionContext ctx{
        {state->list, state->settings, state->run, client, ui}, listWindow, state->range};
    std::unique_ptr<WindowAcquisition> window;
    std::vector<QString> counters;
    QMetaObject::Connection connect;
};

SnmpSimAgents* WindowAcquisitionTest::agents = nullptr;

TEST_F(WindowAcquisitionTest, ProgressCountsFromOneToTheEndWhileTheWindowServesEvents) {
    AddPrinters();
    int served = 0;
    bool seenWorking = false;
    // Counts timer ticks during AcquireAll, and notes whether RunWorking was ever seen set while
    // the run was going.
    Script script([&] {
        ++served;
        seenWorking = seenWorking || state->run.RunWorking.load();
    });
    // AcquireAll returns only after the run, with the progress dialog hidden again.
    window->AcquireAll();

    EXPECT_EQ(Progress()->windowTitle(), QStringLiteral("プリンター情報取得状況"));
    EXPECT_FALSE(Progress()->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(Progress()->isVisible());
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(state->run.RunWorking);
    EXPECT_TRUE(seenWorking);
    EXPECT_GT(served, 10); // the GUI thread kept handling its events during the run
    ASSERT_FALSE(counters.empty());
    EXPECT_EQ(counters.front(), QStringLiteral("1/25"));
    EXPECT_EQ(counters.back(), QStringLiteral("25/25"));
    EXPECT_EQ(Model(0), "KORVELT KP-101");
    // .110 is not served, so its record ends up marked as not responding.
    EXPECT_EQ(Model(9), "No Response"); // 127.0.0.110
    EXPECT_EQ(Model(24), "KORVELT KP-125");
    EXPECT_EQ(state->list.PrinterCount, kPrinters);
}

TEST_F(WindowAcquisitionTest, CancelThenNoGoesOnWithTheNextBatch) {
    AddPrinters();
    int cancels = 0;
    std::vector<QString> questions;
    // Clicks Cancel once while the progress dialog shows its button, then answers No to the
    // question. The run must then go on to all 25.
    Script script([&] {
        if (QMessageBox* box = VisibleBox("cancelQuestion")) {
            questions.push_back(box->text());
            box->button(QMessageBox::No)->click();
        } else if (cancels == 0 && Progress()->isVisible() && CancelButton()->isVisible()) {
            ++cancels;
            CancelButton()->click();
        }
    });
    window->AcquireAll();

    ASSERT_EQ(questions.size(), 1u);
    // The question appears with ten done, after the first batch; .110's time-out held that batch
    // open.
    EXPECT_EQ(questions[0], QStringLiteral("キャンセルしますか？(10/25)"));
    EXPECT_EQ(state->run.DoneCount, kPrinters);
    EXPECT_EQ(counters.back(), QStringLiteral("25/25"));
    EXPECT_EQ(Model(24), "KORVELT KP-125");
}

TEST_F(WindowAcquisitionTest, CancelThenYesShowsTheCancellingPhaseAndStopsAfterTheBatch) {
    AddPrinters();
    bool pressed = false;
    bool answered = false;
    QString cancellingStatus;
    bool cancelHidden = false;
    // A three-step script. It presses Cancel once and answers Yes. While the dialog stays up after
    // that, it records the status text and whether the cancel button is hidden.
    Script script([&] {
        if (QMessageBox* box = VisibleBox("cancelQuestion")) {
            answered = true;
            box->button(QMessageBox::Yes)->click();
        } else if (!pressed && Progress()->isVisible() && CancelButton()->isVisible()) {
            pressed = true;
            CancelButton()->click();
        } else if (answered && Progress()->isVisible()) {
            cancellingStatus = Status();
            cancelHidden = !CancelButton()->isVisible();
        }
    });
    window->AcquireAll();

    EXPECT_EQ(cancellingStatus, QStringLiteral("キャンセル中"));
    EXPECT_TRUE(cancelHidden);
    // Only the first batch of ten was done; slot 10 never got a model.
    EXPECT_EQ(state->run.DoneCount, 10);
    EXPECT_EQ(Model(9), "No Response");
    EXPECT_EQ(Model(10), ""); // the second batch never started
    EXPECT_FALSE(Progress()->isVisible());
}

TEST_F(WindowAcquisitionTest, RunsQuestionFromItsThreadIsAMessageBoxOnTheGuiThread) {
    QtUserInterface qtUi;
    // A context built on the real Qt interface, so a question asked from the collection thread
    // shows as a message box.
    CollectionContext qtCtx{
        {state->list, state->settings, state->run, client, qtUi}, listWindow, state->range};
    window = std::make_unique<WindowAcquisition>(*state, qtCtx, nullptr);
    // "1.2.3" is not a valid address, so the run asks whether to go on. Ok continues it, and .101
    // is still collected.
    AddRecord("1.2.3");
    AddRecord(Address(101));
    std::vector<QString> asked;
    Script script([&] {
        if (QMessageBox* box = VisibleBox("messageBox")) {
            asked.push_back(box->windowTitle() + QLatin1Char('|') + box->text());
            box->button(QMessageBox::Ok)->click();
        }
    });
    window->AcquireAll();

    EXPECT_EQ(asked, std::vector<QString>{QStringLiteral(
                         "QIVOR|無効なＩＰアドレスの指定がありました。処理を続けますか。")});
    EXPECT_EQ(Model(0), "Invalid IP Address");
    EXPECT_EQ(Model(1), "KORVELT KP-101");
    window.reset(); // before the context it works on
}

TEST_F(WindowAcquisitionTest, QuestionGoesAwayWhenTheRunEndsMeanwhile) {
    AcquisitionRunState run;
    // A run state of its own, left in the Seen step. After 150 ms the timer moves it to Over, and
    // AskCancel must then close its question and return false instead of waiting for an answer.
    run.CancelState = CancelStep::Seen;
    QTimer::singleShot(150, [&run] { run.CancelState = CancelStep::Over; });
    EXPECT_FALSE(Progress()->AskCancel(run, QStringLiteral("キャンセルしますか？(3/9)")));
}

TEST_F(WindowAcquisitionTest, RangeScanFromTheDialogKeepsTheAnsweringAddresses) {
    AddRecord(Address(133), "既存");
    int shown = 0;
    std::vector<QString> offered;
    Script script([&] {
        // The script acts by how many times the dialog has been shown. The first time it types
        // 130..255, which is refused. The second time it reads the kept end and changes it to 135.
        // The third time, during the second AcquireRange, it reads the offered start and cancels.
        IpRange* dialog = window->RangeDialog();
        if (!dialog->isVisible())
            return;
        auto octet = [dialog](const char* field, int i) {
            return dialog->findChild<QWidget*>(QLatin1String(field))
                ->findChild<QLineEdit*>(QStringLiteral("octet%1").arg(i));
        };
        auto type = [&](const char* field, const char* address) {
            QStringList parts = QString::fromLatin1(address).split(QLatin1Char('.'));
            for (int i = 0; i < 4; ++i)
                octet(field, i)->setText(parts[i]);
        };
        ++shown;
        if (shown == 1) {
            type("startAddress", "127.0.0.130");
            type("endAddress", "127.0.0.255");
        } else if (shown == 2) {
            // Refused: back with the input as entered.
            offered.push_back(octet("endAddress", 3)->text());
            octet("endAddress", 3)->setText(QStringLiteral("135"));
        } else if (shown == 3) {
            offered.push_back(octet("startAddress", 3)->text());
            dialog->reject();
            return;
        }
        // Reached on the first and second showings only, to press OK.
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    window->AcquireRange();

    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"IPアドレスの最後が 0 または 255 は使用できません"});
    std::vector<std::string> kept;
    // The scan found .131 and .133. .133 was already in the list and keeps its place, .131 is
    // added after it, and the IDs stay equal to slot+1.
    ForEachLiveRecord(state->list, [&](int i, const PrinterRecord& r) {
        EXPECT_EQ(r.ID, i + 1);
        kept.push_back(std::string(FieldText(r.IPAddress)) + " " + std::string(FieldText(r.Model)));
    });
    EXPECT_EQ(kept, (std::vector<std::string>{"127.0.0.133 KORVELT KP-133",
                                              "127.0.0.131 KORVELT KP-131"}));
    // The accepted end, 135, is remembered for the next opening.
    EXPECT_EQ(state->range.LastRangeEnd, ParseDottedAddress("127.0.0.135").value());

    // The next opening offers the accepted range; Cancel changes nothing.
    window->AcquireRange();
    EXPECT_EQ(offered, (std::vector<QString>{QStringLiteral("255"), QStringLiteral("130")}));
    EXPECT_EQ(state->list.PrinterCount, 2);
}

TEST_F(WindowAcquisitionTest, TimerTickRunsTheScheduledCollectionAndMailsTheList) {
    TempDir dir;
    AiosmtpdServer server(dir.File("maildir"));
    ASSERT_TRUE(server.WaitUntilListening());
    AddRecord(Address(101));
    AddRecord(Address(102));
    Settings& s = state->settings;
    // The list file goes to the test's own folder. The clock below fixes its name at 2024-03-25
    // 00:00:00, whose other fields stay zero.
    CopyText(s.DefalutSavePath, dir.path());
    s.AutoSaveEnabled = false;
    s.ReportEnabled = true;
    CopyText(s.MailServerName, "127.0.0.1");
    s.MailPort = server.Port();
    CopyText(s.MailFrom, "qivor@example.jp");
    CopyText(s.MailTo, "kanri@example.jp");
    CopyText(s.MailSubject, "[QIVOR]Report");
    state->schedule.ScheduleCycle = kCycleDaily;
    // A daily cycle, armed so that a tick at 0:00:00 starts a collection.
    ArmSchedule(state->schedule); // every day at 0:00:00

    LocalTime now;
    now.year = 2024;
    now.month = 3;
    now.day = 25;
    const LocalClock clock = [&now] { return now; };
    window->Context().clock = clock;
    std::vector<bool> nested;
    Script script([&] {
        // Ticks keep coming while the collection works; they start nothing.
        if (Progress()->isVisible() && nested.empty())
            nested.push_back(window->ScheduleTick(clock));
    });

    EXPECT_TRUE(window->ScheduleTick(clock));
    EXPECT_EQ(nested, std::vector<bool>{false});
    EXPECT_TRUE(ui.messages.empty()) << ui.Texts().front();
    const std::string file = dir.File("QIVOR_20240325000000.csv");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(ReadFile(file).find("KORVELT KP-102"), std::string::npos);
    const std::vector<std::string> mails = server.Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("QIVOR_20240325000000.csv"), std::string::npos);
    EXPECT_NE(mails[0].find("To: kanri@example.jp"), std::string::npos);

    // One second past midnight no longer matches the daily schedule, so no second collection or
    // mail follows.
    now.second = 1;
    EXPECT_FALSE(window->ScheduleTick(clock));
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST_F(WindowAcquisitionTest, RecipientsTypedOnTwoLinesBothReceiveTheReport) {
    TempDir dir;
    AiosmtpdServer server(dir.File("maildir"));
    ASSERT_TRUE(server.WaitUntilListening());
    AddRecord(Address(101));
    Settings& s = state->settings;
    CopyText(s.IniPath, dir.File("QIVOR.ini"));
    CopyText(s.DefalutSavePath, dir.path());
    s.AutoSaveEnabled = false;

    // The repeat dialog as the user fills it: daily, mail on, the mail fields
    // typed, the two recipients on two lines; OK. Opened again, it shows them.
    int opened = 0;
    QString shownAgain;
    Script script([&] {
        CRepeat* dialog = window->RepeatDialog();
        if (!dialog->isVisible())
            return;
        auto field = [dialog](const char* name) {
            return dialog->findChild<QWidget*>(QLatin1String(name));
        };
        if (++opened == 2) {
            shownAgain =
                dialog->findChild<QPlainTextEdit*>(QStringLiteral("toField"))->toPlainText();
            dialog->reject();
            return;
        }
        auto* cycle = dialog->findChild<QComboBox*>(QStringLiteral("cycleList"));
        cycle->setCurrentIndex(kCycleDaily);
        // setCurrentIndex alone does not emit activated, the signal a user's choice sends, so it
        // is emitted by hand.
        emit cycle->activated(kCycleDaily);
        QTest::mouseClick(field("mailBox"), Qt::LeftButton, {}, QPoint(5, 5));
        const std::pair<const char*, QString> typed[] = {
            {"serverField", QStringLiteral("127.0.0.1")},
            {"portField", QString::number(server.Port())},
            {"fromField", QStringLiteral("qivor@example.jp")},
            {"toField", QStringLiteral("admin@example.jp")},
            {"subjectField", QStringLiteral("[QIVOR]Report")},
        };
        for (const auto& [name, text] : typed) {
            // Ctrl+A selects each field's old contents, so the typed text replaces them.
            QTest::keyClick(field(name), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field(name), text);
        }
        // Return in the recipients field starts a second line for the second address.
        QTest::keyClick(field("toField"), Qt::Key_Return);
        QTest::keyClicks(field("toField"), QStringLiteral("soumu@example.jp"));
        dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    window->RepeatSettings();
    ASSERT_EQ(opened, 1);
    EXPECT_TRUE(ui.messages.empty()) << ui.Texts().front();
    // The two lines are saved as one value, joined with ';', in a CRLF line of the settings file.
    EXPECT_NE(ReadFile(dir.File("QIVOR.ini")).find("ToAdd=admin@example.jp;soumu@example.jp\r\n"),
              std::string::npos)
        << ReadFile(dir.File("QIVOR.ini"));
    window->RepeatSettings();
    EXPECT_EQ(shownAgain, QStringLiteral("admin@example.jp\nsoumu@example.jp"));

    // The daily collection at 0:00:00 mails the list to both.
    LocalTime midnight;
    midnight.year = 2024;
    midnight.month = 3;
    midnight.day = 25;
    EXPECT_TRUE(window->ScheduleTick([midnight] { return midnight; }));
    const std::vector<std::string> mails = server.Messages();
    ASSERT_EQ(mails.size(), 1u) << ui.Texts().size();
    // The test server lists every recipient of the message in this header, so both addresses must
    // be there.
    EXPECT_NE(mails[0].find("X-RcptTo: admin@example.jp, soumu@example.jp"), std::string::npos)
        << mails[0];
    // Disarms the schedule, so no later tick collects again.
    state->schedule.ScheduleCycle = kCycleNone;
    ArmSchedule(state->schedule);
}

TEST_F(WindowAcquisitionTest, TickWhileASettingsDialogIsOpenStillCollects) {
    AddRecord(Address(101));
    state->schedule.ScheduleCycle = kCycleDaily;
    ArmSchedule(state->schedule);
    // A value-initialised LocalTime is 0:00:00, which matches the daily schedule.
    const LocalClock midnight = [] { return LocalTime{}; };
    std::vector<bool> ran;
    Script script([&] {
        QWidget* dialog = window->RepeatDialog();
        if (!dialog->isVisible())
            return;
        if (ran.empty()) {
            // The tick made while the repeat dialog is modal still runs a collection and returns
            // true; the dialog is then cancelled.
            ran.push_back(window->ScheduleTick(midnight)); // the window's timer, meanwhile
            static_cast<QDialog*>(dialog)->reject();
        }
    });
    window->RepeatSettings();

    EXPECT_EQ(ran, std::vector<bool>{true});
    EXPECT_EQ(Model(0), "KORVELT KP-101");
    EXPECT_EQ(state->schedule.ScheduleCycle, kCycleDaily); // Cancel kept what was in force
}

// The commands wired into the real main window: F5, the context menu's
// collection of the selected rows and the one-second timer with its clock.
TEST_F(WindowAcquisitionTest, MainWindowCommandsAndTimerRunThroughTheProgressDialog) {
    // Drops the fixture's own acquisition object, so only the frame's is around.
    window.reset();
    state->settings.TimeOut = 1;
    state->settings.Retry = 0;
    // No save folder: the history goes beside the settings file.
    TempDir settingsDir;
    CopyText(state->settings.IniPath, settingsDir.File("QIVOR.ini"));
    // The frame empties the table, so the records are added after it is built.
    MainFrame frame(*state, ui, client); // empties the table, derives the values
    WindowAcquisition acquisition(*state, frame.Acquisition(), &frame);
    WindowCommands commands;
    acquisition.Install(commands);
    frame.SetCommands(std::move(commands));
    frame.show();
    AddRecord(Address(101));
    AddRecord(Address(102));
    AddRecord(Address(103));
    frame.FillList();
    PrinterListModel* model = frame.Model();
    auto modelText = [model](int row) { return model->index(row, 3).data().toString(); };

    int refillsDuringRun = 0;
    // Counts model resets made while the run is working. There must be one, when the run ends, and
    // not one per printer.
    QObject::connect(model, &QAbstractItemModel::modelReset,
                     [&] { refillsDuringRun += state->run.RunWorking.load() ? 1 : 0; });
    // The trigger returns once the run is over, so the models can be checked at once.
    frame.Action(kCmdAcquire)->trigger();
    EXPECT_EQ(modelText(0), QStringLiteral("KORVELT KP-101"));
    EXPECT_EQ(modelText(2), QStringLiteral("KORVELT KP-103"));
    EXPECT_EQ(refillsDuringRun, 1); // once, at the end of the run
    EXPECT_TRUE(state->list.ListModified);

    // The context menu's collection asks only the selected rows.
    CopyText(state->list.PrinterTable[0].Model, "");
    CopyText(state->list.PrinterTable[1].Model, "");
    frame.FillList();
    frame.ListView()->selectRow(1);
    frame.Action(kCmdAcquireSelected)->trigger();
    EXPECT_EQ(modelText(0), QString());
    EXPECT_EQ(modelText(1), QStringLiteral("KORVELT KP-102"));

    // Both runs went into the history: three printers, then the selected one.
    HistoryDatabase history;
    ASSERT_TRUE(history.Open(settingsDir.File("QIVOR-history.db"), HistoryAccess::Read));
    std::vector<std::string> kept;
    // The bounds "0" and "9" take in all four readings the two runs wrote.
    ASSERT_TRUE(history.ForEachReading(
        "0", "9", [&](const HistoryReading& r) { kept.push_back(r.Address); }));
    EXPECT_EQ(kept,
              (std::vector<std::string>{Address(101), Address(102), Address(103), Address(102)}));

    // The window's own timer starts the daily collection at 0:00:00.
    CopyText(state->list.PrinterTable[0].Model, "");
    state->schedule.ScheduleCycle = kCycleDaily;
    ArmSchedule(state->schedule);
    LocalTime midnight;
    midnight.year = 2024;
    frame.SetClock([midnight] { return midnight; });
    // The window's own one-second timer must start the collection; waiting up to 20 s leaves room
    // for the tick and the run.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return modelText(0) == QStringLiteral("KORVELT KP-101"); }, 20000));
    // Every tick at this frozen clock matches: disarm before the window goes.
    state->schedule.ScheduleCycle = kCycleNone;
    ArmSchedule(state->schedule);
    EXPECT_FALSE(acquisition.Busy());
}

// Another QIVOR holds the history while this window's collection wants to append:
// a close asked meanwhile happens once the run is over, F5 is not lost without a
// word, and the status bar says what the window waits for.
TEST_F(WindowAcquisitionTest, CloseAskedWhileTheHistoryIsLockedHappensWhenTheRunEnds) {
    window.reset();
    state->settings.TimeOut = 1;
    state->settings.Retry = 0;
    TempDir settingsDir;
    CopyText(state->settings.IniPath, settingsDir.File("QIVOR.ini"));
    MainFrame frame(*state, ui, client);
    WindowAcquisition acquisition(*state, frame.Acquisition(), &frame);
    WindowCommands commands;
    acquisition.Install(commands);
    frame.SetCommands(std::move(commands));
    frame.show();
    AddRecord(Address(101));
    frame.FillList();
    ui.answers.push_back(MessageResult::No); // the save question on the way out

    const std::string path = settingsDir.File("QIVOR-history.db");
    {
        HistoryDatabase history;
        // Opening once creates the history file, so the second connection below has a database to
        // lock.
        ASSERT_TRUE(history.Open(path, HistoryAccess::Append)) << history.Error();
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock and holds it, so the window's collection waits at its
    // History stage.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    QString closeText;
    QString acquireText;
    bool openWhileWaiting = false;
    int step = 0;
    Script script([&] {
        // Acts only while the collection waits at the History stage, and only in steps 0 to 2.
        if (frame.Acquisition().stage.load() != CollectionStage::History || step > 2)
            return;
        if (step == 0) {
            // Step 0 asks for a close and then presses F5. Both must leave the same status message
            // instead of closing the window or being dropped. Step 1 does nothing, and step 2
            // checks that the window is still open before the commit lets the run finish.
            frame.close();
            closeText = frame.statusBar()->currentMessage();
            frame.statusBar()->clearMessage();
            frame.Action(kCmdAcquire)->trigger(); // F5
            acquireText = frame.statusBar()->currentMessage();
        } else if (step == 2) {
            openWhileWaiting = frame.isVisible();
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        }
        ++step;
    });
    frame.Action(kCmdAcquire)->trigger();
    // The trigger returned after the run, so the other connection can go.
    sqlite3_close(other);

    EXPECT_TRUE(openWhileWaiting);
    EXPECT_TRUE(closeText.startsWith(QStringLiteral("収集が終わってから閉じます: 収集履歴に")))
        << closeText.toStdString();
    EXPECT_EQ(acquireText, closeText);
    // The close asked during the run took place once the run had ended. The No queued earlier
    // answered the save question on the way out.
    EXPECT_FALSE(frame.isVisible());
    // The collection itself went through to the history.
    HistoryDatabase history;
    ASSERT_TRUE(history.Open(path, HistoryAccess::Read));
    int readings = 0;
    ASSERT_TRUE(history.ForEachReading("0", "9", [&](const HistoryReading&) { ++readings; }));
    // A single reading: the F5 pressed during the run added no second collection.
    EXPECT_EQ(readings, 1);
}

} // namespace
} // namespace qivor::ui
