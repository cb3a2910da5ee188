#pragma once

#include <QDialog>

#include "qivor/app/printer_history.h"
#include "qivor/model/printer_table.h"

namespace qivor {
struct Settings;
} // namespace qivor

namespace qivor::ui {

// A printer's page: its supplies with level bars, class, colorant and days
// left; its conditions and alerts in Japanese; when it was last collected and
// answered; its pages this month and last month; a chart of its pages per month
// over twelve months and one of its supply levels over time. What the last query
// read comes from the record, the rest from the history.
class PrinterPage : public QDialog {
    Q_OBJECT

  public:
    PrinterPage(const PrinterRecord& record, const Settings& settings, const LocalTime& today,
                QWidget* parent = nullptr);

    // What the history gave, and why not when it gave nothing (UTF-8).
    const PrinterHistory& History() const { return m_history; }
    const std::string& HistoryError() const { return m_historyError; }

  private:
    PrinterHistory m_history;
    std::string m_historyError;
};

} // namespace qivor::ui
