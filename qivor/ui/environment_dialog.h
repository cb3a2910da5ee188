#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qivor {
struct Settings;
class UserInterface;
} // namespace qivor

namespace qivor::ui {

// The environment settings dialog: SNMP timeout and retries, the automatic save,
// the start-up list file and the automatic-save folder, the history, the
// supplies and their warning level. It draws the values and
// forwards OK to ApplyEnvironmentSettings; the browse buttons and the write
// error go through the user interface.
class DOSKAVConfig : public QDialog {
    Q_OBJECT

  public:
    DOSKAVConfig(Settings& settings, UserInterface& ui, QWidget* parent = nullptr);

    // Loads the values in force (nothing typed and cancelled survives) and shows
    // the dialog modally; gives the dialog's result. GUI thread only.
    int Open();

    // OK: applies and writes the values, then closes.
    void accept() override;

  private:
    void BrowseStartupFile();
    void BrowseSaveFolder();

    Settings& m_settings;
    UserInterface& m_ui;
    QComboBox* m_timeout;
    QComboBox* m_retry;
    QComboBox* m_autoSave;
    QComboBox* m_snmpVersion;
    QLineEdit* m_startupFile;
    QLineEdit* m_saveFolder;
    QCheckBox* m_history;
    QCheckBox* m_supplies;
    QLineEdit* m_supplyWarnPercent;
    QCheckBox* m_alert;
    QLineEdit* m_alertTo;
    QLineEdit* m_offlineAfter;
    std::string m_filterText;
};

} // namespace qivor::ui
