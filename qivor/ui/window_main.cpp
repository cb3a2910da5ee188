#include "qivor/ui/window_main.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QSettings>

#include "qivor/app/program_state.h"
#include "qivor/app/window_display.h"
#include "qivor/model/text_encoding.h"
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/ui/main_frame.h"
#include "qivor/ui/qt_japanese.h"
#include "qivor/ui/qt_user_interface.h"
#include "qivor/ui/window_acquisition.h"
#include "qivor/ui/window_layout.h"

namespace qivor::ui {

namespace {

bool g_toolkitStarted = false;
// The toolkit's lines while it starts, held back until it is clear whether it
// started: a user who cannot open the window reads our message first.
std::string g_startupLines;

// Qt ends the program with abort() when its platform cannot be opened (a display
// named but not reachable). Until the toolkit is up, such a fatal message ends
// the program with our own message, then the toolkit's lines, and the usage status.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    g_startupLines += message.toLocal8Bit().toStdString();
    g_startupLines += '\n';
    if (type == QtFatalMsg && !g_toolkitStarted) {
        std::fputs(Utf8ToConsole(kNoDisplayMessage).c_str(), stderr);
        std::fputs(g_startupLines.c_str(), stderr);
        std::fflush(stderr);
        _exit(2);
    }
}

} // namespace

int RunWindow(int argc, char** argv, ProgramState& state) {
    QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
    QApplication application(argc, argv);
    g_toolkitStarted = true;
    qInstallMessageHandler(previous);
    std::fputs(g_startupLines.c_str(), stderr);
    g_startupLines.clear();

    QApplication::setApplicationName(QStringLiteral("QIVOR"));
    LoadQtJapanese(application);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("printer")));

    // The settings are read once, before the window turns them into working values.
    // A file that is there but cannot be read is said at start-up; the window then
    // goes on with the defaults.
    const int settingsError = LoadSettings(state.settings);
    QtUserInterface ui;
    NetSnmpClient client;
    MainFrame frame(state, ui, client);
    ui.SetParent(&frame);
    // Acquisition, range, settings and the schedule's collection, with their dialogs.
    WindowAcquisition acquisition(state, frame.Acquisition(), &frame);
    WindowCommands commands;
    acquisition.Install(commands);
    frame.SetCommands(std::move(commands));
    // The window's layout per user, in the user's configuration folder
    // (~/.config/QIVOR/window.ini).
    QSettings layout(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("QIVOR"),
                     QStringLiteral("window"));
    RestoreWindowLayout(frame, *frame.ListView(), layout);
    frame.show();
    if (settingsError != 0)
        ShowSystemError(ui, kSettingsReadErrorText, settingsError);
    // The window goes on with the default width and says so.
    const std::string wideProblem = WideSettingsProblem(state.settings);
    if (!wideProblem.empty())
        ShowAppMessage(ui,
                       wideProblem + "\n既定の値 (10 台ずつ、1 秒に 1000 要求まで) で続けます。",
                       MessageButtons::OK, MessageIcon::Warning);
    frame.LoadStartupList();
    const int status = QApplication::exec();
    SaveWindowLayout(frame, *frame.ListView(), layout);
    return status;
}

} // namespace qivor::ui
