/*
 * Saves and restores the main window's geometry, its maximized flag and the list's column widths
 * under three QSettings keys. Save writes the normal geometry and the widths as strings. Restore
 * accepts the geometry only when it fits a screen, and accepts only widths that parse and lie in
 * range.
 */
#include "qivor/ui/window_layout.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTableView>

namespace qivor::ui {

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kMaximizedKey = QStringLiteral("window/maximized");
const QString kColumnsKey = QStringLiteral("list/columnWidths");

// The frame must lie wholly inside one screen's available area, so a window stretched across two
// monitors counts as not fitting.
bool FitsOnAScreen(const QRect& frame) {
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(frame))
            return true;
    return false;
}

} // namespace

void RestoreWindowLayout(QMainWindow& window, QTableView& list, const QSettings& settings) {
    const QRect geometry = settings.value(kGeometryKey).toRect();
    // A missing key gives an invalid rectangle, so on a first start the default size stays; the
    // maximized flag is applied only when the geometry was accepted.
    if (geometry.isValid() && FitsOnAScreen(geometry)) {
        window.setGeometry(geometry);
        if (settings.value(kMaximizedKey).toBool())
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
    const QStringList widths = settings.value(kColumnsKey).toStringList();
    const int columns = list.horizontalHeader()->count();
    // For example, 5 saved widths and 7 columns set columns 0 to 4, and the other two keep their
    // widths.
    for (int column = 0; column < columns && column < widths.size(); ++column) {
        bool ok = false;
        const int width = widths[column].toInt(&ok);
        // Non-numbers, zero, negative values and widths over 4000 are skipped, and that column
        // keeps its current width.
        if (ok && width > 0 && width <= 4000)
            list.setColumnWidth(column, width);
    }
}

void SaveWindowLayout(const QMainWindow& window, const QTableView& list, QSettings& settings) {
    // The size and place it has when not maximized, so that it comes back there.
    settings.setValue(kGeometryKey, window.normalGeometry());
    settings.setValue(kMaximizedKey, window.isMaximized());
    QStringList widths;
    for (int column = 0; column < list.horizontalHeader()->count(); ++column)
        widths << QString::number(list.columnWidth(column));
    settings.setValue(kColumnsKey, widths);
    // sync() writes the file now instead of waiting for the QSettings object to be destroyed.
    settings.sync();
}

} // namespace qivor::ui
