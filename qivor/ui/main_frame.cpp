/*
 * Builds the program's main window around the printer table. Each entry of one command table
 * becomes a QAction, and the menus, toolbar, keys and the list's context menu all share these
 * actions. Each action forwards to a core function, passing the program state, the UI and this
 * window as the ListWindow. Before most commands, RunBusy checks whether a collection run is
 * working; if so, the command is dropped or reports what it waits for. A close asked meanwhile is
 * kept in m_closeAfterRun and carried out later by CloseIfAskedDuringRun. A one-second timer
 * drives the schedule and that pending close, and the table shows PrinterListModel's rows,
 * narrowed by the search field.
 */
#include "qivor/ui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "qivor/model/list_file_line.h"
#include "qivor/model/text_encoding.h"
#include "qivor/ui/about_dialog.h"
#include "qivor/ui/command_icons.h"
#include "qivor/ui/gui_thread.h"
#include "qivor/ui/list_cell_delegate.h"
#include "qivor/ui/printer_list_model.h"
#include "qivor/ui/printer_page.h"
#include "qivor/ui/printer_settings_dialog.h"
#include "qivor/ui/usage_window.h"

namespace qivor::ui {

namespace {

// Shown whenever no command prompt is in the status bar; CreateStatusBar puts it back each time
// the message becomes empty.
constexpr char kIdleText[] = "レディ";

// One command: its menu text in Qt's form (the key is shown by Qt from the
// shortcut), keys, status-bar prompt, tooltip and theme icon name.
struct CommandEntry {
    // Key of m_actions and the suffix of the action's object name; 0 is not used here, because the
    // menu and toolbar id lists use it for separators.
    int id;
    // UTF-8; the '&' marks the mnemonic and is removed to make the tooltip when tip is null.
    const char* text;
    const char* keys; // portable key sequences separated by ";"
    // Status-bar text while the action is hovered; null sets no status tip.
    const char* prompt;
    // Null makes the tooltip the menu text without its '&'.
    const char* tip;
    const char* themeIcon; // for the commands without a picture of our own (menus only)
    bool enabled;          // false: the command has no handler and stays disabled
};

// clang-format off
const CommandEntry kCommands[] = {
    {kCmdNew, "新規作成(&N)", "Ctrl+N", "新規にファイルを作成", "新規作成",
     "document-new", true},
    {kCmdOpen, "開く(&O)...", "Ctrl+O", "既存のファイルを開く", "開く",
     "document-open", true},
    {kCmdSave, "上書き保存(&S)", "Ctrl+S", nullptr, nullptr,
     "document-save", true},
    {kCmdSaveAs, "名前を付けて保存(&A)...", "", "作業中のファイルを新しい名前で保存",
     "名前を付けて保存", "document-save-as", true},
    // The prompt of Exit has a backslash, not a line break, before its last word:
    // the whole text is the prompt and there is no tooltip.
    {kCmdExit, "アプリケーションの終了(&X)", "", "アプリケーションを終了し、ファイルの保存を指示\\終了",
     nullptr, "application-exit", true},
    {kCmdAcquire, "プリンタ情報取得", "F5", "プリンタ情報の取得を開始します", "プリンタ情報取得",
     "view-refresh", true},
    {kCmdAcquireRange, "IPアドレス範囲取得...", "", "IPアドレス範囲でプリンタ情報取得をします",
     "IPアドレス情報取得", nullptr, true},
    {kCmdRepeatSettings, "繰り返し取得設定...", "", "繰り返し取得を設定します", "繰り返し取得設定",
     nullptr, true},
    {kCmdEnvironment, "環境設定...", "", "環境設定", "環境設定", nullptr,
     true},
    {kCmdDelete, "プリンタ削除...", "Del", "登録されているプリンタ情報を削除します",
     "プリンタ削除", "list-remove", true},
    {kCmdAdd, "プリンタ追加...", "Ins", "新規にプリンタ設定を追加します", "プリンタ追加",
     "list-add", true},
    {kCmdChange, "プリンタ設定変更...", "", "プリンタの設定情報を変更します", "プリンタ設定変更",
     "document-properties", true},
    {kCmdResetIds, "ID のリセット", "", "ID を採番します", "ID のリセット",
     "view-sort-ascending", true},
    {kCmdMoveUp, "上移動", "", "プリンタリストを上に移動します", "上移動", "go-up", true},
    {kCmdMoveDown, "下移動", "", "プリンタリストを下に移動します", "下移動", "go-down", true},
    {kCmdAbout, "バージョン情報 QIVOR(&A)...", "",
     "プログラム情報、バージョン、著作権を表示します。", "バージョン情報", "help-about", true},
    {kCmdUndo, "元に戻す(&U)", "Ctrl+Z;Alt+Backspace", nullptr, nullptr, "edit-undo", false},
    {kCmdCut, "切り取り(&T)", "Ctrl+X;Shift+Del", nullptr, "切り取り", "edit-cut", false},
    {kCmdCopy, "コピー(&C)", "Ctrl+C;Ctrl+Ins", "選択しているプリンタをテキストでコピーします", "コピー",
     "edit-copy", true},
    {kCmdPaste, "貼り付け(&P)", "Ctrl+V;Shift+Ins", nullptr, "貼り付け", "edit-paste", false},
    {kCmdPrint, "印刷", "", nullptr, "印刷", "document-print", false},
    {kCmdFind, "プリンタの検索", "Ctrl+F", "入力した文字を含むプリンタだけを一覧に表示します",
     "プリンタの検索", "edit-find", true},
    {kCmdUsage, "印刷枚数の集計...", "Ctrl+U", "期間ごとの印刷枚数をプリンタ別に表示します",
     "印刷枚数の集計", nullptr, true},
    {kCmdDetails, "詳細...", "Ctrl+I", "選択しているプリンタの消耗品、状態、印刷枚数を表示します",
     "詳細", nullptr, true},
    {kCmdAcquireSelected, "選択プリンタの情報取得", "", "選択しているプリンタ情報の取得を開始します",
     "選択プリンタ情報取得", nullptr, true},
    {kCmdContextDelete, "プリンタ削除...", "", "登録されているプリンタ情報を削除します",
     "プリンタ削除", nullptr, true},
    {kCmdContextAdd, "プリンタ追加...", "", "新規にプリンタ設定を追加します", "プリンタ追加",
     nullptr, true},
    {kCmdContextChange, "プリンタ設定変更...", "", "プリンタの設定情報を変更します",
     "プリンタ設定変更", nullptr, true},
};
// clang-format on

} // namespace

// m_acquisition gets the list, settings, run state, SNMP client and UI, then this window as the
// list window, then the range settings; m_files gets the state, the UI and this window.
MainFrame::MainFrame(ProgramState& state, UserInterface& ui, SnmpClient& client, QWidget* parent)
    : QMainWindow(parent), m_state(state),
      m_ui(ui), m_acquisition{{state.list, state.settings, state.run, client, ui},
                              *this,
                              state.range},
      m_files{state, ui, *this}, m_programName(ProgramName()) {
    setObjectName(QStringLiteral("mainFrame"));
    // The window owns a default entry dialog; m_entryDialog points at it until SetEntryDialog
    // substitutes another.
    m_ownEntryDialog = std::make_unique<QtPrinterEntryDialog>(ui, this);
    m_entryDialog = m_ownEntryDialog.get();

    // Order matters: the menus and toolbar take the actions CreateActions makes, and CreateToolBar
    // fills m_viewMenu, which CreateMenus creates.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateListView();

    // The first Refill reads the table as PrepareMainWindow left it.
    PrepareMainWindow(m_state);
    m_model->Refill();
    SetListTitle("");

    // The timer is the window's child, so Qt deletes it with the window; each tick runs OnTimer
    // for the schedule and a pending close.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("scheduleTimer"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &MainFrame::OnTimer);
    m_timer->start();
    resize(1280, 640);
}

MainFrame::~MainFrame() = default;

// Turns every kCommands entry into a QAction owned by the window and stored by its id, then
// connects the handlers. The four hooked commands end up disabled here, because no hook is set
// until SetCommands.
void MainFrame::CreateActions() {
    for (const CommandEntry& command : kCommands) {
        auto* action = new QAction(QString::fromUtf8(command.text), this);
        action->setObjectName(QStringLiteral("action%1").arg(command.id));
        QList<QKeySequence> keys;
        // Keys are split at ';': "Ctrl+Z;Alt+Backspace" gives two shortcuts, and "" gives none,
        // because empty parts are skipped. PortableText reads the English key names whatever the
        // locale.
        for (const QString& key :
             QString::fromUtf8(command.keys).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            keys << QKeySequence(key, QKeySequence::PortableText);
        action->setShortcuts(keys);
        if (command.prompt != nullptr)
            action->setStatusTip(QString::fromUtf8(command.prompt));
        // Without a tip, e.g. "上書き保存(&S)" gives the tooltip "上書き保存(S)".
        action->setToolTip(command.tip != nullptr ? QString::fromUtf8(command.tip)
                                                  : action->text().remove(QLatin1Char('&')));
        // The toolbar's pictures are the program's own; a theme may only add
        // pictures to menu entries, where nothing stands in for a missing one.
        QIcon icon = CommandIcon(command.id);
        if (icon.isNull() && command.themeIcon != nullptr)
            icon = QIcon::fromTheme(QString::fromLatin1(command.themeIcon));
        action->setIcon(icon);
        // Entries marked false stay disabled for good: none of the connections below reaches them.
        action->setEnabled(command.enabled);
        m_actions.insert(command.id, action);
        addAction(action); // keys work whether or not the action is on a visible bar
    }

    // File commands are silently ignored while a run is busy; unlike the hooked commands, they
    // leave the status bar alone.
    connect(Action(kCmdNew), &QAction::triggered, this, [this] {
        if (!RunBusy())
            NewList(m_files);
    });
    connect(Action(kCmdOpen), &QAction::triggered, this, [this] {
        if (!RunBusy())
            OpenList(m_files);
    });
    connect(Action(kCmdSave), &QAction::triggered, this, [this] {
        if (!RunBusy())
            SaveList(m_files);
    });
    connect(Action(kCmdSaveAs), &QAction::triggered, this, [this] {
        if (!RunBusy())
            SaveListAs(m_files);
    });
    connect(Action(kCmdExit), &QAction::triggered, this, &MainFrame::OnExit);
    connect(Action(kCmdAbout), &QAction::triggered, this, &MainFrame::OnAbout);
    // The menu and context-menu versions of add, change and delete run the same slot.
    for (int id : {kCmdAdd, kCmdContextAdd})
        connect(Action(id), &QAction::triggered, this, &MainFrame::OnAdd);
    for (int id : {kCmdChange, kCmdContextChange})
        connect(Action(id), &QAction::triggered, this, &MainFrame::OnChange);
    for (int id : {kCmdDelete, kCmdContextDelete})
        connect(Action(id), &QAction::triggered, this, &MainFrame::OnDelete);
    // OnMove picks the core function by the sign: -1 moves up, 1 moves down.
    connect(Action(kCmdMoveUp), &QAction::triggered, this, [this] { OnMove(-1); });
    connect(Action(kCmdMoveDown), &QAction::triggered, this, [this] { OnMove(1); });
    connect(Action(kCmdResetIds), &QAction::triggered, this, &MainFrame::OnResetIds);
    connect(Action(kCmdAcquireSelected), &QAction::triggered, this, &MainFrame::OnAcquireSelected);
    connect(Action(kCmdCopy), &QAction::triggered, this, &MainFrame::OnCopy);
    connect(Action(kCmdFind), &QAction::triggered, this, &MainFrame::OnFind);
    connect(Action(kCmdUsage), &QAction::triggered, this, &MainFrame::OnUsage);
    connect(Action(kCmdDetails), &QAction::triggered, this, &MainFrame::OnDetails);

    // The hooked commands call whatever hook is set at the time.
    auto hook = [this](int id, std::function<void()> WindowCommands::*member) {
        // The member pointer is captured rather than the function, so the call reads m_commands at
        // trigger time.
        connect(Action(id), &QAction::triggered, this, [this, member] {
            // Busy: the status bar names the run's current stage and the command is dropped.
            if (RunBusy()) {
                ShowWaitingForRun();
                return;
            }
            // An unset hook does nothing; UpdateHookedActions keeps its action disabled anyway.
            if (m_commands.*member)
                (m_commands.*member)();
            // If Exit or a close was asked while the hook ran, the window closes here once RunBusy
            // is false.
            CloseIfAskedDuringRun();
        });
    };
    hook(kCmdAcquire, &WindowCommands::AcquireAll);
    hook(kCmdAcquireRange, &WindowCommands::AcquireRange);
    hook(kCmdRepeatSettings, &WindowCommands::RepeatSettings);
    hook(kCmdEnvironment, &WindowCommands::EnvironmentSettings);
    // No hooks are set yet, so this disables the four hooked actions.
    UpdateHookedActions();
}

void MainFrame::CreateMenus() {
    // A 0 in the id list (kSeparator) adds a separator instead of an action.
    auto add = [this](QMenu* menu, std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id == 0)
                menu->addSeparator();
            else
                menu->addAction(Action(id));
        }
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->setObjectName(QStringLiteral("fileMenu"));
    add(file, {kCmdNew, kCmdOpen, kCmdSave, kCmdSaveAs, 0, kCmdExit});
    QMenu* operation = menuBar()->addMenu(QStringLiteral("操作(&O)"));
    operation->setObjectName(QStringLiteral("operationMenu"));
    add(operation, {kCmdAcquire, 0, kCmdAcquireRange, 0, kCmdRepeatSettings, 0, kCmdEnvironment});
    QMenu* edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    edit->setObjectName(QStringLiteral("editMenu"));
    add(edit, {kCmdUndo, 0, kCmdCut, kCmdCopy, kCmdPaste, 0, kCmdDelete, kCmdAdd, kCmdChange, 0,
               kCmdResetIds, 0, kCmdFind});
    // Left empty here; CreateToolBar adds the toolbar toggle and the details and usage actions.
    m_viewMenu = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    m_viewMenu->setObjectName(QStringLiteral("viewMenu"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("helpMenu"));
    add(help, {kCmdAbout});
}

void MainFrame::CreateToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("ツール バー"));
    bar->setObjectName(QStringLiteral("toolBar"));
    bar->setIconSize(QSize(16, 16));
    // Separators are marked by 0, as in the menus; Cut, Paste and Print appear here but stay
    // disabled.
    for (int id : std::initializer_list<int>{
             kCmdNew, kCmdOpen,   kCmdSaveAs, 0,          kCmdCut,      kCmdCopy,    kCmdPaste,
             0,       kCmdPrint,  kCmdAbout,  0,          kCmdAcquire,  0,           kCmdDelete,
             kCmdAdd, kCmdChange, 0,          kCmdMoveUp, kCmdMoveDown, kCmdResetIds}) {
        if (id == 0)
            bar->addSeparator();
        else
            bar->addAction(Action(id));
    }
    // Qt's own show/hide action for the bar is renamed and stored under kCmdToolBar, so
    // Action(kCmdToolBar) reaches it like the table's commands.
    QAction* toggle = bar->toggleViewAction();
    toggle->setText(QStringLiteral("ツール バー(&T)"));
    toggle->setObjectName(QStringLiteral("action%1").arg(kCmdToolBar));
    toggle->setStatusTip(QStringLiteral("ツール バーの表示/非表示を切り替えます"));
    m_actions.insert(kCmdToolBar, toggle);
    m_viewMenu->addAction(toggle);
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(Action(kCmdDetails));
    m_viewMenu->addAction(Action(kCmdUsage));
}

void MainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    // The idle text comes back whenever a command's prompt goes away.
    connect(bar, &QStatusBar::messageChanged, this, [bar](const QString& message) {
        if (message.isEmpty())
            bar->showMessage(QString::fromUtf8(kIdleText));
    });
    bar->showMessage(QString::fromUtf8(kIdleText));
}

// Makes the model over the program state and a read-only table view. eventFilter watches both the
// view and its viewport, for Home/End and for double clicks.
void MainFrame::CreateListView() {
    m_model = new PrinterListModel(m_state, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("printerList"));
    m_view->setModel(m_model);
    // Whole rows, several at once, never edited in place: Selection reads whole rows and every
    // edit goes through a dialog.
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setShowGrid(true);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    // Qt's own sorting stays off: a header click goes to OnColumnClick, which sorts the core's
    // table and refills the model.
    m_view->setSortingEnabled(false);
    m_view->verticalHeader()->hide();
    // Every row has the same height, so a reset or a sort never measures rows.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height is the font's line height plus 6 pixels, e.g. a 15-pixel line gives
    // 21-pixel rows.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->setItemDelegate(new ListCellDelegate(m_view));
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Widths come from the column table, then the supply column gets its own width.
    for (int column = 0; column < kListColumnCount; ++column)
        m_view->setColumnWidth(column, kListColumns[column].width);
    m_view->setColumnWidth(kSupplyColumn, kSupplyColumnWidth);
    // The selection stays as visible when the list loses the focus.
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_view->setPalette(palette);
    // A right click asks this window for the menu, so the context actions can be enabled by the
    // selection first.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &MainFrame::OnContextMenu);
    // A double click anywhere in the list is the change command, also below the
    // last row, where it finds no selection and says so.
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this); // Home and End

    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &MainFrame::OnColumnClick);
    // A reset from Refill or SetFilter updates the count. SetFilter skips the reset when the rows
    // stay the same, which is why the textChanged handler also updates the count.
    connect(m_model, &QAbstractItemModel::modelReset, this, &MainFrame::UpdateFilterCount);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateFilterBar());
    layout->addWidget(m_view);
    setCentralWidget(central);
}

