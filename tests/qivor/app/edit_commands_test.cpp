/*
 * Drives the printer-list edit commands (validate, add, change, delete, move up and down,
 * renumber) against an in-memory PrinterList. The fake user interface records every message and
 * hands out scripted answers, the scripted entry dialog replays queued entries and records what it
 * was shown, and the recording window keeps its rows. Each test fills the table, calls one
 * command, then checks the live records through Ids and Comments, the modified mark and the
 * messages in their order. The expectations rely on FillTable giving ID N the address 10.0.0.N and
 * the comment pN, and on an ID of 0 marking a dead slot that the live-record walk skips.
 */
#include "qivor/app/edit_commands.h"

#include <memory>

#include <gtest/gtest.h>

#include "qivor/model/fixed_text.h"
#include "tests/qivor/app/recording_window.h"
#include "tests/qivor/support/fake_user_interface.h"
#include "tests/qivor/support/scripted_entry_dialog.h"

namespace qivor {
namespace {

using testing::FakeUserInterface;
using testing::FillTable;
using testing::ScriptedEntryDialog;

// Packs four octets most significant first, so Address(192, 168, 1, 0) is 0xC0A80100; d is the
// last octet, the one the validation refuses when it is 0 or 255.
constexpr uint32_t Address(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

class EditTest : public ::testing::Test {
  protected:
    // Lists the IDs of live records in table order, so dead slots are left out and the order that
    // moves produce shows up directly.
    std::vector<int32_t> Ids() const {
        std::vector<int32_t> ids;
        ForEachLiveRecord(*list, [&](int, const PrinterRecord& r) { ids.push_back(r.ID); });
        return ids;
    }
    // Same walk as Ids but collects the comments, which stay with a record through renumbering
    // while its ID does not.
    std::vector<std::string> Comments() const {
        std::vector<std::string> comments;
        ForEachLiveRecord(*list, [&](int, const PrinterRecord& r) {
            comments.emplace_back(FieldText(r.Comment));
        });
        return comments;
    }

    // The window below is built on *list, so list must be declared before it: members are
    // initialised in declaration order.
    std::unique_ptr<PrinterList> list = std::make_unique<PrinterList>();
    FakeUserInterface ui;
    testing::RecordingWindow window{*list};
    ScriptedEntryDialog dialog;
};

TEST_F(EditTest, ValidationRefusesInOrder) {
    FillTable(*list, {1, 3});
    struct Case {
        PrinterEntry entry;
        // In the cases, an address already held by ID 3 is refused when ownId is 0 or 1 but
        // accepted when ownId is 3 itself.
        int32_t ownId;
        const char* message; // none: accepted
    };
    // Each refused case gives exactly one message. An address of 0 is refused first, then a last
    // octet of 0 or 255, even when a community is given. After that come an empty community, then
    // an empty name after the v2c: or v3: prefix, and last a duplicate address.
    const Case cases[] = {
        {{0, "", ""}, 0, "IPアドレスを入力してください"},
        {{Address(192, 168, 1, 0), "", ""}, 0, "IPアドレスの最後が 0 または 255 は使用できません"},
        {{Address(192, 168, 1, 255), "public", ""},
         0,
         "IPアドレスの最後が 0 または 255 は使用できません"},
        {{Address(192, 168, 1, 9), "", ""}, 0, "コミュニティ名を入力してください"},
        {{Address(192, 168, 1, 9), "v2c:", ""}, 0, "v2c: のあとにコミュニティ名を入力してください"},
        {{Address(192, 168, 1, 9), "v3:", ""},
         0,
         "v3: のあとにSNMPv3プロファイル名(QIVOR-snmpv3.iniのセクション名)を入力してください"},
        {{Address(192, 168, 1, 9), "v2c:private", ""}, 0, nullptr},
        {{Address(192, 168, 1, 9), "v3:office", ""}, 0, nullptr},
        {{Address(10, 0, 0, 3), "public", ""}, 0, "ID_3とIPアドレスが同じです"},
        {{Address(10, 0, 0, 3), "public", ""}, 1, "ID_3とIPアドレスが同じです"},
        {{Address(10, 0, 0, 3), "public", ""}, 3, nullptr}, // its own address
        {{Address(0, 0, 0, 7), "x", ""}, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the one-message check sees only this case's message.
        ui.messages.clear();
        std::optional<std::string> accepted = ValidatePrinterEntry(*list, ui, c.entry, c.ownId);
        if (c.message == nullptr) {
            EXPECT_TRUE(accepted.has_value());
            EXPECT_TRUE(ui.messages.empty());
        } else {
            EXPECT_FALSE(accepted.has_value()) << c.message;
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, c.message);
            EXPECT_EQ(ui.messages[0].icon, MessageIcon::Critical);
        }
    }
    // On acceptance the result is the address in dotted form; a leading octet of 0 is not refused.
    EXPECT_EQ(ValidatePrinterEntry(*list, ui, {Address(0, 0, 0, 7), "x", ""}, 0), "0.0.0.7");
}

TEST_F(EditTest, AddProposesTheNextIdAndAsksAgainAfterARefusal) {
    // On an empty list the dialog first proposes ID 1 with community public and address 0. The
    // refused .0 entry makes the dialog show again with the values as typed, and the second answer
    // is stored as 192.168.1.20.
    ResetList(*list);
    dialog.answers.push_back(PrinterEntry{Address(192, 168, 1, 0), "public", "first"});
    dialog.answers.push_back(PrinterEntry{Address(192, 168, 1, 20), "public", "first"});
    AddPrinter(*list, ui, window, dialog);
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[0].id, 1);
    EXPECT_EQ(dialog.shown[0].entry.community, "public");
    EXPECT_EQ(dialog.shown[0].entry.address, 0u);
    EXPECT_EQ(dialog.shown[1].entry.address, Address(192, 168, 1, 0)); // the values entered
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"IPアドレスの最後が 0 または 255 は使用できません"}));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1}));
    EXPECT_STREQ(list->PrinterTable[0].IPAddress, "192.168.1.20");
    EXPECT_STREQ(list->PrinterTable[0].Comment, "first");
    EXPECT_EQ(list->PrinterCount, 1);
    EXPECT_TRUE(list->ListModified);
    EXPECT_EQ(window.rows.size(), 1u);

    // With IDs 1, 5 and 3 the proposal is 6, one past the largest ID rather than one past the
    // count of 3, and the new record follows the last live one.
    FillTable(*list, {1, 5, 3});
    list->ListModified = false;
    dialog.shown.clear();
    dialog.answers.push_back(PrinterEntry{Address(10, 1, 1, 1), "c", ""});
    AddPrinter(*list, ui, window, dialog);
    EXPECT_EQ(dialog.shown[0].id, 6);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 5, 3, 6}));

    // Cancel changes nothing.
    AddPrinter(*list, ui, window, dialog);
    // No scripted answer is left, so the dialog ends as a cancel and the count stays at four.
    EXPECT_EQ(Ids().size(), 4u);
}

