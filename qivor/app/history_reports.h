#pragma once

#include <cstdio>
#include <vector>

#include "qivor/app/command_line.h"
#include "qivor/history/usage.h"
#include "qivor/model/clock.h"
#include "qivor/model/user_interface.h"

namespace qivor {

struct Settings;

struct HistoryReportEnvironment {
    UserInterface& ui;
    std::FILE* standardOutput = stdout; // where the report goes without --output or with "-"
    const char* settingsPath = nullptr; // none: "QIVOR.ini" in the current folder
    LocalClock clock = ReadSystemLocalTime;
};

// The pages per printer of a period from the history the settings name, as
// --usage reports them. A history that is missing or cannot be read is shown
// through ui and false given.
bool ReadUsage(const Settings& settings, const UsagePeriod& period, UserInterface& ui,
               std::vector<UsageRow>& rows);

// QIVOR --usage: the pages per printer of the period as CSV. Gives the exit status.
int RunUsage(const HistoryReportOptions& options, HistoryReportEnvironment& env);

// QIVOR --status: the latest status and supply levels of every printer as CSV.
int RunStatus(const HistoryReportOptions& options, HistoryReportEnvironment& env);

// QIVOR --metrics: the latest collection of the history in the text exposition
// format of Prometheus (UTF-8). Gives the exit status.
int RunMetrics(const HistoryReportOptions& options, HistoryReportEnvironment& env);

} // namespace qivor
