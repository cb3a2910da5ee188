#pragma once

class QMainWindow;
class QSettings;
class QTableView;

namespace qivor::ui {

// The window's size and position and the list's column widths, kept per user
// between starts (apart from QIVOR.ini, which belongs to the working folder).
// A saved place that lies outside every screen now attached (a monitor gone, a
// smaller resolution) is ignored and the window keeps its default size; widths
// are taken only for as many columns as the list has.
void RestoreWindowLayout(QMainWindow& window, QTableView& list, const QSettings& settings);
void SaveWindowLayout(const QMainWindow& window, const QTableView& list, QSettings& settings);

} // namespace qivor::ui
