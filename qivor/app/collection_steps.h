#pragma once

#include <string>

#include "qivor/acquisition/acquisition.h"
#include "qivor/schedule/schedule.h"

namespace qivor {

// The steps of a scheduled collection carried out on the program's own list,
// settings and user: the acquisition run, the automatic list file and the
// report mail. It remembers how each step ended so that a caller without a
// window (the command line) can tell success from failure.
class AcquisitionCollectionSteps : public CollectionSteps {
  public:
    explicit AcquisitionCollectionSteps(AcquisitionContext& ctx) : m_ctx(ctx) {}

    bool RunWorking() override;
    void AcquireAll() override;
    bool AutoSaveEnabled() override;
    bool ReportEnabled() override;
    void MakeAutoSaveFileName() override;
    void WriteListFile(const std::string& path) override;
    std::string AutoSaveFile() override;
    void SendReport(const std::string& path) override;

    const AcquisitionOutcome& Outcome() const { return m_outcome; }
    // A list file that was due could not be written (the run's own automatic
    // save included).
    bool WriteFailed() const { return m_writeFailed || m_outcome.saveFailed; }
    bool ReportFailed() const { return m_reportFailed; }
    // The collection or the report could not be noted in the history.
    bool HistoryFailed() const { return m_historyFailed || m_outcome.historyFailed; }

  private:
    AcquisitionContext& m_ctx;
    AcquisitionOutcome m_outcome;
    bool m_nameMade = false;
    bool m_writeFailed = false;
    bool m_reportFailed = false;
    bool m_historyFailed = false;
};

} // namespace qivor
