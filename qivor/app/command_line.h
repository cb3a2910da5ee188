#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qivor {

constexpr std::string_view kUsage =
    "usage: QIVOR --collect LIST.csv [--range FIRST LAST] [--output FILE]\n"
    "  --collect LIST.csv   query every printer of the list (\"QIVOR.ini\" of the current folder\n"
    "                       gives the settings); with automatic saving or the report mail on,\n"
    "                       the result is saved as a new QIVOR_<date and time>.csv\n"
    "  --range FIRST LAST   instead, scan the addresses FIRST to LAST (such as 192.168.1.1)\n"
    "                       for printers and keep those that answer in the list\n"
    "  --output FILE        also write the resulting list to FILE (\"-\": standard output)\n";

struct CollectOptions {
    std::string listPath;
    bool hasRange = false;
    uint32_t rangeFirst = 0; // first octet most significant
    uint32_t rangeLast = 0;
    std::optional<std::string> outputPath; // "-" is standard output
};

enum class CommandMode {
    Window,  // no arguments
    Collect, // --collect
    Error,   // anything the command line does not take; error says what
};

struct CommandLine {
    CommandMode mode = CommandMode::Window;
    CollectOptions collect;
    std::string error;
};

// Reads the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

} // namespace qivor
