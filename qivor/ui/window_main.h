#pragma once

namespace qivor {
struct ProgramState;
}

namespace qivor::ui {

// Starts the window toolkit, opens the main window on state and runs until the
// window is closed; gives the exit status. When the toolkit cannot open its
// display it says so, names the command-line modes and gives 2 instead of
// aborting.
int RunWindow(int argc, char** argv, ProgramState& state);

} // namespace qivor::ui
