/*
 * Checks the message helpers against a fake interface that records every message and cursor
 * change. ShowAppMessage picks the icon from the buttons when asked for the default one and
 * captions each case shown with QIVOR. ShowSystemError appends the error number and uses the
 * critical icon. WaitCursor shows the wait cursor for its own lifetime.
 */
#include "qivor/model/user_interface.h"

#include <gtest/gtest.h>

#include "tests/qivor/support/fake_user_interface.h"

namespace qivor {
namespace {

TEST(UserInterfaceTest, MessagesCarryTheTitleAndAnIconChosenByTheirButtons) {
    struct Case {
        MessageButtons buttons;
        MessageIcon asked, shown;
    } cases[] = {
        {MessageButtons::OK, MessageIcon::Default, MessageIcon::Warning},
        {MessageButtons::OKCancel, MessageIcon::Default, MessageIcon::Warning},
        {MessageButtons::YesNo, MessageIcon::Default, MessageIcon::Question},
        {MessageButtons::YesNoCancel, MessageIcon::Default, MessageIcon::Question},
        {MessageButtons::OK, MessageIcon::Information, MessageIcon::Information},
        {MessageButtons::YesNo, MessageIcon::Warning, MessageIcon::Warning},
    };
    testing::FakeUserInterface ui;
    ui.answers = {MessageResult::Cancel};
    for (const Case& c : cases)
        ShowAppMessage(ui, "text", c.buttons, c.asked);
    // Each of the six cases must add exactly one message, so the indexes below line up with the
    // case table.
    ASSERT_EQ(ui.messages.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ui.messages[i].icon, cases[i].shown) << i;
        EXPECT_EQ(ui.messages[i].caption, "QIVOR");
    }
}

TEST(UserInterfaceTest, SystemErrorsEndInTheErrorNumberAndTheWaitCursorIsBalanced) {
    testing::FakeUserInterface ui;
    ShowSystemError(ui, "failed\nError Code = ", 13);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "failed\nError Code = 13");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Critical);
    {
        WaitCursor wait(ui);
        EXPECT_EQ(ui.waitCursorDepth, 1);
    }
    // One switch on at construction and one switch off at destruction are recorded, leaving the
    // depth balanced.
    EXPECT_EQ(ui.cursorChanges, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace qivor
