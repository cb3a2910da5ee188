#include "zorp/console.h"
#include "zorp/driver.h"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A file size limit makes a write fail with its message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    zorp::TerminalConsole console;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return zorp::RunZorp(args, console);
}
