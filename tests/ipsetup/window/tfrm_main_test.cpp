// The window under Qt's offscreen platform. Every window is made with its
// endpoint on a fake server at 127.0.0.1, since creating it searches at once.
#include "ipsetup/window/tfrm_main.h"
#include "ipsetup/window/user_prompts.h"

#include "tests/ipsetup/support/fake_print_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Qt keeps some allocations until the process ends.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace ipsetup {
namespace {

using namespace ipsetup::testing;

// One prompt the window asked for, recorded as its kind and text. The defaulted equality lets
// whole sequences be compared.
struct Shown {
    QString kind;
    QString text;
    bool operator==(const Shown&) const = default;
};

// Lets test failures print a Shown value readably.
void PrintTo(const Shown& shown, std::ostream* os) {
    *os << shown.kind.toStdString() << ": " << shown.text.toStdString();
}

// Records every prompt in order instead of opening a box. The warning is answered with answerYes,
// so flows run without modal dialogs.
class ScriptedPrompts : public UserPrompts {
  public:
    std::vector<Shown> shown;
    bool answerYes = true;

    void ShowError(QWidget*, const QString& text) override { shown.push_back({"error", text}); }
    bool AskWarning(QWidget*, const QString& text) override {
        shown.push_back({"warning", text});
        return answerYes;
    }
    void ShowInformation(QWidget*, const QString& text) override {
        shown.push_back({"information", text});
    }
};

// The warning the setting flow asks before it sends anything.
const Shown Question{"warning", "TCP/IPアドレスを変更しますか。"};

Datagram ServerReply(std::uint8_t macLast, std::uint8_t gatewayLast = 1) {
    return Reply({Mac({0x00, 0x80, 0xA1, 0xB2, 0xC3, macLast}), Mask(255, 255, 255, 0),
                  Gateway(192, 168, 1, gatewayLast), End});
}

// Answers by command: the search, the information request for server D4 (the
// server 01 stays silent), and setting or restart requests with settingReplies.
// While settingHeld is set, the answer to a setting request waits, so that a test
// can act while the window is still waiting for it.
struct PrintServers {
    std::vector<ScriptedReply> searchReplies{{ServerReply(0xD4)}, {ServerReply(0x01), 2, 50}};
    std::vector<ScriptedReply> infoReplies{{ServerReply(0xD4), 2}};
    std::vector<ScriptedReply> settingReplies;
    // Script copies the whole struct into its lambda. A shared pointer lets the test still release
    // the hold after the server has been made.
    std::shared_ptr<std::atomic<bool>> settingHeld = std::make_shared<std::atomic<bool>>(false);

