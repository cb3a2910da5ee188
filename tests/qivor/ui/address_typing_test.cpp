// Addresses typed key by key, as users type them, into the two dialogs that take
// one: the printer settings dialog and the range dialog. Each key goes to the
// widget that has the focus at that moment, so the test follows the cursor just
// as a keyboard does.

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "qivor/app/program_state.h"
#include "qivor/model/list_file.h"
#include "qivor/model/printer_table.h"
#include "qivor/ui/address_edit.h"
#include "qivor/ui/ip_range_dialog.h"
#include "qivor/ui/main_frame.h"
#include "qivor/ui/printer_list_model.h"
#include "qivor/ui/printer_settings_dialog.h"
#include "tests/qivor/support/fake_snmp_client.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor::ui {
namespace {

using testing::FakeUserInterface;

QString FocusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName() : QStringLiteral("<none>");
}

// Types keys into whatever has the focus: "<" is Backspace, "\t" Tab, "@" Ctrl+V
// with clipboard on the clipboard, any other character itself.
void Type(const QString& keys, const QString& clipboard = QString()) {
    for (QChar c : keys) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "before " << QString(c).toStdString();
        if (c == QLatin1Char('<')) {
            QTest::keyClick(focus, Qt::Key_Backspace);
        } else if (c == QLatin1Char('\t')) {
            QTest::keyClick(focus, Qt::Key_Tab);
        } else if (c == QLatin1Char('@')) {
            QApplication::clipboard()->setText(clipboard);
            QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(focus, QString(c));
        }
    }
}

void PressEnter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Runs script once the modal dialog that open() shows is up and active.
void WhenShown(std::function<void(QWidget*)> script) {
    QTimer::singleShot(0, [script] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        // The keyboard reaches the dialog once its window is active and one of its
        // widgets has the focus.
        ASSERT_TRUE(QTest::qWaitFor(
            [dialog] { return dialog->isAncestorOf(QApplication::focusWidget()); }));
        script(dialog);
        if (dialog->isVisible()) // a failed step leaves the dialog open
            QMetaObject::invokeMethod(dialog, "reject");
    });
}

struct TypedAddress {
    const char* name;
    const char* keys;
    const char* clipboard;
    const char* expected; // dotted, blank octets written as 0
};

const TypedAddress kTypedAddresses[] = {
    {"office", "192.168.1.20", "", "192.168.1.20"},
    {"office without the dots after full octets", "192168.1.20", "", "192.168.1.20"},
    {"three-digit octets", "172.16.10.200", "", "172.16.10.200"},
    {"three-digit octets without their dots", "17216.10.200", "", "172.16.10.200"},
    {"short octets", "10.0.0.5", "", "10.0.0.5"},
    {"loopback broadcast", "127.0.0.255", "", "127.0.0.255"},
    {"one digit each", "1.2.3.4", "", "1.2.3.4"},
    {"a dot on an empty octet moves on", "1..3.4", "", "1.0.3.4"},
    {"leading zeros", "010.001.002.003", "", "10.1.2.3"},
    {"no digit past the fourth octet's third", "1.2.3.2555", "", "1.2.3.255"},
    {"an octet above 255 is refused as typed", "256.300.1.1", "", "25.30.1.1"},
    {"Backspace goes back across octets", "192.168.1<<<<7.1.1", "", "192.17.1.1"},
    {"Backspace empties and leaves an octet", "10.0.0.5<<<9", "", "10.0.9.0"},
    {"paste of a dotted address", "@", " 172.16.10.200 ", "172.16.10.200"},
    {"paste over a typed start", "19@", "10.0.0.5", "10.0.0.5"},
    {"paste of digits into one octet", "@.1.2.3", "42", "42.1.2.3"},
    {"paste of three octets is refused", "@1.2.3.4", "10.0.0", "1.2.3.4"},
};

void PrintTo(const TypedAddress& c, std::ostream* out) {
    *out << '"' << c.keys << '"';
}

class AddressTyping : public ::testing::TestWithParam<TypedAddress> {};

TEST_P(AddressTyping, InThePrinterSettingsDialog) {
    const TypedAddress& c = GetParam();
    FakeUserInterface ui;
    QtPrinterEntryDialog entryDialog(ui, nullptr);
    WhenShown([&](QWidget*) {
        // A new printer's dialog: 0.0.0.0 with the first octet ready to be typed over.
        ASSERT_EQ(FocusName(), QStringLiteral("octet0"));
        Type(QString::fromLatin1(c.keys), QString::fromLatin1(c.clipboard));
        // Tab leaves the address for the community, wherever the cursor was.
        Type(QStringLiteral("\tprivate"));
        EXPECT_EQ(FocusName(), QStringLiteral("communityEdit"));
        PressEnter();
    });
    std::optional<PrinterEntry> entry = entryDialog.Show(7, PrinterEntry{0, "public", ""});
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->address, ParseDottedAddress(c.expected).value());
    EXPECT_EQ(entry->community, "private");
}

