#include "qivor/app/collection_steps.h"

#include "qivor/mail/send_report.h"
#include "qivor/model/list_file.h"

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
    m_nameMade = ::qivor::MakeAutoSaveFileName(m_ctx.list, m_ctx.ui, m_ctx.settings.DefalutSavePath,
                                               m_ctx.clock());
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
    m_reportFailed = !::qivor::SendReport(m_ctx.settings, std::vector<std::string>{path}, m_ctx.ui);
}

} // namespace qivor