TEST_F(EditTest, AddRefusedWhenTheTableIsFull) {
    // Every slot below kMaxPrinters holds a live ID and the end mark sits at index kMaxPrinters,
    // so the table is full. The refusal comes before any dialog and leaves the end mark in place.
    ClearTable(*list);
    for (int i = 0; i < kMaxPrinters; ++i)
        list->PrinterTable[i].ID = i + 1;
    list->PrinterTable[kMaxPrinters].ID = kEndMarkId;
    AddPrinter(*list, ui, window, dialog);
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"件数が上限を超えます。これ以上追加できません。"}));
    EXPECT_EQ(list->PrinterTable[kMaxPrinters].ID, kEndMarkId);

    // One below the limit, the 1023rd printer goes in.
    list->PrinterTable[kMaxPrinters - 1].ID = kEndMarkId;
    // With the end mark one slot earlier there are kMaxPrinters - 1 live IDs. The new printer
    // takes that slot and ID kMaxPrinters, and the end mark at index kMaxPrinters still follows
    // it.
    dialog.answers.push_back(PrinterEntry{Address(10, 9, 9, 9), "public", ""});
    AddPrinter(*list, ui, window, dialog);
    EXPECT_EQ(list->PrinterTable[kMaxPrinters - 1].ID, kMaxPrinters);
    EXPECT_EQ(list->PrinterTable[kMaxPrinters].ID, kEndMarkId);
}

TEST_F(EditTest, ChangeShowsOneDialogPerSelectedRow) {
    FillTable(*list, {1, 2, 3});
    // Row 3's stored address is text that is not an address, so its dialog opens with address 0
    // and the fault is said once.
    std::snprintf(list->PrinterTable[2].IPAddress, 20, "Invalid IP Address");
    std::snprintf(list->PrinterTable[0].Model, 1024, "kept");
    // First: unchanged address accepted; second: cancelled; third: bad stored address.
    dialog.answers.push_back(PrinterEntry{Address(10, 0, 0, 1), "private", "one"});
    dialog.answers.push_back(std::nullopt);
    dialog.answers.push_back(PrinterEntry{Address(10, 0, 0, 33), "public", "three"});
    ChangePrinter(*list, ui, window, dialog, {{1, 2, 3}, 0});
    ASSERT_EQ(dialog.shown.size(), 3u);
    EXPECT_EQ(dialog.shown[1].id, 2);
    EXPECT_EQ(dialog.shown[1].entry.address, Address(10, 0, 0, 2));
    EXPECT_EQ(dialog.shown[2].entry.address, 0u);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"不正なIPアドレスが設定されていました"}));
    EXPECT_EQ(Comments(), (std::vector<std::string>{"one", "p2", "three"}));
    EXPECT_STREQ(list->PrinterTable[0].Community, "private");
    // Fields the entry does not carry, such as Model, survive a change.
    EXPECT_STREQ(list->PrinterTable[0].Model, "kept");
    EXPECT_STREQ(list->PrinterTable[2].IPAddress, "10.0.0.33");
    EXPECT_TRUE(list->ListModified);
}

