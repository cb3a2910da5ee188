#pragma once

#include <string>
#include <vector>

namespace ipsetup::testing {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end with no standard input; environment entries
// "NAME=value" are added to (or replace) the test's own.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {});

} // namespace ipsetup::testing
