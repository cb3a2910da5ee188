// QIVOR: the printer information tool. Without arguments it is a window program;
// "--collect" runs a collection from the command line with no display, "--usage"
// and "--status" report from the collection history.

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "qivor/app/collect.h"
#include "qivor/app/command_line.h"
#include "qivor/app/history_reports.h"
#include "qivor/app/program_state.h"
#include "qivor/app/terminal.h"
#include "qivor/app/window_display.h"
#include "qivor/model/text_encoding.h"
#include "qivor/snmp/netsnmp_client.h"

#ifdef QIVOR_WITH_WINDOW
#include "qivor/ui/window_main.h"
#endif

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // A closed output pipe is a failed write (exit status 3), not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a file size limit: the write fails with its message, and no
    // temporary file is left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    qivor::CommandLine line = qivor::ParseCommandLine(args);
    // The program's one state, used by the window or the command line alike.
    auto state = std::make_unique<qivor::ProgramState>();
    std::string usage = qivor::Utf8ToConsole(qivor::kUsage);

    switch (line.mode) {
    case qivor::CommandMode::Help:
        std::fputs(usage.c_str(), stdout);
        return std::fflush(stdout) == 0 ? qivor::kExitDone : qivor::kExitWriteFailed;
    case qivor::CommandMode::Version:
        std::printf("QIVOR %s\n", QIVOR_VERSION);
        return std::fflush(stdout) == 0 ? qivor::kExitDone : qivor::kExitWriteFailed;
    case qivor::CommandMode::Error:
        std::fprintf(stderr, "QIVOR: %s\n%s", qivor::Utf8ToConsole(line.error).c_str(),
                     usage.c_str());
        return qivor::kExitUsage;
    default:
        break;
    }
    // Before anything reads a file: QIVOR.ini, the list and the save folder are
    // then found in the folder named, for the window as for the command line.
    if (!qivor::ChangeDirectories(line.directories, stderr)) {
        return qivor::kExitNotRun;
    }

    switch (line.mode) {
    case qivor::CommandMode::Window: {
#ifdef QIVOR_WITH_WINDOW
        if (!qivor::DisplayAvailable(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                     std::getenv("QT_QPA_PLATFORM"))) {
            std::fputs(qivor::Utf8ToConsole(qivor::kNoDisplayMessage).c_str(), stderr);
            return qivor::kExitUsage;
        }
        return qivor::ui::RunWindow(argc, argv, *state);
#else
        // The window is not part of this build: say how the program is used.
        std::fputs(usage.c_str(), stderr);
        return qivor::kExitUsage;
#endif
    }
    case qivor::CommandMode::Usage:
    case qivor::CommandMode::Status:
    case qivor::CommandMode::Metrics: {
        // Reports read the history only: no network, no progress.
        qivor::TerminalUserInterface ui(stdin, stderr, isatty(STDIN_FILENO) != 0);
        qivor::HistoryReportEnvironment env{ui};
        switch (line.mode) {
        case qivor::CommandMode::Usage:
            return qivor::RunUsage(line.report, env);
        case qivor::CommandMode::Status:
            return qivor::RunStatus(line.report, env);
        default:
            return qivor::RunMetrics(line.report, env);
        }
    }
    default:
        break;
    }

    bool errorIsTerminal = isatty(STDERR_FILENO) != 0;
    qivor::TerminalUserInterface ui(stdin, stderr, isatty(STDIN_FILENO) != 0);
    qivor::TerminalProgress progress(stderr, errorIsTerminal);
    qivor::NetSnmpClient client;
    qivor::CollectEnvironment env{ui, client};
    env.standardOutputIsTerminal = isatty(STDOUT_FILENO) != 0;
    // cron and systemd keep standard error: the notes go there, terminal or not.
    env.notes = stderr;
    // Without a terminal there is no progress line, and so nothing to wait for at the end.
    if (errorIsTerminal) {
        env.progress = &progress;
    }
    return qivor::RunCollect(line.collect, env, *state);
}
