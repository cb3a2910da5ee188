/*
 * Tests Collect, which runs one collection over a printer list, and CollectAskedRange, which asks
 * for a range before collecting. The tests cover which rows get queried for all, selected or range
 * plans, and how the list, wait cursor and run flags end up. They also cover what the list-file,
 * mail and metrics steps report in the CollectionResult. CollectionFixture builds on RunFixture
 * and wires a headless list window and a range-scan state into one CollectionContext. Each test
 * seeds printers through the fixture and its fake SNMP client. It then checks the list table, the
 * fake UI's cursor and messages, the client's request counts, and any files written into a
 * temporary folder.
 */
#include "qivor/app/collection.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <utility>

#include <gtest/gtest.h>

#include "qivor/history/metrics.h"
#include "qivor/model/list_file.h"
#include "qivor/schedule/schedule.h"
#include "tests/qivor/acquisition/run_fixture.h"
#include "tests/qivor/support/temp_dir.h"

namespace qivor::testing {
namespace {

using namespace std::chrono_literals;

// Gives the packed 32-bit address that range plans take; value() assumes the text parses, so only
// well-formed literals are passed here.
uint32_t Address(const char* text) {
    return ParseDottedAddress(text).value();
}

// Collects the address text of each live record in visiting order, so one expectation can check
// both which rows a range kept and their final order.
std::vector<std::string> Addresses(const PrinterList& list) {
    std::vector<std::string> out;
    ForEachLiveRecord(
        list, [&](int, const PrinterRecord& r) { out.emplace_back(FieldText(r.IPAddress)); });
    return out;
}

// A run's worth of state with a list that has no window, and plans of its
// settings. The history is off: the command line's and the window's tests keep
// collections in real ones.
struct CollectionFixture : RunFixture {
    // History is off here so that Collect writes no history store and the tests see only the list,
    // files and UI they set up.
    CollectionFixture() : window(*list), collection{ctx, window, range} {
        settings->HistoryEnabled = false;
    }

    CollectionPlan All() const { return CommandPlan(*settings, CollectionTargets::All); }
    // The ids are list record IDs, not row indexes: in SelectedRowsOnlyAreQueried, IDs 3 and 1
    // select rows 2 and 0.
    CollectionPlan Selected(std::vector<int32_t> ids) const {
        CollectionPlan plan = CommandPlan(*settings, CollectionTargets::Selected);
        plan.selectedIds = std::move(ids);
        return plan;
    }
    // first and last are packed addresses, as Address returns them.
    CollectionPlan Range(uint32_t first, uint32_t last) const {
        CollectionPlan plan = CommandPlan(*settings, CollectionTargets::Range);
        plan.rangeFirst = first;
        plan.rangeLast = last;
        return plan;
    }