    FakePrintServer::Script Script() const {
        // Captures a copy, so the script stays valid after the PrintServers value goes out of
        // scope.
        return [*this](const Datagram& request) -> std::vector<ScriptedReply> {
            const std::string text(request.begin(), request.end());
            if (text == "KVT000000J")
                return searchReplies;
            if (text == "KVTB2C3D4J")
                return infoReplies;
            // Without a chosen server the command letter moves up to offset 3.
            if (text.size() > 10 && (text[9] == 'I' || text[3] == 'I')) {
                // The wait stops after 30 seconds, so a test that never releases the hold does not
                // block forever.
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (*settingHeld && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return settingReplies;
            }
            // Other requests, such as information for server 01, get no answer.
            return {};
        };
    }
};

class WindowTest : public ::testing::Test {
  protected:
    // The server must exist before the window, because creating the window sends the search.
    void Open(const PrintServers& servers = {}) {
        m_server = std::make_unique<FakePrintServer>(servers.Script());
        m_window = std::make_unique<TfrmMain>(m_server->Endpoint(), m_prompts);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    template <typename T> T* Child(const char* name) {
        // A missing child is reported by name and yields null.
        T* child = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    void Choose(int index) {
        auto* combo = Child<QComboBox>("ComboBox1");
        // Home selects the first item and End selects the last, so any non-zero index works only
        // when it is the last item. The assertion catches any mismatch.
        QTest::keyClick(combo, index == 0 ? Qt::Key_Home : Qt::Key_End);
        ASSERT_EQ(combo->currentIndex(), index);
    }

    void Type(const QString& address, const QString& mask, const QString& gateway) {
        Child<QLineEdit>("Edit1")->setText(address);
        Child<QLineEdit>("Edit2")->setText(mask);
        Child<QLineEdit>("Edit3")->setText(gateway);
    }

    std::vector<QString> FieldTexts() {
        return {Child<QLineEdit>("Edit1")->text(), Child<QLineEdit>("Edit2")->text(),
                Child<QLineEdit>("Edit3")->text()};
    }

    void Click(const char* button) {
        QTest::mouseClick(Child<QPushButton>(button), Qt::LeftButton);
    }

    // Runs action from the event loop as soon as the fake server has seen count
    // requests (the search made at creation counts).
    void WhenRequestsArrive(std::size_t count, std::function<void()> action) {
        // The timer belongs to the window and polls every 5 ms. It therefore runs inside the event
        // loop the window keeps turning while it waits for a reply.
        auto* poll = new QTimer(m_window.get());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [this, poll, count, action] {
            if (m_server->Requests().size() < count)
                return;
            // Stopping and deleting the timer before the action makes the action run only once.
            poll->stop();
            poll->deleteLater();
            action();
        });
        poll->start();
    }

    // Requests after the search made at creation.
    std::vector<Datagram> LaterRequests() {
        std::vector<Datagram> requests = m_server->Requests();
        // Expects at least the search request to be present.
        requests.erase(requests.begin());
        return requests;
    }

    // Declared before the window so that it is destroyed after it; the window holds these prompts
    // by reference.
    ScriptedPrompts m_prompts;
    std::unique_ptr<FakePrintServer> m_server;
    std::unique_ptr<TfrmMain> m_window;
};

TEST_F(WindowTest, LaysOutTheControls) {
    Open();
    EXPECT_EQ(m_window->windowTitle(), QString("TCP/IP設定ユーティリティ "));
    // The window has a fixed size of 293 by 264, with a minimise button but no maximise button.
    EXPECT_EQ(m_window->minimumSize(), QSize(293, 264));
    EXPECT_EQ(m_window->maximumSize(), QSize(293, 264));
    EXPECT_FALSE(m_window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);

    const struct {
        const char* name;
        QRect place;
        QString text;
        QString hint;
    } controls[] = {
        {"Label1", {48, 24, 88, 16}, "MACアドレス", ""},
        {"ComboBox1", {48, 48, 185, 24}, "", "MACアドレスを選択してください。"},
        {"Label2", {24, 112, 60, 12}, "IPアドレス", ""},
        {"Edit1", {152, 104, 113, 21}, "", ""},
        {"Label3", {24, 152, 96, 12}, "サブネットマスク", ""},
        {"Edit2", {152, 144, 113, 21}, "", ""},
        {"Label4", {24, 192, 120, 12}, "ゲートウエイアドレス", ""},
        {"Edit3", {152, 184, 113, 21}, "", ""},
        {"Button1", {24, 224, 65, 25}, "IP設定", "プリントサーバーのIPアドレスを設定します。"},
        {"Button2", {112, 224, 65, 25}, "終了", ""},
        {"Button3", {200, 224, 65, 25}, "リスタート", "プリントサーバーをリセットします。"},
        {"Panel1", {208, 8, 81, 17}, "Version 1.0", ""},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* widget = Child<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.place);
        EXPECT_EQ(widget->toolTip(), c.hint);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), c.text);
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), c.text);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled));
        }
    }
    auto* combo = Child<QComboBox>("ComboBox1");
    EXPECT_FALSE(combo->isEditable());
    EXPECT_TRUE(QFontInfo(combo->font()).fixedPitch());

    // The address field uppercases what is typed, while the mask field keeps it as typed.
    QTest::keyClicks(Child<QLineEdit>("Edit1"), "1a.b");
    EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), "1A.B");
    QTest::keyClicks(Child<QLineEdit>("Edit2"), "1a.b");
    EXPECT_EQ(Child<QLineEdit>("Edit2")->text(), "1a.b");
}

