// QIVOR: the printer information tool. Without arguments it is a window program;
// "--collect" runs a collection from the command line with no display.

#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "qivor/app/collect.h"
#include "qivor/app/command_line.h"
#include "qivor/app/terminal.h"
#include "qivor/snmp/netsnmp_client.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // A closed output pipe is a failed write (exit status 3), not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    qivor::CommandLine line = qivor::ParseCommandLine(args);

    switch (line.mode) {
    case qivor::CommandMode::Window:
        // The window is not part of this build: say how the program is used.
        std::fputs(qivor::kUsage.data(), stderr);
        return qivor::kExitUsage;
    case qivor::CommandMode::Error:
        std::fprintf(stderr, "QIVOR: %s\n%s", line.error.c_str(), qivor::kUsage.data());
        return qivor::kExitUsage;
    case qivor::CommandMode::Collect:
        break;
    }

    bool errorIsTerminal = isatty(STDERR_FILENO) != 0;
    qivor::TerminalUserInterface ui(stdin, stderr, isatty(STDIN_FILENO) != 0);
    qivor::TerminalProgress progress(stderr, errorIsTerminal);
    qivor::NetSnmpClient client;
    qivor::CollectEnvironment env{ui, client};
    // Without a terminal there is no progress line, and so nothing to wait for at the end.
    if (errorIsTerminal) {
        env.progress = &progress;
    }
    return qivor::RunCollect(line.collect, env);
}