    HeadlessListWindow window;
    RangeScanState range;
    // Declared after window and range because it is built from them, and members are constructed
    // in declaration order; moving it earlier would bind it to unconstructed objects.
    CollectionContext collection;
};

TEST(Collection, MarksTheListChangedAndRefillsItUnderTheWaitCursor) {
    CollectionFixture f;
    f.AddPrinters(3);
    // Zeroing the count shows that Collect recomputes it by refilling the list from the table,
    // rather than keeping the stale value.
    f.list->PrinterCount = 0;
    CollectionResult result = Collect(f.collection, f.All());
    EXPECT_FALSE(result.Failed());
    EXPECT_EQ(result.queries.queried, 3);
    EXPECT_EQ(result.queries.answered, 3);
    EXPECT_TRUE(f.list->ListModified);
    EXPECT_EQ(f.list->PrinterCount, 3);
    EXPECT_EQ(f.ui.waitCursorDepth, 0);
    // One true then one false: the wait cursor went on once for the run and off once at the end,
    // leaving depth at zero.
    EXPECT_EQ(f.ui.cursorChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(f.run.RunWorking);
}

TEST(Collection, NoUsableAddressStillMarksTheListChanged) {
    CollectionFixture f;
    // This address stops the run at the address check before any query, yet the list is still
    // marked as changed.
    f.Add("0.0.0.0");
    CollectionResult result = Collect(f.collection, f.All());
    EXPECT_TRUE(result.queries.stoppedAtAddressCheck);
    EXPECT_TRUE(f.list->ListModified);
}

// The mail needs a list file: it is written for it when there is no automatic
// file, and the automatic file is the mail's when there is one. The mail server
// refuses the connection here, which the result keeps apart from the file.
TEST(Collection, ScheduledCollectionWritesOneListFileForTheMail) {
    // Both settings must produce exactly one QIVOR_ file: the automatic save when it is on,
    // otherwise the one written for the mail.
    for (bool autoSave : {false, true}) {
        CollectionFixture f;
        TempDir dir;
        f.AddPrinters(1);
        f.settings->AutoSaveEnabled = autoSave;
        f.settings->ReportEnabled = true;
        f.settings->HistoryEnabled = false;
        f.settings->MailPort = 1; // nothing listens there on loopback
        CopyText(f.settings->MailServerName, "127.0.0.1");
        CopyText(f.settings->DefalutSavePath, dir.path());

        CollectionResult result = Collect(f.collection, ScheduledPlan(*f.settings));

        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            // rfind with position 0 is a prefix test, so only files named from the QIVOR_ prefix
            // are counted.
            files += entry.path().filename().string().rfind("QIVOR_", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(files, 1) << autoSave;
        EXPECT_EQ(result.listFile, StepOutcome::Done);
        // In both modes the mail's file path is the list's AutoSaveFile, so the list file and the
        // mail never point at different files.
        EXPECT_EQ(result.listFilePath, std::string(FieldText(f.list->AutoSaveFile)));
        EXPECT_EQ(result.mail, StepOutcome::Failed);
        EXPECT_EQ(result.usageFile, StepOutcome::NotDue);
        EXPECT_EQ(result.reportNote, StepOutcome::NotDue);
        // Only one message reaches the UI, the mail server connection failure; the file step's
        // success adds no message.
        EXPECT_EQ(f.ui.Texts(), std::vector<std::string>{"送信サーバに接続できません。"});
    }
}

TEST(Collection, SelectedRowsOnlyAreQueried) {
    CollectionFixture f;
    f.AddPrinters(4);
    CollectionResult result = Collect(f.collection, f.Selected({3, 1}));
    ASSERT_FALSE(result.refused);
    // Rows come out in ascending order whatever order the IDs were given in, and TargetCount
    // counts only the selected rows.
    EXPECT_EQ(result.queries.queriedIndexes, (std::vector<int>{0, 2}));
    EXPECT_EQ(f.run.TargetCount, 2);
    EXPECT_GT(f.client.CountFor("127.0.1.1"), 0);
    EXPECT_EQ(f.client.CountFor("127.0.1.2"), 0);
    EXPECT_GT(f.client.CountFor("127.0.1.3"), 0);
    EXPECT_EQ(f.client.CountFor("127.0.1.4"), 0);
}

TEST(Collection, NoSelectionRunsNothing) {
    CollectionFixture f;
    f.AddPrinters(2);
    // An ID that no row has and an empty selection are both refused before any request, with the
    // same critical message each time.
    EXPECT_TRUE(Collect(f.collection, f.Selected({0})).refused);
    EXPECT_TRUE(Collect(f.collection, f.Selected({})).refused);
    ASSERT_EQ(f.ui.messages.size(), 2u);
    EXPECT_EQ(f.ui.messages[0].text, "プリンタを選択してください");
    EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(f.client.TotalCount(), 0);
    EXPECT_FALSE(f.list->ListModified);
}

TEST(Collection, NoSecondRunStartsWhileOneWorks) {
    CollectionFixture f;
    f.AddPrinters(3);
    // Every way of starting a run tries once from a worker of the running one,
    // as a timer tick or a menu command would while the window waits on it.
    std::vector<bool> notStarted;
    ScheduleState schedule;
    schedule.ScheduleCycle = kCycleDaily;
    ArmSchedule(schedule); // every day at 0:00:00
    bool scheduleDue = true;
    std::once_flag once;
    // The hook runs on every request; call_once makes the nested start attempts happen only at the
    // first one, while the outer run is still working.
    f.client.SetHook([&](const FakeSnmpClient::Request&) {
        std::call_once(once, [&] {
            EXPECT_TRUE(f.run.RunWorking);
            notStarted = {
                Collect(f.collection, f.All()).notStarted,
                Collect(f.collection, f.Selected({1})).notStarted,
                Collect(f.collection, f.Range(0x7F000501, 0x7F000505)).notStarted,
                Collect(f.collection, ScheduledPlan(*f.settings)).notStarted,
            };
            // The window's timer sees the run too: its tick is skipped.
            scheduleDue = ScheduledCollectionDue(f.collection, schedule, LocalTime{});
        });
    });
    // The outer run targets only the second printer, so any request to the first or third would
    // have come from a nested run.
    ASSERT_FALSE(Collect(f.collection, f.Selected({2})).notStarted);

    EXPECT_EQ(notStarted, std::vector<bool>(4, true));
    EXPECT_FALSE(scheduleDue);
    // With no run working the same schedule is due again, so the skipped tick came from the
    // running run and not from the schedule itself.
    EXPECT_TRUE(ScheduledCollectionDue(f.collection, schedule, LocalTime{}));
    // The running run's targets were left alone: only the second printer was asked.
    EXPECT_EQ(f.client.CountFor("127.0.1.1"), 0);
    EXPECT_GT(f.client.CountFor("127.0.1.2"), 0);
    EXPECT_EQ(f.client.CountFor("127.0.1.3"), 0);
    EXPECT_EQ(f.list->PrinterCount, 3);
    EXPECT_FALSE(f.run.RunWorking);

    // Without the hook an all-rows run starts and reaches the third printer, so the refused
    // attempts left no lasting block.
    f.client.SetHook(nullptr);
    EXPECT_FALSE(Collect(f.collection, f.All()).notStarted);
    EXPECT_GT(f.client.CountFor("127.0.1.3"), 0);
}

// Wraps a HeadlessListWindow: it counts FillList calls and forwards them so the list still
// refills, and it records each title instead of forwarding it.
class TitleRecorder : public ListWindow {
  public:
    explicit TitleRecorder(PrinterList& list) : m_inner(list) {}
    void FillList() override {
        ++fills;
        m_inner.FillList();
    }
    void SetListTitle(const char* path) override { titles.emplace_back(path); }
    int fills = 0;
    std::vector<std::string> titles;

  private:
    HeadlessListWindow m_inner;
};

TEST(Collection, AutomaticSaveWritesANewFileAndNamesIt) {
    for (bool stopped : {false, true}) {
        CollectionFixture f;
        TempDir dir;
        TitleRecorder window(*f.list);
        // A second context over the fixture's run and range state, with the recorder as its window
        // in place of the fixture's own.
        CollectionContext ctx{f.ctx, window, f.range};
        f.settings->AutoSaveEnabled = true;
        CopyText(f.settings->DefalutSavePath, dir.path());
        if (stopped) {
            // This address is not valid, so the run stops at the address check; the file must
            // still be written, holding the invalid-address row.
            f.Add("999.1.1.1");
        } else {
            f.AddPrinters(2);
        }

        CollectionResult result = Collect(ctx, CommandPlan(*f.settings, CollectionTargets::All));

        EXPECT_EQ(result.queries.stoppedAtAddressCheck, stopped);
        EXPECT_EQ(result.listFile, StepOutcome::Done);
        std::string saved(FieldText(f.list->AutoSaveFile));
        EXPECT_EQ(saved.rfind(dir.path() + "/QIVOR_", 0), 0u) << saved;
        // The list is refilled once, and its title is set once, to the saved file's path.
        EXPECT_EQ(window.fills, 1);
        EXPECT_EQ(window.titles, std::vector<std::string>{saved});
        EXPECT_EQ(result.listFilePath, saved);
        // A successful save clears the modified mark; compare the failed save below, which leaves
        // it set.
        EXPECT_FALSE(f.list->ListModified);
        std::string content = ReadFile(saved);
        EXPECT_NE(content.find(stopped ? "Invalid IP Address" : "KORVELT KP-2"), std::string::npos);
    }
}

// Two collections into one folder in the same second (two lists from cron, the
// schedule beside a timer): the second gets a file of its own, named with a
// suffix in its result and title, and nothing already there is replaced.
TEST(Collection, AutomaticFileNeverReplacesAFileOfTheSameName) {
    TempDir dir;
    // Every call returns the same second, so all three runs build the same timestamped name and
    // must avoid one another's files.
    const LocalClock sameSecond = [] {
        LocalTime t;
        t.year = 2026;
        t.month = 12;
        t.day = 15;
        t.hour = 9;
        return t;
    };
    const std::string first = dir.File("QIVOR_20261215090000.csv");
    std::vector<std::string> written;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        CollectionFixture f;
        TitleRecorder window(*f.list);
        CollectionContext ctx{f.ctx, window, f.range, sameSecond};
        f.settings->AutoSaveEnabled = true;
        CopyText(f.settings->DefalutSavePath, dir.path());
        f.AddPrinters(n);
        CollectionResult result = Collect(ctx, f.All());
        ASSERT_EQ(result.listFile, StepOutcome::Done);
        // The first run takes the plain name; the suffix is the run's number, so run 2 gets -2 and
        // run 3 gets -3.
        const std::string expected =
            n == 1 ? first : dir.File("QIVOR_20261215090000-" + std::to_string(n) + ".csv");
        EXPECT_EQ(result.listFilePath, expected);
        EXPECT_EQ(std::string(FieldText(f.list->AutoSaveFile)), expected);
        EXPECT_EQ(window.titles, std::vector<std::string>{expected});
        written.push_back(ReadFile(expected));
    }
    // Each file holds its own collection: 1, 2 and 3 printers.
    for (int n = 1; n <= 3; ++n) {
        // File n holds model KP-n but not KP-(n+1), so no later run with more printers overwrote
        // it.
        EXPECT_NE(written[n - 1].find("KORVELT KP-" + std::to_string(n)), std::string::npos);
        EXPECT_EQ(written[n - 1].find("KORVELT KP-" + std::to_string(n + 1)), std::string::npos);
    }
}

// Without a save folder the automatic file goes where the settings file is, as the
// history does, never into the root of the file system.
TEST(Collection, AutomaticSaveWithoutASaveFolderGoesBesideTheSettings) {
    CollectionFixture f;
    TempDir dir;
    // The settings path is set to a file inside the temporary folder, and DeriveWorkingValues
    // works out the fallback folder from it; no save folder is set.
    LoadSettingsFrom(*f.settings, dir.File("QIVOR.ini"));
    DeriveWorkingValues(*f.settings);
    f.settings->AutoSaveEnabled = true;
    f.settings->HistoryEnabled = false;
    f.AddPrinters(1);
    CollectionResult result = Collect(f.collection, f.All());
    EXPECT_EQ(result.listFile, StepOutcome::Done);
    const std::string saved(FieldText(f.list->AutoSaveFile));
    EXPECT_EQ(saved.rfind(dir.path() + "/QIVOR_", 0), 0u) << saved;
    EXPECT_NE(ReadFile(saved).find("KORVELT KP-1"), std::string::npos);
}

TEST(Collection, AutomaticSaveIntoAMissingFolderIsReportedAsFailed) {
    CollectionFixture f;
    f.AddPrinters(1);
    f.settings->AutoSaveEnabled = true;
    CopyText(f.settings->DefalutSavePath, "/nonexistent/folder");
    CollectionResult result =
        Collect(f.collection, CommandPlan(*f.settings, CollectionTargets::All));
    EXPECT_EQ(result.listFile, StepOutcome::Failed);
    EXPECT_TRUE(result.Failed());
    ASSERT_FALSE(f.ui.messages.empty());
    EXPECT_EQ(f.ui.messages.back().text.rfind("ファイル書込みできません\nError Code = ", 0), 0u);
    // The failed save leaves the list marked as changed, and result.Failed() reports the failure,
    // along with a write-error message.
    EXPECT_TRUE(f.list->ListModified);
}

TEST(RangeCollection, KeepsAnsweringPrintersAndDropsTheRest) {
    CollectionFixture f;
    f.client.AddPrinter("127.0.2.1", "KORVELT KP-1");
    f.client.AddPrinter("127.0.2.3", "Orvane LX-220"); // refused by the filter
    f.client.AddPrinter("127.0.2.4", "VOS LX-21");
    f.Add("127.0.9.9", "mine");    // outside the range: not queried
    f.Add("127.0.2.2", "private"); // known, silent: stays
    f.client.AddPrinter("127.0.2.5", "KORVELT KP-5");
    // This row is both known and answering; it must keep its own community rather than take the
    // range's.
    f.Add("127.0.2.5", "private"); // known, answering, own community
    RangeScanState& state = f.range;

    CollectionResult result =
        Collect(f.collection, f.Range(Address("127.0.2.1"), Address("127.0.2.6")));

    ASSERT_FALSE(result.refused);
    // Existing rows stay first in their old order, including the one outside the range and the
    // silent one. Answering candidates follow in address order. .2.3 is dropped by the filter, and
    // .2.6 has no printer.
    EXPECT_EQ(Addresses(*f.list), (std::vector<std::string>{"127.0.9.9", "127.0.2.2", "127.0.2.5",
                                                            "127.0.2.1", "127.0.2.4"}));
    // The kept rows are renumbered 1 to 5 and lose the Tentative mark they carried as candidates.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.list->PrinterTable[i].ID, i + 1);
        EXPECT_EQ(f.list->PrinterTable[i].Tentative, 0);
    }
    // The slot after the last kept row holds the end mark, which bounds the table.
    EXPECT_EQ(f.list->PrinterTable[5].ID, kEndMarkId);
    EXPECT_EQ(f.list->PrinterCount, 5);
    EXPECT_EQ(f.Model(1), "No Response");
    EXPECT_EQ(FieldText(f.list->PrinterTable[2].Community), "private");
    EXPECT_EQ(f.client.CountFor("127.0.9.9"), 0);
    // Every request to the known printer used its own community, never the range's.
    for (const auto& request : f.client.Requests()) {
        if (request.Agent == "127.0.2.5") {
            EXPECT_EQ(request.Community, "private");
        }
    }
    EXPECT_FALSE(f.run.RangeScanActive);
    EXPECT_EQ(state.LastRangeStart, Address("127.0.2.1"));
    // The range is remembered as entered, for the next range command to offer.
    EXPECT_EQ(state.LastRangeEnd, Address("127.0.2.6"));
}

// The metrics file shows the printers the collection kept, each as it ended,
// and how many ended which way; a silent range candidate is not among them.
TEST(RangeCollection, MetricsFileShowsThePrintersKept) {
    CollectionFixture f;
    TempDir dir;
    f.client.AddPrinter("127.0.2.1", "KORVELT KP-1");
    f.client.AddPrinter("127.0.2.3", "Orvane LX-220"); // refused by the filter
    f.Add("127.0.2.2", "public");                      // known, silent: stays
    CopyText(f.settings->MetricsFile, dir.File("qivor.prom"));
    CollectionResult result =
        Collect(f.collection, f.Range(Address("127.0.2.1"), Address("127.0.2.4")));
    EXPECT_EQ(result.metricsFile, StepOutcome::Done);
    const std::string text = ReadFile(dir.File("qivor.prom"));
    // .2.1 is up and .2.2 is down, and the next line starts a comment, so no series follows for
    // the silent candidate .2.4. It is still counted: silent covers .2.2 and .2.4, making 2. Only
    // the duration's name is checked, since its value varies.
    const char* expected[] = {
        "qivor_printer_up{address=\"127.0.2.1\"} 1\n"
        "qivor_printer_up{address=\"127.0.2.2\"} 0\n# ",
        "model=\"KORVELT KP-1\"",
        "qivor_collection_printers{result=\"answered\"} 1\n"
        "qivor_collection_printers{result=\"silent\"} 2\n"
        "qivor_collection_printers{result=\"refused\"} 1\n",
        "qivor_collection_duration_seconds ",
    };
    for (const char* part : expected) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
}

// A list that names an address twice still gives one series per address.
TEST(Collection, MetricsFileHasOneSeriesPerAddress) {
    CollectionFixture f;
    TempDir dir;
    f.AddPrinters(2);
    f.Add("127.0.1.1", "other");
    CopyText(f.settings->MetricsFile, dir.File("qivor.prom"));
    CollectionResult result = Collect(f.collection, f.All());
    EXPECT_EQ(result.metricsFile, StepOutcome::Done);
    EXPECT_EQ(result.queries.answered, 3);
    const std::string text = ReadFile(dir.File("qivor.prom"));
    // The first address has one up line directly followed by the second address's line, so the
    // duplicate row adds no series.
    EXPECT_NE(text.find("qivor_printer_up{address=\"127.0.1.1\"} 1\n"
                        "qivor_printer_up{address=\"127.0.1.2\"} 1\n# "),
              std::string::npos)
        << text;
    // The answered count still counts rows, 3, not addresses.
    EXPECT_NE(text.find("qivor_collection_printers{result=\"answered\"} 3\n"), std::string::npos);
}

TEST(Collection, MetricsFileThatCannotBeWrittenIsSaid) {
    CollectionFixture f;
    f.AddPrinters(1);
    CopyText(f.settings->MetricsFile, "/nonexistent/folder/qivor.prom");
    CollectionResult result = Collect(f.collection, f.All());
    EXPECT_EQ(result.metricsFile, StepOutcome::Failed);
    EXPECT_TRUE(result.Failed());
    ASSERT_FALSE(f.ui.messages.empty());
    // The failure is both in the step outcome and in a UI message that starts with the metrics
    // write-error text.
    EXPECT_EQ(f.ui.messages.back().text.rfind(kMetricsWriteErrorText, 0), 0u);
}

TEST(RangeCollection, RefusedRangeChangesNothing) {
    CollectionFixture f;
    f.Add("10.0.0.1");
    RangeScanState& state = f.range;
    // A remembered range is preset so the test can show the refusal leaves it untouched.
    state = RangeScanState{Address("10.0.0.1"), Address("10.0.0.2")};
    // This plan ends at the .255 address and is refused before anything runs: no request, the list
    // still has one row, and one critical message is shown.
    EXPECT_TRUE(Collect(f.collection, f.Range(Address("10.0.0.1"), Address("10.0.0.255"))).refused);
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].text, kRangeEdgeMessage);
    EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(state.LastRangeEnd, Address("10.0.0.2"));
    EXPECT_EQ(f.list->PrinterCount, 1);
    EXPECT_EQ(f.client.TotalCount(), 0);
}