QWidget* MainFrame::CreateFilterBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("filterBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 3, 4, 3);
    auto* label = new QLabel(QStringLiteral("検索:"), bar);
    m_filterEdit = new QLineEdit(bar);
    m_filterEdit->setObjectName(QStringLiteral("listFilter"));
    m_filterEdit->setPlaceholderText(
        QStringLiteral("コメント、アドレス、機種名、ステータスなどの一部 (Ctrl+F)"));
    m_filterEdit->setClearButtonEnabled(true);
    m_filterEdit->setMaximumWidth(420);
    m_filterEdit->installEventFilter(this); // Esc and Enter
    label->setBuddy(m_filterEdit);
    m_filterCount = new QLabel(bar);
    m_filterCount->setObjectName(QStringLiteral("filterCount"));
    layout->addWidget(label);
    layout->addWidget(m_filterEdit, 1);
    layout->addWidget(m_filterCount);
    layout->addStretch(1);
    // Each keystroke filters at once; the model searches only the rows already shown when the new
    // text extends the old one.
    connect(m_filterEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->SetFilter(text);
        UpdateFilterCount(); // also when the rows shown stay the same
    });
    return bar;
}

// Guards a reset that arrives before the filter bar exists. With no search the label is empty;
// with one it shows shown rows over all rows, e.g. "3 / 120 台".
void MainFrame::UpdateFilterCount() {
    if (m_filterCount == nullptr)
        return;
    m_filterCount->setText(
        m_model->Filter().isEmpty()
            ? QString()
            : QStringLiteral("%1 / %2 台").arg(m_model->rowCount()).arg(m_model->AllRowCount()));
}

