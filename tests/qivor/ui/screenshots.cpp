// Renders QIVOR's main window and dialogs to PNG files for a look at real size:
//   qivor_screenshots OUTDIR [DEMO_FOLDER]
// OUTDIR gets full-list.png (1023 records at capacity, sorted by コメント),
// toolbar.png (the toolbar's pictures, normal, disabled and large),
// printer-settings.png, about.png, save-question.png (a message box with Qt's
// own Japanese button texts) and the acquisition and settings dialogs
// (progress.png, progress-cancelling.png, ip-range.png, environment.png,
// repeat.png), search.png (the list narrowed by the search field) and usage.png
// (the usage window over a month of made-up collections); with DEMO_FOLDER (holding QIVOR.ini and
// its start-up list, the simulated printers running) also main-window.png, the demo list after one
// acquisition of every printer.

#include <cstdio>
#include <memory>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include "qivor/app/program_state.h"
#include "qivor/history/history_database.h"
#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_words.h"
#include "qivor/model/text_encoding.h"
#include "qivor/model/user_interface.h"
#include "qivor/settings/settings.h"
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/ui/about_dialog.h"
#include "qivor/ui/main_frame.h"
#include "qivor/ui/printer_page.h"
#include "qivor/ui/printer_settings_dialog.h"
#include "qivor/ui/qt_japanese.h"
#include "qivor/ui/qt_user_interface.h"
#include "qivor/ui/usage_window.h"
#include "qivor/ui/window_acquisition.h"
#include "tests/qivor/support/full_list.h"
#include "tests/qivor/ui/acquisition_screenshots.h"

namespace {

// Shows the widget and lets the event loop run five times, so that layout and paint events are
// handled before the grab. It then grabs the widget at its current size and writes the picture to
// the path. The outcome is reported on stderr, and the result is returned so that main can fold it
// into its exit status.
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
    // Separators are left out, so each column of the sheet holds the pictures of one command.
    for (QAction* action : bar->actions())
        if (!action->isSeparator())
            actions << action;
    // Each action gets a 56-pixel column. The 16-pixel picture is drawn at x+8, the disabled one
    // at x+28, and the 48-pixel one below at y 36, so the height is 36+48 plus a 12-pixel margin.
    // With 10 actions the sheet is 10*56+8 = 568 pixels wide. The last column ends at 560, which
    // leaves the same 8-pixel margin on the right as on the left.
    QImage sheet(static_cast<int>(actions.size()) * 56 + 8, 96, QImage::Format_ARGB32);
    // An ARGB32 image starts with undefined pixels, so it is filled before anything is drawn.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < actions.size(); ++i) {
        const QIcon icon = actions[i]->icon();
        painter.drawPixmap(8 + i * 56, 8, icon.pixmap(16, 16));
        painter.drawPixmap(28 + i * 56, 8, icon.pixmap(16, 16, QIcon::Disabled));
        painter.drawPixmap(8 + i * 56, 36, icon.pixmap(48, 48));
    }
    // The painter is ended before the save, so that all drawing has reached the image.
    painter.end();
    const bool saved = sheet.save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The save question as the window asks it, with Qt's own button texts.
bool SaveQuestion(qivor::UserInterface& ui, const QString& path) {
    bool saved = false;
    // ShowAppMessage blocks in the modal box's own event loop. This single-shot timer fires inside
    // that loop 300 ms later, grabs the active modal widget and rejects it, which lets the call
    // below return. If no modal widget is up when the timer fires, nothing is grabbed and saved
    // stays false.
    QTimer::singleShot(300, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr)
            return;
        saved = box->grab().save(path);
        // The box is only known as a QWidget, so reject is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(box, "reject");
    });
    qivor::ShowAppMessage(ui, "リスト内容が変更されました。\nファイルを保存しますか？",
                          qivor::MessageButtons::YesNoCancel, qivor::MessageIcon::Question);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// Twelve printers collected every day of December 2026 in a history of their own,
