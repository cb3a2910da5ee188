#include "zorp/console.h"
#include "zorp/driver.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    zorp::TerminalConsole console;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return zorp::RunZorp(args, console);
}