void MainFrame::LoadStartupList() {
    ::qivor::LoadStartupList(m_files);
}

// Replaces every hook at once; each hooked action is then enabled only if its hook is set.
void MainFrame::SetCommands(WindowCommands commands) {
    m_commands = std::move(commands);
    UpdateHookedActions();
}

// An empty std::function disables its action.
void MainFrame::UpdateHookedActions() {
    Action(kCmdAcquire)->setEnabled(static_cast<bool>(m_commands.AcquireAll));
    Action(kCmdAcquireRange)->setEnabled(static_cast<bool>(m_commands.AcquireRange));
    Action(kCmdRepeatSettings)->setEnabled(static_cast<bool>(m_commands.RepeatSettings));
    Action(kCmdEnvironment)->setEnabled(static_cast<bool>(m_commands.EnvironmentSettings));
}

// Null restores the window's own dialog.
void MainFrame::SetEntryDialog(PrinterEntryDialog* dialog) {
    m_entryDialog = dialog != nullptr ? dialog : m_ownEntryDialog.get();
}

// Both contexts get the clock; the schedule, the details page and the usage window read it through
// m_acquisition.clock.
void MainFrame::SetClock(LocalClock clock) {
    m_files.clock = clock;
    m_acquisition.clock = std::move(clock);
}

