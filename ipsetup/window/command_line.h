#pragma once

#include "ipsetup/protocol/exchanges.h"
#include "ipsetup/protocol/udp_endpoint.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace ipsetup {

enum class RunMode { Window, Search, Info, Set, Restart };

struct Invocation {
    EndpointSettings endpoint;
    RunMode mode = RunMode::Window;
    std::string mac;        // upper case
    ServerAddresses fields; // --set and --restart
};

struct ParsedArguments {
    bool ok = false;
    Invocation invocation;
    std::string problem; // what was wrong, when !ok
    // The problem is an argument that is none of ours; it may still be one
    // the window toolkit takes for itself.
    bool unknownArgument = false;
};

inline constexpr int kExitDone = 0;
inline constexpr int kExitNotDone = 1;
inline constexpr int kExitUsage = 2;

// The arguments behind the program name: options first, then at most one mode.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

// True when the arguments ask for a mode, so no window is wanted.
bool AsksForCommandLine(const std::vector<std::string>& arguments);

// The usage (UTF-8): the forms of the command line and what each option does.
std::string UsageText();

// Where --help and --version appear, they are answered before anything else.
enum class EarlyAnswer { None, Help, Version };
EarlyAnswer FindEarlyAnswer(const std::vector<std::string>& arguments);

// The arguments without the window toolkit's own options (-platform NAME,
// -style NAME, -reverse, ...), which the toolkit takes for itself.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& arguments);

// Whether the window can have a screen: a display named in the environment
// (values as given; null or empty when unset) or a platform chosen for the
// toolkit, in the environment or with -platform.
bool DisplayNamed(const char* qpaPlatform, const char* waylandDisplay, const char* display,
                  const std::vector<std::string>& arguments);

// Said, with the usage, when the window is wanted and there is no display.
std::string NoDisplayText();

// Runs one mode. Results go to out; messages (UTF-8) to report, one call each.
int RunCommandLine(const Invocation& invocation, std::ostream& out,
                   const std::function<void(const std::string&)>& report);

} // namespace ipsetup
