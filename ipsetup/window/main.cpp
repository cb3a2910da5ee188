#include "ipsetup/window/command_line.h"
#include "ipsetup/window/console_text.h"

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#ifdef IPSETUP_WITH_WINDOW
#include "ipsetup/window/qt_japanese.h"
#include "ipsetup/window/tfrm_main.h"
#include "ipsetup/window/user_prompts.h"

#include <QApplication>
#include <QStringList>

#include <unistd.h>
#endif

namespace {

void Report(const std::string& message) {
    std::string line = ipsetup::ToConsoleText(message);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::cerr << line << std::flush;
}

int UsageError(const std::string& problem) {
    Report(problem);
    Report(ipsetup::UsageText());
    return ipsetup::kExitUsage;
}

#ifdef IPSETUP_WITH_WINDOW
bool g_toolkitStarted = false;

// A display that is named but cannot be reached makes the toolkit abort while it
// starts; until it is up, its fatal message is passed on with our own and the
// program ends with the usage status instead.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::cerr << message.toLocal8Bit().toStdString() << '\n';
    if (type == QtFatalMsg && !g_toolkitStarted) {
        Report(ipsetup::NoDisplayText());
        Report(ipsetup::UsageText());
        _exit(ipsetup::kExitUsage);
    }
}
#endif

int RunWindow(int argc, char** argv) {
#ifdef IPSETUP_WITH_WINDOW
    const QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
    QApplication application(argc, argv);
    g_toolkitStarted = true;
    qInstallMessageHandler(previous);
    ipsetup::LoadQtJapanese(application);
    // Qt has taken its own options out by now; what is left must be ours.
    std::vector<std::string> arguments;
    const QStringList list = QCoreApplication::arguments();
    for (qsizetype i = 1; i < list.size(); ++i)
        arguments.push_back(list[i].toStdString());
    const ipsetup::ParsedArguments parsed = ipsetup::ParseArguments(arguments);
    if (!parsed.ok)
        return UsageError(parsed.problem);

    ipsetup::MessageBoxPrompts prompts;
    ipsetup::TfrmMain window(parsed.invocation.endpoint, prompts);
    window.show();
    return QApplication::exec();
#else
    (void)argc;
    (void)argv;
    return UsageError("このビルドにはウィンドウがありません。モードを指定してください。");
#endif
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    switch (ipsetup::FindEarlyAnswer(arguments)) {
    case ipsetup::EarlyAnswer::Help:
        std::cout << ipsetup::ToConsoleText(ipsetup::UsageText()) << std::flush;
        return std::cout ? ipsetup::kExitDone : ipsetup::kExitNotDone;
    case ipsetup::EarlyAnswer::Version:
        std::cout << "VOS_IP_Setup " TOOLS_VERSION "\n" << std::flush;
        return std::cout ? ipsetup::kExitDone : ipsetup::kExitNotDone;
    case ipsetup::EarlyAnswer::None:
        break;
    }
    if (!ipsetup::AsksForCommandLine(arguments)) {
        // Everything but the toolkit's own options is checked before the
        // toolkit starts, so a mistake needs no display.
        const ipsetup::ParsedArguments early =
            ipsetup::ParseArguments(ipsetup::WithoutToolkitOptions(arguments));
        if (!early.ok)
            return UsageError(early.problem);
        // Without a screen the toolkit would abort the process.
        if (!ipsetup::DisplayNamed(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"),
                                   std::getenv("DISPLAY"), arguments)) {
            Report(ipsetup::NoDisplayText());
            Report(ipsetup::UsageText());
            return ipsetup::kExitUsage;
        }
        return RunWindow(argc, argv);
    }

    const ipsetup::ParsedArguments parsed = ipsetup::ParseArguments(arguments);
    if (!parsed.ok)
        return UsageError(parsed.problem);
    return ipsetup::RunCommandLine(parsed.invocation, std::cout, Report);
}