// Either the shared run flag or, when set, the Busy hook counts as busy.
bool MainFrame::RunBusy() const {
    // While a run works the table belongs to it: commands wait until it is over.
    return m_state.run.RunWorking.load() || (m_commands.Busy && m_commands.Busy());
}

// Qt lists selected rows in selection order, so they are sorted by row. Selecting rows 5 and then
// 2 gives the ids of row 2 then row 5, with firstRow 2. The model turns each shown row into an id,
// so a search does not mix up the printers.
ListSelection MainFrame::Selection() const {
    ListSelection selection;
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows)
        selection.ids.push_back(m_model->SelectedIdOfRow(index.row()));
    if (!rows.isEmpty())
        selection.firstRow = rows.constFirst().row();
    return selection;
}

// Refill resets the model, which also drops the view's selection.
void MainFrame::FillList() {
    RunOnGuiThread([this] { RefillList(); });
}

// The title is built on the calling thread; decodeName turns the local 8-bit name into a QString.
void MainFrame::SetListTitle(const char* path) {
    std::string title = ListTitle(path, m_programName);
    RunOnGuiThread([this, &title] { setWindowTitle(QFile::decodeName(title.c_str())); });
}

void MainFrame::RefillList() {
    m_model->Refill();
    // The window's own focus, whether or not the window is active just now.
    if (focusWidget() == m_filterEdit)
        PrepareSearchWhenIdle();
}

