#pragma once

#include <QMainWindow>
#include <QMap>
#include <memory>

#include "qivor/app/collection.h"
#include "qivor/app/edit_commands.h"
#include "qivor/app/file_commands.h"
#include "qivor/ui/window_commands.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QTimer;

namespace qivor::ui {

class PrinterListModel;

// Command numbers of the main window's menus, keys and toolbar.
enum CommandId : int {
    kSeparator = 0,
    kCmdNew = 32777,
    kCmdOpen = 57601,
    kCmdSave = 32776,
    kCmdSaveAs = 32775,
    kCmdExit = 57665,
    kCmdAcquire = 32774,
    kCmdAcquireRange = 32795,
    kCmdRepeatSettings = 32805,
    kCmdEnvironment = 32807,
    kCmdDelete = 32783,
    kCmdAdd = 32781,
    kCmdChange = 32782,
    kCmdResetIds = 32791,
    kCmdMoveUp = 32788,
    kCmdMoveDown = 32789,
    kCmdAbout = 57664,
    kCmdToolBar = 59392,
    kCmdUndo = 57643,
    kCmdCut = 57635,
    kCmdCopy = 57634,
    kCmdPaste = 57637,
    kCmdPrint = 57607,
    // Beside the list: find printers by a piece of text.
    kCmdFind = 32840,
    // The pages per printer of a period, from the collection history.
    kCmdUsage = 32841,
    // The selected printer's page: supplies, conditions, alerts, pages, charts.
    kCmdDetails = 32842,
    // The list's context menu.
    kCmdAcquireSelected = 32812,
    kCmdContextDelete = 32811,
    kCmdContextAdd = 32814,
    kCmdContextChange = 32816,
};

// QIVOR's main window: menus, toolbar and status bar with every command, the
// printer list, and the one-second timer of the schedule. Everything it does is
// the core's: it only forwards commands and draws the table. Its actions are
// named "action<number>" after their command numbers.
class MainFrame : public QMainWindow, public ListWindow {
    Q_OBJECT

  public:
    // Makes the window's part of the start-up on state (settings already loaded):
    // empty table, working values, armed schedule, timer running.
    MainFrame(ProgramState& state, UserInterface& ui, SnmpClient& client,
              QWidget* parent = nullptr);
    ~MainFrame() override;

    // The start-up list of the settings, once the window is shown.
    void LoadStartupList();

    // The hooks of the commands whose dialogs live elsewhere; entries without a
    // hook stay disabled.
    void SetCommands(WindowCommands commands);
    // What a collection started from this window works on (the hooks use it; its
    // progress dialog can be set here).
    CollectionContext& Acquisition() { return m_acquisition; }
    // The rows the user has selected, in row order.
    ListSelection Selection() const;

    // For tests: another printer settings dialog, another clock.
    void SetEntryDialog(PrinterEntryDialog* dialog);
    void SetClock(LocalClock clock);

    QAction* Action(int command) const { return m_actions.value(command); }
    QTableView* ListView() const { return m_view; }
    QLineEdit* FilterField() const { return m_filterEdit; }
    PrinterListModel* Model() const { return m_model; }

    // ListWindow: may be called from a run's own thread; carried out on the GUI thread.
    void FillList() override;
    void SetListTitle(const char* path) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateListView();
    QWidget* CreateFilterBar();
    void UpdateFilterCount();
    void UpdateHookedActions();
    bool RunBusy() const;
    void SelectOnly(int row); // the row alone selected, current and in view
    // A command that must wait for the running collection: the status bar says
    // what the window waits for.
    void ShowWaitingForRun();
    // A close asked while a collection worked happens once it is over.
    void CloseIfAskedDuringRun();

    void OnExit();
    void OnAbout();
    void OnAdd();
    void OnChange();
    void OnDelete();
    void OnMove(int step);
    void OnResetIds();
    void OnAcquireSelected();
    void OnCopy();
    void OnFind();
    void OnUsage();
    void OnDetails();
    void OnColumnClick(int column);
    // Rebuilds the rows; while the search field has the window's focus, the texts the
    // search compares are made as soon as the window is idle, so that the next
    // key typed finds them made.
    void RefillList();
    void PrepareSearchWhenIdle();
    void OnContextMenu(const QPoint& position);
    void OnTimer();

    ProgramState& m_state;
    UserInterface& m_ui;
    CollectionContext m_acquisition;
    FileCommandContext m_files;
    WindowCommands m_commands;
    std::unique_ptr<PrinterEntryDialog> m_ownEntryDialog;
    PrinterEntryDialog* m_entryDialog;
    std::string m_programName;
    QMap<int, QAction*> m_actions;
    QMenu* m_viewMenu = nullptr;
    QTableView* m_view = nullptr;
    PrinterListModel* m_model = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    QLabel* m_filterCount = nullptr;
    QTimer* m_timer = nullptr;
    bool m_closeAfterRun = false;
};

} // namespace qivor::ui