TEST_F(WindowTest, SearchAtCreationFillsTheSortedList) {
    PrintServers servers;
    // A third, duplicate answer from D4 shows that the sorted list keeps duplicates.
    servers.searchReplies.push_back({ServerReply(0xD4), 3, 50});
    Open(servers);
    auto* combo = Child<QComboBox>("ComboBox1");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "0080A1B2C301");
    EXPECT_EQ(combo->itemText(1), "0080A1B2C3D4");
    EXPECT_EQ(combo->itemText(2), "0080A1B2C3D4");
    // Nothing is selected after the search, and the window sends no information request on its
    // own.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(m_window->SelectedMac(), "");
    EXPECT_EQ(m_server->Requests(), std::vector<Datagram>{Bytes("KVT000000J")});
    EXPECT_TRUE(m_prompts.shown.empty());
}

TEST_F(WindowTest, ChoosingAServerShowsItsAddresses) {
    Open();
    // Choosing a server sends its information request and fills the fields from the reply.
    Choose(1);
    EXPECT_EQ(m_window->SelectedMac(), "0080A1B2C3D4");
    EXPECT_EQ(LaterRequests(), std::vector<Datagram>{Bytes("KVTB2C3D4J")});
    EXPECT_EQ(FieldTexts(), (std::vector<QString>{"127.0.0.2", "255.255.255.0", "192.168.1.1"}));

    // The other server does not answer: the fields are left empty.
    Choose(0);
    EXPECT_EQ(m_window->SelectedMac(), "0080A1B2C301");
    EXPECT_EQ(FieldTexts(), (std::vector<QString>{"", "", ""}));
    EXPECT_TRUE(m_prompts.shown.empty());
}