void MainFrame::PrepareSearchWhenIdle() {
    // A step at a time, each when the window is idle again: events that came
    // meanwhile (a key, a repaint) go first.
    QTimer::singleShot(0, this, [this] {
        // PrepareFilter returns false while it has more to make; each pass does a part, then
        // yields to the event loop again.
        if (!m_model->PrepareFilter())
            PrepareSearchWhenIdle();
    });
}

// Watches three objects: the search field, the table and the table's viewport. An event handled
// here returns true and never reaches its object.
bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
    // Focus on the search field starts making the row texts before the first key.
    if (watched == m_filterEdit && event->type() == QEvent::FocusIn)
        PrepareSearchWhenIdle();
    if (watched == m_filterEdit && event->type() == QEvent::KeyPress) {
        // Esc clears the search; Enter and Down go on to the printers found.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Esc on an empty field is left to Qt.
        if (key == Qt::Key_Escape && !m_filterEdit->text().isEmpty()) {
            m_filterEdit->clear();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            m_view->setFocus();
            // With no selection, Enter selects the first shown row so the following keys act on
            // it; with no rows, only the focus moves.
            if (!m_view->selectionModel()->hasSelection() && m_model->rowCount() > 0)
                SelectOnly(0);
            return true;
        }
    }
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        // Home and End (also with Ctrl) select the first and the last printer
        // alone, so that a following Delete acts on the printer shown framed.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Other modifiers keep Qt's handling, e.g. Shift+End still extends the selection.
        const bool plain = (key->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier)) == 0;
        if (plain && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            // Home and End are consumed even on an empty list.
            if (m_model->rowCount() > 0)
                SelectOnly(key->key() == Qt::Key_Home ? 0 : m_model->rowCount() - 1);
            return true;
        }
    }
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Queued, so that the click has settled the selection first.
        QMetaObject::invokeMethod(this, &MainFrame::OnChange, Qt::QueuedConnection);
        // Not consumed: the view still handles the double click itself.
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Reads the collection's current stage atomically; the timer calls this each second, so the text
// follows the stages.
void MainFrame::ShowWaitingForRun() {
    const std::string text = std::string(m_closeAfterRun ? "収集が終わってから閉じます: "
                                                         : "収集が終わるのを待っています: ") +
                             std::string(CollectionStageText(m_acquisition.stage.load()));
    statusBar()->showMessage(QString::fromStdString(text));
}

