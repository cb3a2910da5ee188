#pragma once

#include <QMainWindow>

#include "qivor/ui/window_commands.h"

namespace qivor {
struct ProgramState;
class UserInterface;
} // namespace qivor

namespace qivor::ui {

// QIVOR's main window: menus, toolbar, status bar and the printer list.
class MainFrame : public QMainWindow {
    Q_OBJECT

  public:
    MainFrame(ProgramState& state, UserInterface& ui, QWidget* parent = nullptr);

    // The hooks of the commands whose dialogs live elsewhere.
    WindowCommands& Commands() { return m_commands; }

  private:
    ProgramState& m_state;
    UserInterface& m_ui;
    WindowCommands m_commands;
};

} // namespace qivor::ui
