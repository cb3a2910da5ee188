/*
 * Tests the comparison that turns each collection of printer readings into changes worth a mail.
 * Step passes a list built by OnePrinter to CompareAttention and carries forward either its Sent
 * or its Unsent states, so each test is a sequence of collections whose order matters. The tests
 * cover low, empty and full supplies, which device conditions become items, and silent or refused
 * printers going offline only after repeated misses. They also check that a change whose mail was
 * not sent is found again, and how the alert mail body is worded.
 */
#include "qivor/history/attention.h"

#include <memory>

#include <gtest/gtest.h>

#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_words.h"
#include "qivor/model/text_encoding.h"

namespace qivor {
namespace {

using States = std::vector<std::pair<std::string, AttentionState>>;

// A list of one printer at 127.0.0.5 with a black toner at level percent and
// a waste toner box with space percent left.
std::unique_ptr<PrinterList> OnePrinter(int level, int space = 80) {
    auto list = std::make_unique<PrinterList>();
    ResetList(*list);
    PrinterRecord record{};
    record.ID = 1;
    CopyText(record.IPAddress, "127.0.0.5");
    CopyText(record.Model, "KORVELT KP-5");
    record.SupplyCount = 2;
    CopyText(record.Supplies[0].Description, "Black Toner");
    record.Supplies[0].MaxCapacity = 100;
    record.Supplies[0].Level = level;
    record.Supplies[0].Class = 3;
    CopyText(record.Supplies[1].Description, "Waste Toner Box");
    record.Supplies[1].MaxCapacity = 100;
    // The waste box's free space is stored as its Level, so a small value here means the box is
    // nearly full, as the FULL test shows with 5.
    record.Supplies[1].Level = space;
    record.Supplies[1].Type = 4; // wasteToner, without a class
    AppendRecord(*list, record);
    return list;
}

// Runs one comparison as a collection whose mail went out and keeps its states.
AttentionUpdate Step(const PrinterList& list, States& kept, bool sent = true,
                     int offlineAfter = 2) {
    AttentionUpdate update = CompareAttention(list, {0}, kept, 10, offlineAfter);
    // kept is overwritten with the states for a mail that went out or for one that did not, so
    // sent=false leaves the change untold and the next Step reports it again.
    kept = sent ? update.Sent : update.Unsent;
    return update;
}

TEST(Attention, ALowTonerIsToldOnceAndItsReplacementOnce) {
    States kept;
    int mails = 0;
    // Thirty identical collections with toner at 5 give one mail, on the first only, because after
    // it the kept state already holds the low toner.
    for (int i = 0; i < 30; ++i)
        mails += Step(*OnePrinter(5), kept).Changes.empty() ? 0 : 1;
    EXPECT_EQ(mails, 1);
    // A level of 100 after 5 is a replacement: the LOW item appears only in Ended and nothing
    // begins.
    AttentionUpdate replaced = Step(*OnePrinter(100), kept);
    ASSERT_EQ(replaced.Changes.size(), 1u);
    EXPECT_TRUE(replaced.Changes[0].Began.empty());
    EXPECT_EQ(replaced.Changes[0].Ended, std::vector<std::string>{"supply:LOW:Black Toner"});
}

TEST(Attention, LowThenEmptyIsOneChangeWithoutARecovery) {
    States kept;
    Step(*OnePrinter(5), kept);
    // Going from 5 to 0 replaces LOW with EMPTY in one change, and LOW is not reported as ended.
    AttentionUpdate empty = Step(*OnePrinter(0), kept);
    ASSERT_EQ(empty.Changes.size(), 1u);
    EXPECT_EQ(empty.Changes[0].Began, std::vector<std::string>{"supply:EMPTY:Black Toner"});
    EXPECT_TRUE(empty.Changes[0].Ended.empty());
}

TEST(Attention, AWasteBoxIsFullNotEmptyToner) {
    States kept;
    AttentionUpdate full = Step(*OnePrinter(50, 5), kept);
    ASSERT_EQ(full.Changes.size(), 1u);
    EXPECT_EQ(full.Changes[0].Began, std::vector<std::string>{"supply:FULL:Waste Toner Box"});
}

TEST(Attention, ConditionsThatNeedSomeoneAreItemsTheOthersAreNot) {
    States kept;
    auto list = OnePrinter(50);
    PrinterRecord& record = list->PrinterTable[0];
    // Two condition octets make the 16-bit mask below count; only three of its five set bits are
    // expected as items, in the order listed.
    record.ConditionOctets = 2;
    // lowPaper, noToner, doorOpen, outputNearFull and overduePreventMaint.
    record.Conditions = 0x8000 | 0x1000 | 0x0800 | 0x0010 | 0x0002;
    AttentionUpdate update = Step(*list, kept);
    ASSERT_EQ(update.Changes.size(), 1u);
    EXPECT_EQ(update.Changes[0].Began,
              (std::vector<std::string>{"condition:noToner", "condition:doorOpen",
                                        "condition:overduePreventMaint"}));
}

TEST(Attention, APrinterOffForTheNightRaisesNothingUntilOfflineAfter) {
    States kept;
    auto answering = OnePrinter(5);
    auto silent = OnePrinter(5);
    // A Model text of "No Response" is what marks this list as a collection the printer did not
    // answer.
    CopyText(silent->PrinterTable[0].Model, "No Response");
    Step(*answering, kept);
    EXPECT_TRUE(Step(*silent, kept).Changes.empty()); // one missed collection
    // An answer between misses starts the count again, so with offlineAfter 2 the next two silent
    // collections raise offline only on the second.
    EXPECT_TRUE(Step(*answering, kept).Changes.empty());

    EXPECT_TRUE(Step(*silent, kept).Changes.empty());
    AttentionUpdate offline = Step(*silent, kept);
    ASSERT_EQ(offline.Changes.size(), 1u);
    EXPECT_EQ(offline.Changes[0].Began, std::vector<std::string>{"offline"});
    EXPECT_TRUE(offline.Changes[0].Ended.empty()); // the low toner is not said to end
    // Further misses add nothing once offline has been raised.
    EXPECT_TRUE(Step(*silent, kept).Changes.empty());
    // The first answer ends offline, and the low toner kept through the silence is not raised
    // again.
    AttentionUpdate back = Step(*answering, kept);
    ASSERT_EQ(back.Changes.size(), 1u);
    EXPECT_EQ(back.Changes[0].Ended, std::vector<std::string>{"offline"});
    EXPECT_TRUE(back.Changes[0].Began.empty());
}

// An agent that refuses QIVOR's SNMPv3 user (or a profile that cannot be used)
// leaves nothing read: the low toner must not seem to end, and the printer goes
// offline as a silent one does.
TEST(Attention, APrinterRefusedBySnmpv3KeepsItsStateAndGoesOffline) {
    for (const char* refusal :
         {"SNMPv3 Unknown User", "SNMPv3 Wrong Digest (passphrase or protocol)",
          "SNMPv3 profile \"office\" not found"}) {
        States kept;
        auto refused = OnePrinter(5);
        CopyText(refused->PrinterTable[0].Model, refusal);
        // A refusal reads no supplies, and that must not be taken as the low toner ending.
        refused->PrinterTable[0].SupplyCount = 0;
        // The first collection raises the low toner, so the later changes show only offline.
        ASSERT_EQ(Step(*OnePrinter(5), kept).Changes.size(), 1u) << refusal;
        EXPECT_TRUE(Step(*refused, kept).Changes.empty()) << refusal;
        AttentionUpdate offline = Step(*refused, kept);
        ASSERT_EQ(offline.Changes.size(), 1u) << refusal;
        EXPECT_EQ(offline.Changes[0].Began, std::vector<std::string>{"offline"}) << refusal;
        EXPECT_TRUE(offline.Changes[0].Ended.empty()) << refusal;
        // The refusal text held in Model must not reach the change as a model name.
        EXPECT_TRUE(offline.Changes[0].Model.empty()) << refusal;
    }
}

TEST(Attention, AChangeNotSentIsFoundAgainNextTime) {
    States kept;
    // Unsent states keep the old ones, so the same low toner is found again and stops being
    // reported only after it is sent.
    EXPECT_EQ(Step(*OnePrinter(5), kept, false).Changes.size(), 1u);
    EXPECT_EQ(Step(*OnePrinter(5), kept).Changes.size(), 1u);
    EXPECT_TRUE(Step(*OnePrinter(5), kept).Changes.empty());
}

TEST(Attention, TheMailNamesEachPrinterWithWhatBeganAndWhatEnded) {
    AttentionChange change;
    change.Address = "127.0.0.5";
    // The mail body is built from CP932 text and decoded back to UTF-8 here, so the comment is
    // converted the same way.
    change.Comment = Utf8ToCp932("本社 2階");
    change.Model = "KORVELT KP-5";
    change.Began = {"condition:jammed", "supply:LOW:Black Toner"};
    change.Ended = {"offline"};
    const std::string body = Cp932ToUtf8(AlertMailBody({change}, "2026-12-01 09:00:00"));
    EXPECT_NE(body.find("127.0.0.5 本社 2階 (KORVELT KP-5)\n"), std::string::npos) << body;
    // Condition items are worded through ConditionWord, so the test does not fix that text itself.
    EXPECT_NE(body.find("  発生: " + std::string(ConditionWord(5)) + "\n"), std::string::npos)
        << body;
    EXPECT_NE(body.find("  発生: Black Toner 残りわずか\n"), std::string::npos) << body;
    EXPECT_NE(body.find("  回復: 応答なし\n"), std::string::npos) << body;
}

} // namespace
} // namespace qivor