// Acts only when a close is pending and nothing is busy. The flag is cleared first, and close()
// then goes through closeEvent, which asks about saving.
void MainFrame::CloseIfAskedDuringRun() {
    if (!m_closeAfterRun || RunBusy())
        return;
    m_closeAfterRun = false;
    statusBar()->clearMessage();
    close();
}

// While busy, the close is refused and remembered for later. Otherwise the user is asked to save
// changes, and the window closes whatever the answer.
void MainFrame::closeEvent(QCloseEvent* event) {
    if (RunBusy()) {
        m_closeAfterRun = true;
        ShowWaitingForRun();
        event->ignore();
        return;
    }
    AskSaveChanges(m_files);
    event->accept();
}

// Same rule as closeEvent when a run is busy.
void MainFrame::OnExit() {
    if (RunBusy()) {
        m_closeAfterRun = true;
        ShowWaitingForRun();
        return;
    }
    AskSaveChanges(m_files);
    close();
}

void MainFrame::OnAbout() {
    AboutDialog dialog(this);
    dialog.exec();
}

// Uses whichever entry dialog SetEntryDialog set last.
void MainFrame::OnAdd() {
    if (!RunBusy())
        AddPrinter(m_state.list, m_ui, *this, *m_entryDialog);
}

// The selection is read at call time; a double click is queued so it comes after the click has
// selected.
void MainFrame::OnChange() {
    if (!RunBusy())
        ChangePrinter(m_state.list, m_ui, *this, *m_entryDialog, Selection());
}

void MainFrame::OnDelete() {
    if (!RunBusy())
        DeletePrinters(m_state.list, m_ui, *this, Selection());
}

// The core returns a row to select after the move, or nothing.
void MainFrame::OnMove(int step) {
    if (RunBusy())
        return;
    ListSelection selection = Selection();
    std::optional<int> row = step < 0 ? MovePrinterUp(m_state.list, m_ui, *this, selection)
                                      : MovePrinterDown(m_state.list, m_ui, *this, selection);
    // With a search the moved printer's row is found by its ID: its neighbour
    // in the table may be one the search hides.
    if (row && !m_model->Filter().isEmpty())
        row = m_model->RowOfId(selection.ids.front());
    // The bounds check drops a row the search hides (RowOfId gives -1).
    if (row && *row >= 0 && *row < m_model->rowCount()) {
        SelectOnly(*row);
        m_view->setFocus();
    }
}