TEST_F(EditTest, DeleteRenumbersTheRest) {
    FillTable(*list, {1, 2, 3, 4, 5});
    // Deleting IDs 2 and 4 asks once per printer, and the second question names ID 4. With no
    // scripted answers the fake's reply lets each deletion go ahead, and the three records left
    // are renumbered 1 to 3 in table order.
    DeletePrinters(*list, ui, window, {{2, 4}, 1});
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Comments(), (std::vector<std::string>{"p1", "p3", "p5"}));
    EXPECT_EQ(list->PrinterCount, 3);
    EXPECT_TRUE(list->ListModified);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text,
              "以下のプリンタを削除しますか？\n\nID：4\nIPアドレス：10.0.0.4\nコメント：p4");
    EXPECT_EQ(ui.messages[1].buttons, MessageButtons::OKCancel);
    EXPECT_EQ(ui.messages[1].icon, MessageIcon::Question);

    // Cancel on every question leaves the list as it was.
    list->ListModified = false;
    // One Cancel per question, for IDs 1 and 3, so neither is removed and the modified mark stays
    // off.
    ui.answers = {MessageResult::Cancel, MessageResult::Cancel};
    DeletePrinters(*list, ui, window, {{1, 3}, 0});
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_FALSE(list->ListModified);

    ui.messages.clear();
    // An empty selection is refused with a message before any question is asked.
    DeletePrinters(*list, ui, window, {});
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"プリンタを選択してください"}));
}

TEST_F(EditTest, MoveUpAndDownKeepTheSelectionOnThePrinter) {
    // The slot with ID 0 is dead, so the live order is IDs 1, 2, 3 in rows 0 to 2. In each
    // selection here the first list holds IDs and the second value lines up with the row the
    // selection sits on.
    FillTable(*list, {1, 0, 2, 3});
    // Moving ID 1 down from row 0 passes the dead slot to swap with ID 2 and returns the printer's
    // new row, 1. IDs travel with their records and are not renumbered.
    EXPECT_EQ(MovePrinterDown(*list, ui, window, {{1}, 0}), 1);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 1, 3})); // over the dead slot
    EXPECT_TRUE(list->ListModified);
    // ID 3 at row 2 moves up over ID 1 and lands on row 1.
    EXPECT_EQ(MovePrinterUp(*list, ui, window, {{3}, 2}), 1);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3, 1}));

    list->ListModified = false;
    // A printer already at the top or the bottom gives an empty result, and nothing is changed or
    // said.
    EXPECT_EQ(MovePrinterUp(*list, ui, window, {{2}, 0}), std::nullopt);
    EXPECT_EQ(MovePrinterDown(*list, ui, window, {{1}, 2}), std::nullopt);
    EXPECT_FALSE(list->ListModified);
    EXPECT_TRUE(ui.messages.empty());

    // Two selected IDs, or none, are each refused with a message, in the order called.
    EXPECT_EQ(MovePrinterDown(*list, ui, window, {{2, 3}, 0}), std::nullopt);
    EXPECT_EQ(MovePrinterUp(*list, ui, window, {}), std::nullopt);
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"複数選択できません", "プリンタを選択してください"}));
}

TEST_F(EditTest, ResetIdsAsksThenRenumbers) {
    // An empty list is renumbered without a question.
    ResetList(*list);
    ResetIDs(*list, ui, window);
    EXPECT_TRUE(ui.messages.empty());

    FillTable(*list, {4, 0, 2});
    // With one Cancel scripted, the first call keeps IDs 4 and 2. The second call, with the script
    // empty, renumbers them to 1 and 2 in table order, and the comments show that the records kept
    // their places.
    ui.answers = {MessageResult::Cancel};
    ResetIDs(*list, ui, window);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{4, 2}));
    ResetIDs(*list, ui, window);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Comments(), (std::vector<std::string>{"p4", "p2"}));
    EXPECT_EQ(ui.messages[0].text, "IDを更新しますか？");
    // Renumbering does not set the modified mark.
    EXPECT_FALSE(list->ListModified);
}

} // namespace
} // namespace qivor