// One window serves every case; each case clears the record, types new fields and clicks IP設定
// again. An empty field is refused before the question is asked. A cancelled question ends the
// flow, and address checks come only after a yes.
TEST_F(WindowTest, SettingFlowStopsBeforeSendingOnBadInput) {
    Open();
    const struct {
        const char* name;
        QString address, mask, gateway;
        bool answerYes;
        std::vector<Shown> shown;
    } cases[] = {
        {"empty gateway",
         "192.168.1.20",
         "255.255.255.0",
         "",
         true,
         {{"error", "設定するTCP/IPアドレスが指定されていません。"}}},
        {"question cancelled", "192.168.1.20", "255.255.255.0", "0.0.0.0", false, {Question}},
        {"bad address",
         "127.0.0.1",
         "255.255.255.0",
         "0.0.0.0",
         true,
         {Question, {"error", "不正なアドレスが設定されています。"}}},
        {"bad gateway",
         "192.168.1.20",
         "255.255.255.0",
         "224.0.0.1",
         true,
         {Question, {"error", "不正なアドレスが設定されています。"}}},
        {"not a number",
         "192.168.1.",
         "255.255.255.0",
         "0.0.0.0",
         true,
         {Question, {"error", "'' は有効な整数値ではありません。"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompts.shown.clear();
        m_prompts.answerYes = c.answerYes;
        Type(c.address, c.mask, c.gateway);
        Click("Button1");
        EXPECT_EQ(m_prompts.shown, c.shown);
        EXPECT_TRUE(LaterRequests().empty());
    }
}

TEST_F(WindowTest, SettingFlowShowsTheVerdict) {
    PrintServers servers;
    // The reply is sent from 127.0.0.1.
    servers.settingReplies = {{Reply({Mask(255, 255, 255, 0), Gateway(192, 168, 1, 1), End}), 1}};
    Open(servers);
    Choose(1);
    m_prompts.shown.clear();
    Type("0192.168.1.20", "255.255.255.0", "192.168.1.1");
    Click("Button1");

    // The expected request is the header with the chosen MAC and the address text as typed,
    // followed by 13 bytes for the mask and gateway.
    Datagram expected = Bytes("KVTB2C3D4I0192.168.1.20");
    expected.insert(expected.end(), {1, 4, 255, 255, 255, 0, 2, 4, 192, 168, 1, 1, 0xFF});
    // The requests after the search are the information request and then the setting request.
    ASSERT_EQ(LaterRequests().size(), 2u);
    EXPECT_EQ(LaterRequests()[1], expected);
    EXPECT_EQ(m_prompts.shown,
              (std::vector<Shown>{Question, {"error", "TCP/IPアドレスは更新されませんでした。"}}));
    // The fields show the reply's sender and its mask and gateway, not the values that were typed.
    EXPECT_EQ(FieldTexts(), (std::vector<QString>{"127.0.0.1", "255.255.255.0", "192.168.1.1"}));
}

TEST_F(WindowTest, SettingFlowWithoutReplyOrWithAnEndingReply) {
    PrintServers servers;
    servers.settingReplies = {{Reply({{16, 1, 1}, End})}};
    Open(servers);
    // No server chosen: the request goes out without the MAC suffix.
    Type("192.168.1.20", "255.255.255.0", "0.0.0.0");
    Click("Button1");
    // A reply made only of these bytes and End shows no verdict and leaves the typed fields as
    // they were.
    EXPECT_EQ(m_prompts.shown, std::vector<Shown>{Question});
    EXPECT_EQ(FieldTexts(), (std::vector<QString>{"192.168.1.20", "255.255.255.0", "0.0.0.0"}));
    const std::vector<Datagram> requests = LaterRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::string(requests[0].begin(), requests[0].begin() + 4), "KVTI");

    // The new server takes a different port. The window keeps its old endpoint, so the next
    // request times out and the fields are cleared.
    m_server.reset();
    m_server = std::make_unique<FakePrintServer>();
    // The window's endpoint still points at the old port, where nothing answers now.
    m_prompts.shown.clear();
    Click("Button1");
    EXPECT_EQ(m_prompts.shown,
              (std::vector<Shown>{Question, {"error", "タイムアウトが発生しました。"}}));
    EXPECT_EQ(FieldTexts(), (std::vector<QString>{"", "", ""}));
}

TEST_F(WindowTest, RestartFlow) {
    PrintServers servers;
    servers.settingReplies = {{ServerReply(0xD4)}};
    Open(servers);
    Choose(1);

    m_prompts.shown.clear();
    // Restart refuses an empty address with its own message and asks nothing first.
    Type("", "255.255.255.0", "0.0.0.0");
    Click("Button3");
    EXPECT_EQ(m_prompts.shown,
              (std::vector<Shown>{{"error", "TCP/IPアドレスが指定されていません。"}}));

    m_prompts.shown.clear();
    // An unreadable gateway fails only after the restart question, and nothing is sent; the one
    // later request is the information request.
    Type("192.168.1.20", "255.255.255.0", "abc");
    Click("Button3");
    const Shown restartQuestion{"warning",
                                "192.168.1.20  IPアドレスのプリントサーバーをリセットしますか。"};
    EXPECT_EQ(
        m_prompts.shown,
        (std::vector<Shown>{restartQuestion, {"error", "'' は有効な整数値ではありません。"}}));
    EXPECT_EQ(LaterRequests().size(), 1u);

    m_prompts.shown.clear();
    Type("192.168.1.20", "255.255.255.0", "192.168.1.1");
    Click("Button3");
    EXPECT_EQ(m_prompts.shown, std::vector<Shown>{restartQuestion});
    // A restart that gets an answer clears the fields and shows no further prompt.
    EXPECT_EQ(FieldTexts(), (std::vector<QString>{"", "", ""}));
    const std::vector<Datagram> requests = LaterRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].size(), 38u);
    EXPECT_EQ(std::string(requests[1].begin(), requests[1].begin() + 10), "KVTB2C3D4I");
}

