#include "qivor/app/collect.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "qivor/acquisition/acquisition.h"
#include "qivor/acquisition/range_scan.h"
#include "qivor/app/collection_steps.h"
#include "qivor/model/list_file.h"

namespace qivor {

namespace {

// The list goes to the stream as it would go to a file.
bool WriteListToStream(PrinterList& list, UserInterface& ui, std::FILE* stream) {
    const std::string data = ListFileContents(list);
    bool written = std::fwrite(data.data(), 1, data.size(), stream) == data.size();
    written = std::fflush(stream) == 0 && written;
    if (!written) {
        ShowSystemError(ui, kListWriteErrorText, errno);
        return false;
    }
    list.ListModified = false;
    return true;
}

bool WriteOutput(PrinterList& list, UserInterface& ui, const std::string& path,
                 std::FILE* standardOutput) {
    if (path == "-") {
        return WriteListToStream(list, ui, standardOutput);
    }
    return WriteListFile(list, ui, path.c_str());
}

} // namespace

int RunCollect(const CollectOptions& options, CollectEnvironment& env) {
    auto state = std::make_unique<ProgramState>();
    return RunCollect(options, env, *state);
}

int RunCollect(const CollectOptions& options, CollectEnvironment& env, ProgramState& state) {
    Settings* settings = &state.settings;
    int settingsError = env.settingsPath != nullptr ? LoadSettingsFrom(*settings, env.settingsPath)
                                                    : LoadSettings(*settings);
    if (settingsError != 0) {
        // Defaults in place of the user's settings would query the wrong port and
        // drop the report: nothing is queried.
        ShowSystemError(env.ui, kSettingsReadErrorText, settingsError);
        return kExitNotRun;
    }
    DeriveWorkingValues(*settings);

    PrinterList* list = &state.list;
    ResetList(*list);
    if (!ReadListFile(*list, env.ui, options.listPath.c_str())) {
        return kExitNotRun;
    }

    AcquisitionRunState& run = state.run;
    HeadlessListWindow window(*list);
    AcquisitionContext ctx{*list, *settings, run, env.client, env.ui, window};
    ctx.progress = env.progress;

    bool stopped = false;
    bool failed = false;
    if (options.hasRange) {
        std::optional<AcquisitionOutcome> outcome =
            ScanRange(ctx, state.range, options.rangeFirst, options.rangeLast);
        if (!outcome) {
            return kExitUsage;
        }
        stopped = outcome->stoppedAtAddressCheck;
        failed = outcome->saveFailed;
    } else {
        // The same steps as a scheduled collection, each whatever the one before gave.
        AcquisitionCollectionSteps steps(ctx);
        RunScheduledCollection(state.schedule, steps);
        stopped = steps.Outcome().stoppedAtAddressCheck;
        failed = steps.WriteFailed() || steps.ReportFailed();
    }

    if (options.outputPath) {
        failed = !WriteOutput(*list, env.ui, *options.outputPath, env.standardOutput) || failed;
    }
    if (stopped) {
        return kExitNotRun;
    }
    return failed ? kExitWriteFailed : kExitDone;
}

} // namespace qivor