void MainFrame::SelectOnly(int row) {
    // Selected explicitly: a selection command from the view would take the
    // keyboard modifiers held at the time into account.
    QModelIndex index = m_model->index(row, 0);
    // The row becomes current without touching the selection, then the selection is replaced by
    // that row alone.
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

void MainFrame::OnResetIds() {
    if (!RunBusy())
        ResetIDs(m_state.list, m_ui, *this);
}

// Follows the same busy and pending-close rules as the hooked commands, but passes the selected
// ids.
void MainFrame::OnAcquireSelected() {
    if (RunBusy()) {
        ShowWaitingForRun();
        return;
    }
    if (m_commands.AcquireSelected)
        m_commands.AcquireSelected(Selection().ids);
    CloseIfAskedDuringRun();
}

void MainFrame::OnCopy() {
    if (RunBusy())
        return;
    // The selected printers as the list file has them (its columns and quoting),
    // one line each; the clipboard takes the text as UTF-8.
    std::string lines;
    // Ids in row order, each looked up in the core table, which ends at the first kEndMarkId or
    // after kTableSize slots. An id not found, or kDeadSlotId, adds nothing.
    for (int32_t id : Selection().ids) {
        const PrinterList& list = m_state.list;
        for (int i = 0; i < kTableSize && list.PrinterTable[i].ID != kEndMarkId; ++i) {
            if (list.PrinterTable[i].ID == id && id != kDeadSlotId) {
                std::string line = ListFileLine(list.PrinterTable[i]);
                line.resize(line.size() - 2); // its CR LF
                lines += line;
                lines += '\n';
                break;
            }
        }
    }
    // Nothing selected or found: the clipboard keeps what it had.
    if (lines.empty())
        return;
    // The table's texts are CP932; they become UTF-8 here.
    const std::string utf8 = Cp932ToUtf8(lines);
    QApplication::clipboard()->setText(
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// Selecting all lets typed text replace the search; the focus-in event starts making the row
// texts.
void MainFrame::OnFind() {
    m_filterEdit->setFocus(Qt::ShortcutFocusReason);
    m_filterEdit->selectAll();
}

// Only the first selected printer is shown. An id of 0 (no selection) skips the loop; an id no
// longer in the table falls through to the same message.
void MainFrame::OnDetails() {
    if (RunBusy()) {
        ShowWaitingForRun();
        return;
    }
    const ListSelection selection = Selection();
    const int32_t id = selection.ids.empty() ? 0 : selection.ids.front();
    const PrinterList& list = m_state.list;
    for (int i = 0; id != 0 && i < kTableSize && list.PrinterTable[i].ID != kEndMarkId; ++i) {
        if (list.PrinterTable[i].ID == id) {
            PrinterPage page(list.PrinterTable[i], m_state.settings, m_acquisition.clock(), this);
            page.exec();
            return;
        }
    }
    ShowAppMessage(m_ui, "プリンタを選択してください", MessageButtons::OK, MessageIcon::Critical);
}

// Opens even while a run is busy.
void MainFrame::OnUsage() {
    UsageWindow window(m_state.settings, m_ui, m_acquisition.clock, this);
    window.exec();
}

// Sorts the core's table by the clicked column and rebuilds the rows. Refill clears the header
// mark, so the mark is set afterwards.
void MainFrame::OnColumnClick(int column) {
    if (RunBusy())
        return;
    SortByColumn(m_state.list, m_state.sort, column);
    RefillList();
    m_model->MarkSortedColumn(column);
}

void MainFrame::OnContextMenu(const QPoint& position) {
    ListSelection selection = Selection();
    // A first id of 0 counts as no selection, since SelectedIdOfRow gives 0 for a row out of
    // range.
    bool selected = !selection.ids.empty() && selection.ids.front() != 0;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("listContextMenu"));
    menu.addAction(Action(kCmdAcquireSelected));
    menu.addSeparator();
    menu.addAction(Action(kCmdContextDelete));
    menu.addAction(Action(kCmdContextAdd));
    menu.addAction(Action(kCmdContextChange));
    // These states stay set after the menu closes; the context actions appear only in this menu,
    // and Add stays always enabled.
    Action(kCmdAcquireSelected)
        ->setEnabled(selected && static_cast<bool>(m_commands.AcquireSelected));
    Action(kCmdContextDelete)->setEnabled(selected);
    Action(kCmdContextChange)->setEnabled(selected);
    menu.exec(m_view->viewport()->mapToGlobal(position));
}

void MainFrame::OnTimer() {
    // Ticks come also while a collection works: the status bar follows its steps.
    if (m_closeAfterRun && RunBusy())
        ShowWaitingForRun();
    // First check: a close already pending before this tick.
    CloseIfAskedDuringRun();
    // A ScheduleTick hook replaces the built-in check; it gets the clock and decides for itself.
    if (m_commands.ScheduleTick) {
        m_commands.ScheduleTick(m_acquisition.clock);
    } else if (ScheduledCollectionDue(m_acquisition, m_state.schedule, m_acquisition.clock())) {
        Collect(m_acquisition, ScheduledPlan(m_state.settings));
    }
    // Second check: a close asked while this tick's work ran.
    CloseIfAskedDuringRun();
}

} // namespace qivor::ui
