// Renders QIVOR's main window and dialogs to PNG files for a look at real size:
//   qivor_screenshots OUTDIR [DEMO_FOLDER]
// OUTDIR gets full-list.png (1023 records at capacity, sorted by コメント),
// toolbar.png (the toolbar's pictures, normal, disabled and large),
// printer-settings.png, about.png, save-question.png (a message box with Qt's
// own Japanese button texts) and the acquisition and settings dialogs
// (progress.png, progress-cancelling.png, ip-range.png, environment.png,
// repeat.png); with DEMO_FOLDER (holding QIVOR.ini and its
// start-up list, the simulated printers running) also main-window.png, the demo
// list after one acquisition of every printer.

#include <cstdio>
#include <memory>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include "qivor/app/program_state.h"
#include "qivor/model/text_encoding.h"
#include "qivor/model/user_interface.h"
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/ui/about_dialog.h"
#include "qivor/ui/main_frame.h"
#include "qivor/ui/printer_settings_dialog.h"
#include "qivor/ui/qt_japanese.h"
#include "qivor/ui/qt_user_interface.h"
#include "qivor/ui/window_acquisition.h"
#include "tests/qivor/support/full_list.h"
#include "tests/qivor/ui/acquisition_screenshots.h"

namespace {

bool Save(QWidget& widget, const QString& path) {
    widget.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    bool saved = widget.grab().save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The toolbar's pictures at 16 pixels (as on the toolbar), disabled, and at 48.
bool SaveToolbarPictures(QWidget& frame, const QString& path) {
    auto* bar = frame.findChild<QToolBar*>(QStringLiteral("toolBar"));
    QList<QAction*> actions;
    for (QAction* action : bar->actions())
        if (!action->isSeparator())
            actions << action;
    QImage sheet(static_cast<int>(actions.size()) * 56 + 8, 96, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < actions.size(); ++i) {
        const QIcon icon = actions[i]->icon();
        painter.drawPixmap(8 + i * 56, 8, icon.pixmap(16, 16));
        painter.drawPixmap(28 + i * 56, 8, icon.pixmap(16, 16, QIcon::Disabled));
        painter.drawPixmap(8 + i * 56, 36, icon.pixmap(48, 48));
    }
    painter.end();
    const bool saved = sheet.save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The save question as the window asks it, with Qt's own button texts.
bool SaveQuestion(qivor::UserInterface& ui, const QString& path) {
    bool saved = false;
    QTimer::singleShot(300, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr)
            return;
        saved = box->grab().save(path);
        QMetaObject::invokeMethod(box, "reject");
    });
    qivor::ShowAppMessage(ui, "リスト内容が変更されました。\nファイルを保存しますか？",
                          qivor::MessageButtons::YesNoCancel, qivor::MessageIcon::Question);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qivor::ui::LoadQtJapanese(application);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qivor_screenshots OUTDIR [DEMO_FOLDER]\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    bool ok = true;
    qivor::ui::QtUserInterface ui;
    qivor::NetSnmpClient client;

    {
        auto state = std::make_unique<qivor::ProgramState>();
        qivor::ui::MainFrame frame(*state, ui, client);
        qivor::ui::WindowAcquisition acquisition(*state, frame.Acquisition(), &frame);
        qivor::ui::WindowCommands commands;
        acquisition.Install(commands);
        frame.SetCommands(commands);
        qivor::testing::FillFullTable(state->list);
        frame.FillList();
        frame.SetListTitle("/home/soumu/プリンタ一覧_全1023台.csv");
        frame.ListView()->horizontalHeader()->sectionClicked(1);
        frame.ListView()->selectRow(2);
        ok = Save(frame, out.filePath(QStringLiteral("full-list.png"))) && ok;
        ok = SaveToolbarPictures(frame, out.filePath(QStringLiteral("toolbar.png"))) && ok;
        // Ten printers found by part of their comment.
        frame.FilterField()->setText(QStringLiteral("第051"));
        frame.ListView()->selectRow(1);
        ok = Save(frame, out.filePath(QStringLiteral("search.png"))) && ok;
        frame.FilterField()->clear();

        qivor::ui::PrinterSettingsDialog dialog(ui, &frame);
        qivor::PrinterEntry entry;
        entry.address = 0xC0A8010Bu;
        entry.community = "public";
        entry.comment = qivor::Utf8ToCp932("総務部 3F 複合機\r\n(東側の窓際、トナーは倉庫B)");
        dialog.SetValues(12, entry);
        ok = Save(dialog, out.filePath(QStringLiteral("printer-settings.png"))) && ok;

        qivor::ui::AboutDialog about(&frame);
        ok = Save(about, out.filePath(QStringLiteral("about.png"))) && ok;
        ok = SaveQuestion(ui, out.filePath(QStringLiteral("save-question.png"))) && ok;
        ok = qivor::ui::SaveAcquisitionScreenshots(out, &frame) && ok;
    }

    if (argc >= 3) {
        if (chdir(argv[2]) != 0) {
            std::perror(argv[2]);
            return 1;
        }
        auto state = std::make_unique<qivor::ProgramState>();
        qivor::LoadSettings(state->settings);
        qivor::ui::MainFrame frame(*state, ui, client);
        ui.SetParent(&frame);
        // The window as the program makes it, its commands hooked up, so that F5
        // shows enabled; the collection is the window's own F5.
        qivor::ui::WindowAcquisition acquisition(*state, frame.Acquisition(), &frame);
        qivor::ui::WindowCommands commands;
        acquisition.Install(commands);
        frame.SetCommands(std::move(commands));
        frame.show();
        frame.LoadStartupList();
        frame.Action(qivor::ui::kCmdAcquire)->trigger();
        ok = Save(frame, out.filePath(QStringLiteral("main-window.png"))) && ok;
    }
    return ok ? 0 : 1;
}
