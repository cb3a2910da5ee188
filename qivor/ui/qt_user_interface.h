#pragma once

#include <QStringList>
#include <vector>

#include "qivor/model/user_interface.h"

class QWidget;

namespace qivor::ui {

// The file types of a file dialog as Qt's name filters, one
// "description (pattern pattern)" each.
QStringList QtFileFilters(const std::vector<FileFilter>& filters);

// The user at the screen through Qt: message boxes, file dialogs and the wait
// cursor, modal over the main window. Safe to call from any thread: calls from
// other threads are carried out on the GUI thread and wait for the answer.
class QtUserInterface : public UserInterface {
  public:
    explicit QtUserInterface(QWidget* parent = nullptr) : m_parent(parent) {}

    // The window the dialogs are modal over; none means application-modal.
    void SetParent(QWidget* parent) { m_parent = parent; }

    MessageResult ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon,
                              MessageButtons buttons) override;
    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;
    void SetWaitCursor(bool on) override;

  private:
    QWidget* m_parent;
};

} // namespace qivor::ui