TEST(RangeCollection, CancelAfterTheFirstBatchKeepsThatBatchsAnswers) {
    CollectionFixture f;
    for (int i = 1; i <= 25; ++i) {
        std::string address = "127.0.3." + std::to_string(i);
        // Odd addresses answer and even ones give no response to this OID; the 2 ms delay keeps
        // the batches in flight long enough for the cancel to land.
        if (i % 2 == 1) {
            f.client.AddPrinter(address, "KORVELT KP-" + std::to_string(i));
        } else {
            f.client.SetOutcome(address, ".1.3.6.1.2.1.25.3.2.1.3.1", SnmpOutcome::NoResponse);
        }
        f.client.SetDelay(address, 2ms);
    }
    // Cancel is pressed while the first dialog shows once at least one address is done; the
    // scripted answer true confirms the cancel.
    f.dialog.pressCancel = [](const AcquisitionRunState& run, int showing) {
        return showing == 0 && run.DoneCount >= 1;
    };
    f.dialog.answers = {true};
    f.HoldUntilCancel(5, 10, "127.0.3.");
    ASSERT_FALSE(
        Collect(f.collection, f.Range(Address("127.0.3.1"), Address("127.0.3.25"))).refused);

    // Ten addresses finished; of those only the five odd ones answered, so only they were added,
    // numbered 1 to 5.
    EXPECT_EQ(f.run.DoneCount, 10);
    EXPECT_EQ(Addresses(*f.list), (std::vector<std::string>{"127.0.3.1", "127.0.3.3", "127.0.3.5",
                                                            "127.0.3.7", "127.0.3.9"}));
    EXPECT_EQ(f.list->PrinterTable[4].ID, 5);
}

