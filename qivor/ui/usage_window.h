#pragma once

#include <QDialog>
#include <vector>

#include "qivor/history/usage.h"
#include "qivor/model/clock.h"

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

namespace qivor {
struct Settings;
class UserInterface;
} // namespace qivor

namespace qivor::ui {

class UsageTableModel;

// The pages each printer printed in a period, from the collection history: this
// month, last month or a chosen from/to; the totals; a bar chart of the printers
// that printed most; and the same CSV file QIVOR --usage writes for the period.
class UsageWindow : public QDialog {
    Q_OBJECT

  public:
    UsageWindow(const Settings& settings, UserInterface& ui, LocalClock clock,
                QWidget* parent = nullptr);

    // The period the controls name (days "YYYY-MM-DD", from and to included).
    UsagePeriod Period() const;
    // Reads the period from the history and shows it. False when the history
    // could not be read or the period is the wrong way round (said through ui).
    bool Refresh();
    // Asks for a file name and writes the rows shown as --usage writes them.
    bool Export();

    const std::vector<UsageRow>& Rows() const { return m_rows; }

  private:
    void OnPeriodChoice(int choice);
    void ShowRows();
    void ShowChart();

    const Settings& m_settings;
    UserInterface& m_ui;
    LocalClock m_clock;
    std::vector<UsageRow> m_rows;
    UsagePeriod m_shownPeriod;
    QComboBox* m_period;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QPushButton* m_show;
    QLabel* m_periodText;
    QTableView* m_table;
    UsageTableModel* m_model;
    QLabel* m_totals;
    QChartView* m_chart;
    QPushButton* m_export;
};

} // namespace qivor::ui