// shown in the usage window.
bool SaveUsageWindow(qivor::UserInterface& ui, const QDir& out) {
    // The folder lives under OUTDIR and is wiped first, so each run starts from an empty history
    // instead of appending another fifteen collections to the last run's database.
    const QString folder = out.filePath(QStringLiteral("usage-history"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const std::string ini = (folder + QStringLiteral("/QIVOR.ini")).toStdString();
    // The settings file holds only its section header. The usage window below gets these settings,
    // and the history written here lies in the same folder.
    std::FILE* file = std::fopen(ini.c_str(), "w");
    if (file == nullptr)
        return false;
    std::fputs("[AppParam]\n", file);
    std::fclose(file);
    auto settings = std::make_unique<qivor::Settings>();
    qivor::LoadSettingsFrom(*settings, ini);
    qivor::DeriveWorkingValues(*settings);
    // Comment i belongs to printer i; the texts are converted to CP932 when they are copied into
    // the records.
    const char* comments[] = {
        "総務部 3F 複合機", "経理部", "営業一課", "営業二課", "人事部",  "開発部 カラー",
        "開発部 モノクロ",  "受付",   "倉庫",     "社長室",   "会議室A", "情報システム部"};
    // Keeps printer 0 as collected on the last day, for the printer page at the end.
    qivor::PrinterRecord last{};
    qivor::HistoryDatabase history;
    if (!history.Open((folder + QStringLiteral("/QIVOR-history.db")).toStdString(),
                      qivor::HistoryAccess::Append))
        return false;
    // One collection per day, days 1 to 15. Each builds a fresh list with the same twelve
    // printers, whose counts have grown since the day before.
    for (int day = 1; day <= 15; ++day) {
        auto list = std::make_unique<qivor::PrinterList>();
        qivor::ResetList(*list);
        std::vector<int> queried;
        for (int i = 0; i < 12; ++i) {
            qivor::PrinterRecord record{};
            record.ID = i + 1;
            qivor::CopyText(record.IPAddress, "192.168.10." + std::to_string(11 + i));
            qivor::CopyText(record.Comment, qivor::Utf8ToCp932(comments[i]));
            qivor::CopyText(record.Model, i % 3 == 0 ? "KORVELT C-4500" : "KORVELT KP-5");
            // The count grows linearly: a base of 10000 + i*3000, plus a daily step of 40 +
            // (i*37)%260. For i=2 the step is 114, so day 1 gives 16114 and day 15 gives 17710.
            const int64_t count = 10000 + i * 3000 + day * (40 + (i * 37) % 260);
            qivor::CopyText(record.Count, std::to_string(count));
            record.DeviceStatus = 2;
            record.PrinterStatus = 3;
            // Printers 0, 3, 6 and 9 also report a mono/colour split, about two thirds mono and
            // the rest colour; Given marks each counter as present. For i=0 on day 1 the count is
            // 10040, so mono is 20080/3 = 6693 and colour is 3347.
            if (i % 3 == 0) {
                record.Pages.Source = qivor::PageCounterSource::ImagingCounters;
                record.Pages.Counts[qivor::kMonoImpressions] = count * 2 / 3;
                record.Pages.Given[qivor::kMonoImpressions] = 1;
                record.Pages.Counts[qivor::kColorImpressions] = count - count * 2 / 3;
                record.Pages.Given[qivor::kColorImpressions] = 1;
            }
            record.SupplyCount = 3;
            const char* names[] = {"Black Toner", "Drum Unit", "Waste Toner Box"};
            // The levels fall with the day and with the printer, and are clamped at 0 below. For
            // i=11 on day 15, black toner is 95-90-11 = -6, stored as 0, while the waste box has
            // 78-75 = 3 left.
            const int levels[] = {95 - day * 6 - i, 80 - day,
                                  78 - day * 5}; // space left in the box
            for (int k = 0; k < 3; ++k) {
                qivor::CopyText(record.Supplies[k].Description, names[k]);
                record.Supplies[k].MaxCapacity = 100;
                record.Supplies[k].Level = std::max(0, levels[k]);
                // The third supply is a receptacle, whose level counts space left; the other two
                // are consumed.
                record.Supplies[k].Class =
                    k == 2 ? qivor::kSupplyClassReceptacle : qivor::kSupplyClassConsumed;
            }
            qivor::CopyText(record.Supplies[0].Colorant, "black");
            // Only printer 0 carries a condition, so its printer page has one to show.
            if (i == 0) {
                record.ConditionOctets = 2;
                record.Conditions = 0x8000u >> 4; // door open
                if (day == 15)
                    last = record;
            }
            // AppendRecord returns the slot where the record went. These slots tell
            // AppendCollection which records this collection queried.
            queried.push_back(qivor::AppendRecord(*list, record));
        }
        qivor::LocalTime when;
        when.year = 2026;
        when.month = 12;
        when.day = day;
        when.hour = 9;
        // Any failed append ends the whole step with false, before either window is built.
        if (!history.AppendCollection(when, *list, queried))
            return false;
    }
    // The clock is fixed at 15 December 2026, so the window's default period covers these
    // collections whatever the real date.
    qivor::ui::UsageWindow window(*settings, ui, [] {
        qivor::LocalTime today;
        today.year = 2026;
        today.month = 12;
        today.day = 15;
        return today;
    });
    bool ok = Save(window, out.filePath(QStringLiteral("usage.png")));
    qivor::LocalTime today;
    today.year = 2026;
    today.month = 12;
    today.day = 15;
    qivor::ui::PrinterPage page(last, *settings, today);
    // Save runs before the && so the printer page is written even if the usage picture failed.
    return Save(page, out.filePath(QStringLiteral("printer-page.png"))) && ok;
}

} // namespace

int main(int argc, char** argv) {
    // The application and the Japanese Qt texts are set up before any widget exists, so that every
    // dialog built later uses them.
    QApplication application(argc, argv);
    qivor::ui::LoadQtJapanese(application);
    // Exit status 2 means wrong usage; 1 means a picture could not be written or the demo folder
    // was unusable.
    if (argc < 2) {
        std::fprintf(stderr, "usage: qivor_screenshots OUTDIR [DEMO_FOLDER]\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates OUTDIR itself if it does not exist.
    out.mkpath(QStringLiteral("."));
    bool ok = true;
    // The interface object and the SNMP client are shared by both blocks below.
    qivor::ui::QtUserInterface ui;
    qivor::NetSnmpClient client;

    {
        // The block scope destroys this frame and its dialogs before the demo frame is made. The
        // state lives on the heap because it holds a table of kMaxPrinters records.
        auto state = std::make_unique<qivor::ProgramState>();
        qivor::ui::MainFrame frame(*state, ui, client);
        // The acquisition commands are installed as in the demo block, so the toolbar shows its
        // actions as the running program does.
        qivor::ui::WindowAcquisition acquisition(*state, frame.Acquisition(), &frame);
        qivor::ui::WindowCommands commands;
        acquisition.Install(commands);
        frame.SetCommands(commands);
        qivor::testing::FillFullTable(state->list);
        // Toner levels as collections leave them: some low, one empty.
        state->settings.SupplyWarnPercent = 10;
        // Overwrites the supplies of every slot filled above. That leaves two supplies per record
        // with levels spread over 0..100.
        for (int i = 0; i < qivor::kMaxPrinters; ++i) {
            qivor::PrinterRecord& record = state->list.PrinterTable[i];
            record.SupplyCount = 2;
            for (int k = 0; k < 2; ++k) {
                qivor::CopyText(record.Supplies[k].Description, k == 0 ? "Black Toner" : "Drum");
                record.Supplies[k].MaxCapacity = 100;
                // (i*37 + k*53) % 101 always stays within 0..100. Record 0's toner gives 0, which
                // is empty. Record 3 gives 111%101 = 10 for toner and 164%101 = 63 for the drum.
                record.Supplies[k].Level = (i * 37 + k * 53) % 101;
            }
            // Rows 3, 10, 17 and so on get a condition.
            if (i % 7 == 3) { // a jam here and there
                record.ConditionOctets = 2;
                record.Conditions = 0x8000u >> 5;
            }
        }
        // The table was edited directly, so the model is refilled before anything is drawn.
        frame.FillList();
        frame.SetListTitle("/home/soumu/プリンタ一覧_全1023台.csv");
        // Emits the header's click signal for column 1, as a user's click would, so the list's own
        // sort handler runs.
        frame.ListView()->horizontalHeader()->sectionClicked(1);
        frame.ListView()->selectRow(2);
        ok = Save(frame, out.filePath(QStringLiteral("full-list.png"))) && ok;
        ok = SaveToolbarPictures(frame, out.filePath(QStringLiteral("toolbar.png"))) && ok;
        // Ten printers found by part of their comment.
        frame.FilterField()->setText(QStringLiteral("第051"));
        frame.ListView()->selectRow(1);
        ok = Save(frame, out.filePath(QStringLiteral("search.png"))) && ok;
        // Clears the filter, so the frame is back to the full list behind the dialogs that follow.
        frame.FilterField()->clear();

        qivor::ui::PrinterSettingsDialog dialog(ui, &frame);
        qivor::PrinterEntry entry;
        entry.address = 0xC0A8010Bu;
        entry.community = "public";
        // The comment holds a CRLF line break and is converted to CP932, as the records store
        // text, so the dialog shows two lines.
        entry.comment = qivor::Utf8ToCp932("総務部 3F 複合機\r\n(東側の窓際、トナーは倉庫B)");
        dialog.SetValues(12, entry);
        ok = Save(dialog, out.filePath(QStringLiteral("printer-settings.png"))) && ok;

        qivor::ui::AboutDialog about(&frame);
        ok = Save(about, out.filePath(QStringLiteral("about.png"))) && ok;
        ok = SaveQuestion(ui, out.filePath(QStringLiteral("save-question.png"))) && ok;
        // The acquisition and settings dialogs are drawn by a helper, with this frame as their
        // parent.
        ok = qivor::ui::SaveAcquisitionScreenshots(out, &frame) && ok;
        ok = SaveUsageWindow(ui, out) && ok;
    }

    if (argc >= 3) {
        // Works from DEMO_FOLDER, so that the settings and the start-up list are found there.
        if (chdir(argv[2]) != 0) {
            std::perror(argv[2]);
            return 1;
        }
        auto state = std::make_unique<qivor::ProgramState>();
        qivor::LoadSettings(state->settings);
        qivor::ui::MainFrame frame(*state, ui, client);
        // The first frame is gone, so the shared interface object is pointed at this one as the
        // parent of its messages.
        ui.SetParent(&frame);
        // The window as the program makes it, its commands hooked up, so that F5
        // shows enabled; the collection is the window's own F5.
        qivor::ui::WindowAcquisition acquisition(*state, frame.Acquisition(), &frame);
        qivor::ui::WindowCommands commands;
        acquisition.Install(commands);
        frame.SetCommands(std::move(commands));
        frame.show();
        frame.LoadStartupList();
        // The trigger returns only when the collection is over, so the grab below shows every
        // printer's answer.
        frame.Action(qivor::ui::kCmdAcquire)->trigger();
        ok = Save(frame, out.filePath(QStringLiteral("main-window.png"))) && ok;
    }
    return ok ? 0 : 1;
}