TEST_F(WindowTest, WindowKeepsRunningWithBusyCursorWhileWaiting) {
    PrintServers servers;
    servers.settingReplies = {{Reply({Mask(255, 255, 255, 0), Gateway(0, 0, 0, 0), End})}};
    *servers.settingHeld = true;
    Open(servers);
    Type("192.168.1.20", "255.255.255.0", "0.0.0.0");

    bool ticked = false;
    Qt::CursorShape shapeWhileWaiting = Qt::ArrowCursor;
    // The second request is the held setting request. At that point the busy cursor is read and
    // the hold is released.
    WhenRequestsArrive(2, [&] {
        ticked = true;
        if (QApplication::overrideCursor())
            shapeWhileWaiting = QApplication::overrideCursor()->shape();
        *servers.settingHeld = false;
    });
    Click("Button1");
    EXPECT_TRUE(ticked);
    EXPECT_EQ(shapeWhileWaiting, Qt::WaitCursor);
    // The override cursor is gone once the wait ends. The question and the verdict make the two
    // prompts.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(m_prompts.shown.size(), 2u);
}

TEST_F(WindowTest, CloseAskedDuringAWaitHappensAfterIt) {
    PrintServers servers;
    servers.settingReplies = {{Reply({Mask(255, 255, 255, 0), End})}};
    *servers.settingHeld = true;
    Open(servers);
    Type("192.168.1.20", "255.255.255.0", "0.0.0.0");
    bool visibleAfterClose = false;
    WhenRequestsArrive(2, [&] {
        // The window stays open while the wait is in progress, and it closes only after the reply
        // has been handled.
        Click("Button2");
        visibleAfterClose = m_window->isVisible();
        *servers.settingHeld = false;
    });
    Click("Button1");
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(m_prompts.shown.size(), 2u);
    EXPECT_FALSE(m_window->isVisible());
}

// Answers the next message box the window opens, once it is up.
void AnswerNextBox(std::function<void(QMessageBox*)> answer) {
    // Retries every 20 ms until a message box is the active modal widget, then answers it once.
    QTimer::singleShot(20, [answer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            answer(box);
        else
            AnswerNextBox(answer);
    });
}

// Uses the real message-box prompts, so the boxes' icons and buttons can be read.
TEST(WindowMessageBoxes, ErrorAndWarningBoxesHaveTheirSignsAndButtons) {
    FakePrintServer server;
    MessageBoxPrompts prompts;
    TfrmMain window(server.Endpoint(), prompts);
    window.show();

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    AnswerNextBox([&](QMessageBox* box) {
        icon = box->icon();
        text = box->text();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    // With all fields empty, the error box has a critical icon and only an OK button.
    QTest::mouseClick(window.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text, "設定するTCP/IPアドレスが指定されていません。");

    window.findChild<QLineEdit*>("Edit1")->setText("192.168.1.20");
    window.findChild<QLineEdit*>("Edit2")->setText("255.255.255.0");
    window.findChild<QLineEdit*>("Edit3")->setText("0.0.0.0");
    AnswerNextBox([&](QMessageBox* box) {
        icon = box->icon();
        text = box->text();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::Cancel);
        box->button(QMessageBox::Cancel)->click();
    });
    // The question box has a warning icon with Yes and Cancel buttons. After Cancel the search
    // stays the only request.
    QTest::mouseClick(window.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(text, "TCP/IPアドレスを変更しますか。");
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
} // namespace ipsetup

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // As in the other window tests, the offscreen platform is set before QApplication is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