TEST(RangeCollection, NothingAnsweringAddsNothing) {
    CollectionFixture f;
    f.Add("127.0.4.2");
    ASSERT_FALSE(
        Collect(f.collection, f.Range(Address("127.0.4.1"), Address("127.0.4.3"))).refused);
    // The known silent row stays with No Response, and the empty .1 and .3 add no rows.
    EXPECT_EQ(Addresses(*f.list), std::vector<std::string>{"127.0.4.2"});
    EXPECT_EQ(f.Model(0), "No Response");
    EXPECT_EQ(f.list->PrinterCount, 1);
}

TEST(RangeCommand, OffersTheLastRangeAndAsksAgainWhileRefused) {
    CollectionFixture f;
    RangeScanState& state = f.range;
    std::vector<RangeEntry> offered;
    std::deque<std::optional<RangeEntry>> entries = {
        RangeEntry{Address("127.0.5.9"), Address("127.0.5.1"), "public"}, // reversed: refused
        RangeEntry{Address("127.0.5.1"), Address("127.0.5.2"), "v3:"},    // no profile: refused
        RangeEntry{Address("127.0.5.1"), Address("127.0.5.2"), "v2c:private"},
        std::nullopt, // the second command is cancelled
    };
    // Records each offer and pops the next scripted answer; the four entries must cover every ask,
    // since front on an empty deque is undefined.
    auto ask = [&](const RangeEntry& entry) {
        offered.push_back(entry);
        auto answer = entries.front();
        entries.pop_front();
        return answer;
    };

    const CollectionPlan plan = CommandPlan(*f.settings, CollectionTargets::Range);
    // The first command asks three times: each refused entry shows its message and is offered back
    // as entered, until the valid third entry runs. The second command asks once, gets no answer,
    // and returns none.
    EXPECT_TRUE(CollectAskedRange(f.collection, plan, ask).has_value());
    EXPECT_FALSE(CollectAskedRange(f.collection, plan, ask).has_value());

    ASSERT_EQ(offered.size(), 4u);
    // With no range remembered, the first offer is an all-zero range with the community public.
    EXPECT_EQ(offered[0].start, 0u);
    EXPECT_EQ(offered[0].end, 0u);
    EXPECT_EQ(offered[0].community, "public");
    EXPECT_EQ(offered[1].start, Address("127.0.5.9")); // as entered
    EXPECT_EQ(offered[1].end, Address("127.0.5.1"));
    EXPECT_EQ(offered[2].community, "v3:");
    // The next command offers the last range and community.
    EXPECT_EQ(offered[3].start, Address("127.0.5.1"));
    EXPECT_EQ(offered[3].community, "v2c:private");
    EXPECT_EQ(f.ui.Texts(),
              (std::vector<std::string>{"開始IPアドレスより終了IPアドレスを大きくしてください",
                                        "v3: のあとにSNMPv3プロファイル名を入力してください"}));
    EXPECT_EQ(offered[2].start, Address("127.0.5.1"));
    EXPECT_EQ(offered[2].end, Address("127.0.5.2"));
    EXPECT_EQ(state.LastRangeStart, Address("127.0.5.1"));
    EXPECT_EQ(state.LastCommunity, "v2c:private");
}

} // namespace
} // namespace qivor::testing
