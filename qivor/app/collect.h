#pragma once

#include <cstdio>
#include <string>

#include "qivor/acquisition/progress.h"
#include "qivor/app/collection.h"
#include "qivor/app/command_line.h"
#include "qivor/app/program_state.h"
#include "qivor/model/clock.h"
#include "qivor/model/user_interface.h"
#include "qivor/settings/settings.h"
#include "qivor/snmp/snmp_client.h"

namespace qivor {

// Exit statuses of QIVOR's command line.
constexpr int kExitDone = 0;   // everything went through (silent printers included)
constexpr int kExitNotRun = 1; // the settings or the list could not be read, or no usable address
constexpr int kExitUsage = 2;  // command-line error or refused range
constexpr int kExitWriteFailed = 3; // the run went through but a file or the mail failed

struct CollectEnvironment {
    UserInterface& ui;
    SnmpClient& client;
    ProgressDialog* progress = nullptr;
    std::FILE* standardOutput = stdout; // where "--output -" writes
    // A terminal gets the list in its own character set, anything else the
    // list file's own bytes.
    bool standardOutputIsTerminal = false;
    const char* settingsPath = nullptr; // none: "QIVOR.ini" in the current folder
    // Where the command line's own lines go (no settings file, nothing keeps the
    // result, the closing summary), in the console's character set; none: nowhere.
    std::FILE* notes = nullptr;
    LocalClock clock = ReadSystemLocalTime;
};

// The closing summary of a collection as one line (UTF-8, no line end): the
// queries, the list file and the report mail.
std::string SummaryLine(const CollectionResult& result);

// QIVOR --collect: loads the settings, reads the list, runs a scheduled-style
// collection or a range scan, writes --output, and gives the exit status. Works on
// the program's state (the one the window would use); the form without it makes
// a state of its own.
int RunCollect(const CollectOptions& options, CollectEnvironment& env, ProgramState& state);
int RunCollect(const CollectOptions& options, CollectEnvironment& env);

} // namespace qivor
