/*
 * Implements the scripted progress dialog and the run fixture. ShowModal records a showing, then
 * polls every millisecond until CloseByRun has been called, the run is Over, or pressCancel asks
 * for a cancel. It stores the counter at the start and at the close. A mutex guards the showings
 * and questions, which the run's threads fill while tests read copies. The fixture builds an empty
 * list and file-less settings, and wires them with its client, user, dialog and short pauses into
 * one context.
 */
#include "tests/qivor/acquisition/run_fixture.h"

#include <chrono>
#include <thread>

namespace qivor::testing {

ProgressClose ScriptedProgressDialog::ShowModal(const AcquisitionRunState& run,
                                                std::string_view status, bool cancelButton) {
    int number = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        number = static_cast<int>(m_showings.size());
        // The first counter is taken when the showing opens, and closedBy defaults to ByRun until
        // the loop decides.
        m_showings.push_back({std::string(status), cancelButton,
                              CounterText(run.DoneCount, run.TargetCount), "",
                              ProgressClose::ByRun});
    }
    ProgressClose how = ProgressClose::ByRun;
    for (;;) {
        // exchange(false) consumes a close request, so one call to CloseByRun ends exactly one
        // showing. A request made between showings ends the next one.
        if (m_closeRequested.exchange(false) || run.CancelState.load() == CancelStep::Over) {
            break;
        }
        // pressCancel is asked only while a cancel button is shown.
        if (cancelButton && pressCancel && pressCancel(run, number)) {
            how = ProgressClose::Cancel;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_showings[number].lastCounter = CounterText(run.DoneCount, run.TargetCount);
    m_showings[number].closedBy = how;
    return how;
}

void ScriptedProgressDialog::CloseByRun() {
    m_closeRequested = true;
    ++m_closesByRun;
}

bool ScriptedProgressDialog::AskCancel(const AcquisitionRunState&, std::string_view question) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_questions.emplace_back(question);
    // An empty answer queue means No.
    if (answers.empty()) {
        return false;
    }
    bool yes = answers.front();
    answers.pop_front();
    return yes;
}

// Returns a copy taken under the lock, so callers never read the vector while the dialog is
// changing it.
std::vector<ScriptedProgressDialog::Showing> ScriptedProgressDialog::Showings() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_showings;
}

std::vector<std::string> ScriptedProgressDialog::Questions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_questions;
}

namespace {

std::unique_ptr<Settings> DefaultSettings() {
    auto settings = std::make_unique<Settings>();
    // The path is not meant to exist, so the settings stay at what LoadSettingsFrom gives without
    // a file.
    LoadSettingsFrom(*settings, "/nonexistent/QIVOR.ini");
    DeriveWorkingValues(*settings);
    return settings;
}

std::unique_ptr<PrinterList> EmptyList() {
    auto list = std::make_unique<PrinterList>();
    ResetList(*list);
    return list;
}

} // namespace

RunFixture::RunFixture()
    : list(EmptyList()), settings(DefaultSettings()), ctx{*list, *settings, run, client, ui} {
    ctx.progress = &dialog;
    // Short pauses keep batch and cancel waits to milliseconds.
    ctx.timing.startPause = std::chrono::milliseconds(1);
    ctx.timing.endPause = std::chrono::milliseconds(5);
    ctx.timing.cancelledPause = std::chrono::milliseconds(20);
    ctx.progressTiming.poll = std::chrono::milliseconds(1);
}

int RunFixture::Add(const std::string& address, const std::string& community) {
    PrinterRecord record{};
    // The ID follows the position at the end mark, so IDs stay equal to index + 1.
    record.ID = EndIndex(*list) + 1;
    CopyText(record.IPAddress, address);
    CopyText(record.Community, community);
    int index = AppendRecord(*list, record);
    EXPECT_GE(index, 0);
    // PrinterCount is recounted after each append, so it matches the live records.
    list->PrinterCount = CountLiveRecords(*list);
    return index;
}

void RunFixture::AddPrinters(int n) {
    for (int i = 1; i <= n; ++i) {
        std::string address = "127.0.1." + std::to_string(i);
        client.AddPrinter(address, "KORVELT KP-" + std::to_string(i));
        Add(address);
    }
}

void RunFixture::HoldUntilCancel(int first, int last, const std::string& network) {
    client.SetHook([this, first, last, network](const FakeSnmpClient::Request& request) {
        if (request.Agent.rfind(network, 0) != 0) {
            return;
        }
        int host = std::stoi(request.Agent.substr(network.size()));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // A request waits while its host is in first..last and the run is Running. The five-second
        // deadline keeps a test from hanging if no cancel ever comes.
        while (host >= first && host <= last && run.CancelState.load() == CancelStep::Running &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

} // namespace qivor::testing
