#include "qivor/app/collection_steps.h"

#include "qivor/history/report_usage.h"
#include "qivor/mail/send_report.h"
#include "qivor/model/list_file.h"

#include <string>
#include <vector>

namespace qivor {

bool AcquisitionCollectionSteps::RunWorking() {
    return m_ctx.run.RunWorking;
}

void AcquisitionCollectionSteps::AcquireAll() {
    m_outcome = ::qivor::AcquireAll(m_ctx);
}

bool AcquisitionCollectionSteps::AutoSaveEnabled() {
    return m_ctx.settings.AutoSaveEnabled;
}

bool AcquisitionCollectionSteps::ReportEnabled() {
    return m_ctx.settings.ReportEnabled;
}

void AcquisitionCollectionSteps::MakeAutoSaveFileName() {
    m_nameMade = ::qivor::MakeAutoSaveFileName(m_ctx.list, m_ctx.ui,
                                               SaveFolder(m_ctx.settings).c_str(), m_ctx.clock());
}

void AcquisitionCollectionSteps::WriteListFile(const std::string& path) {
    // A name that could not be made has been reported already; there is nothing
    // to write to.
    if (!m_nameMade || !::qivor::WriteListFile(m_ctx.list, m_ctx.ui, path.c_str())) {
        m_writeFailed = true;
    }
}

std::string AcquisitionCollectionSteps::AutoSaveFile() {
    return m_ctx.list.AutoSaveFile;
}

void AcquisitionCollectionSteps::SendReport(const std::string& path) {
    const Settings& settings = m_ctx.settings;
    std::vector<std::string> attachments{path};
    const bool reportDue = settings.ReportEnabled;
    // A history that failed for this collection has been reported once already;
    // the report then goes without anything from it.
    const bool historyUsable = !m_outcome.historyFailed;
    if (reportDue && historyUsable && settings.UsageAttached) {
        // Without its usage file the report still goes out, with the list alone.
        const std::string usage = WriteReportUsage(settings, m_ctx.clock(), m_ctx.ui);
        if (usage.empty()) {
            m_writeFailed = true;
        } else {
            attachments.push_back(usage);
        }
    }
    m_reportFailed = !::qivor::SendReport(settings, attachments, m_ctx.ui);
    if (reportDue && historyUsable && !m_reportFailed &&
        !NoteReportSent(settings, m_ctx.clock(), m_ctx.ui)) {
        m_historyFailed = true;
    }
}

} // namespace qivor