TEST_P(AddressTyping, InTheRangeDialog) {
    const TypedAddress& c = GetParam();
    IpRange dialog;
    WhenShown([&](QWidget*) {
        ASSERT_EQ(FocusName(), QStringLiteral("octet0"));
        Type(QString::fromLatin1(c.keys), QString::fromLatin1(c.clipboard));
        // Tab goes on to the end address; the same keys there.
        Type(QStringLiteral("\t"));
        EXPECT_EQ(QApplication::focusWidget()->parentWidget()->objectName(),
                  QStringLiteral("endAddress"));
        Type(QString::fromLatin1(c.keys), QString::fromLatin1(c.clipboard));
        PressEnter();
    });
    std::optional<RangeEntry> range = dialog.Ask({0, 0, "public"});
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->start, ParseDottedAddress(c.expected).value());
    EXPECT_EQ(range->end, ParseDottedAddress(c.expected).value());
    EXPECT_EQ(range->community, "public");
}

INSTANTIATE_TEST_SUITE_P(Keys, AddressTyping, ::testing::ValuesIn(kTypedAddresses),
                         [](const ::testing::TestParamInfo<TypedAddress>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(AddressTypingFocus, RangeDialogOffersTheLastRangeAndTypingReplacesIt) {
    // The second opening shows the last range; typing into a shown octet that the
    // cursor entered replaces it, Backspace at an octet's start does not delete
    // the previous octet's digits.
    IpRange dialog;
    WhenShown([&](QWidget* shown) {
        auto* start = shown->findChild<AddressEdit*>(QStringLiteral("startAddress"));
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->Octet(0)->selectedText(), QStringLiteral("192"));
        Type(QStringLiteral("10.0.0.1"));
        EXPECT_EQ(FocusName(), QStringLiteral("octet3"));
        Type(QStringLiteral("<<"));
        EXPECT_EQ(start->Octet(2)->text(), QStringLiteral("0"));
        EXPECT_EQ(start->Octet(2)->cursorPosition(), 1);
        Type(QStringLiteral(".9"));
        PressEnter();
    });
    auto range = dialog.Ask({ParseDottedAddress("192.168.1.1").value(),
                             ParseDottedAddress("192.168.1.254").value(), "public"});
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->start, ParseDottedAddress("10.0.0.9").value());
    EXPECT_EQ(range->end, ParseDottedAddress("192.168.1.254").value());
}

TEST(AddressTypingFocus, RangeDialogTakesACommunityWithItsPrefix) {
    // After the two addresses, Tab reaches the community: the last one is offered
    // selected, and what is typed replaces it.
    IpRange dialog;
    WhenShown([&](QWidget*) {
        Type(QStringLiteral("10.0.0.1\t10.0.0.9\t"));
        EXPECT_EQ(FocusName(), QStringLiteral("rangeCommunity"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        Type(QStringLiteral("v3:office"));
        PressEnter();
    });
    auto range = dialog.Ask({0, 0, "public"});
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->end, ParseDottedAddress("10.0.0.9").value());
    EXPECT_EQ(range->community, "v3:office");
}

TEST(PrinterSettingsKeys, EnterInTheCommentPressesOkCtrlEnterBreaksTheLine) {
    FakeUserInterface ui;
    QtPrinterEntryDialog entryDialog(ui, nullptr);
    WhenShown([](QWidget*) {
        Type(QStringLiteral("10.0.0.5\t\t2F"));
        EXPECT_EQ(FocusName(), QStringLiteral("commentEdit"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        Type(QStringLiteral("east"));
        PressEnter();
    });
    std::optional<PrinterEntry> entry = entryDialog.Show(3, PrinterEntry{0, "public", ""});
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->address, ParseDottedAddress("10.0.0.5").value());
    EXPECT_EQ(entry->comment, "2F\r\neast");
}

TEST(AddressTypingEndToEnd, TypedInTheAddDialogAndSavedToTheListFile) {
    // The main window with its real printer settings dialog: Insert, the address
    // typed as an office user types it, the community, Enter; then Ctrl+S.
    testing::TempDir dir;
    auto state = std::make_unique<ProgramState>();
    FakeUserInterface ui;
    FakeSnmpClient client;
    MainFrame frame(*state, ui, client);
    frame.show();

    // Back from a dialog, the window is made active as a window manager would.
    auto activate = [&frame] {
        frame.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
        frame.ListView()->setFocus();
    };
    for (const char* keys : {"192.168.1.20\tprivate", "172.16.10.200\tpublic"}) {
        activate();
        WhenShown([keys](QWidget*) {
            Type(QString::fromLatin1(keys));
            PressEnter();
        });
        QTest::keyClick(frame.ListView(), Qt::Key_Insert);
    }
    ASSERT_EQ(frame.Model()->rowCount(), 2);
    EXPECT_TRUE(ui.messages.empty());
    const std::string saved = dir.File("typed.csv");
    ui.fileAnswers.push_back(saved);
    activate();
    QTest::keyClick(frame.ListView(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(testing::ReadFile(saved),
              std::string(kListFileHeader) +
                  "\r\n\"\",192.168.1.20,private,\"\",,\"\",\"\",\"\",\"\"\r\n"
                  "\"\",172.16.10.200,public,\"\",,\"\",\"\",\"\",\"\"\r\n");
    state->list.ListModified = false;
}

} // namespace
} // namespace qivor::ui
