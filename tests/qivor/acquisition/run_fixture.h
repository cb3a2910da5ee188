#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qivor/acquisition/acquisition.h"
#include "qivor/model/fixed_text.h"
#include "tests/qivor/support/fake_snmp_client.h"
#include "tests/qivor/support/fake_user_interface.h"

namespace qivor::testing {

// A progress dialog driven by the test: records every showing and question, and
// closes with Cancel once the script says so.
class ScriptedProgressDialog : public ProgressDialog {
  public:
    struct Showing {
        std::string status;
        bool cancelButton;
        std::string firstCounter;
        std::string lastCounter;
        ProgressClose closedBy;
    };

    ProgressClose ShowModal(const AcquisitionRunState& run, std::string_view status,
                            bool cancelButton) override;
    void CloseByRun() override;
    bool AskCancel(const AcquisitionRunState& run, std::string_view question) override;

    // Asked on every poll of a showing (showing number from 0): true presses Cancel.
    std::function<bool(const AcquisitionRunState&, int showing)> pressCancel;
    std::deque<bool> answers; // Yes = true; empty: No

    std::vector<Showing> Showings();
    std::vector<std::string> Questions();
    int ClosesByRun() const { return m_closesByRun; }

  private:
    std::mutex m_mutex;
    std::vector<Showing> m_showings;
    std::vector<std::string> m_questions;
    std::atomic<bool> m_closeRequested{false};
    std::atomic<int> m_closesByRun{0};
};

// One run's worth of state: a list, default settings, a scripted client and user,
// and short pauses so that tests stay quick.
struct RunFixture {
    RunFixture();

    // Appends a live record; gives its index.
    int Add(const std::string& address, const std::string& community = "public");
    // Appends n answering printers 127.0.1.1, 127.0.1.2, ...
    void AddPrinters(int n);
    // Requests to the printers first..last of AddPrinters wait until a cancel has
    // been asked for (at most five seconds), so that it lands in their batch.
    void HoldUntilCancel(int first, int last, const std::string& network = "127.0.1.");
    std::string Model(int index) const {
        return std::string(FieldText(list->PrinterTable[index].Model));
    }

    std::unique_ptr<PrinterList> list;
    std::unique_ptr<Settings> settings;
    AcquisitionRunState run;
    FakeSnmpClient client;
    FakeUserInterface ui;
    ScriptedProgressDialog dialog;
    AcquisitionContext ctx;
};

} // namespace qivor::testing
