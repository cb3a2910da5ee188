#pragma once

#include <QDialog>

namespace qivor::ui {

// "バージョン情報 QIVOR": the program icon, the version and one line about the program.
class AboutDialog : public QDialog {
    Q_OBJECT

  public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

} // namespace qivor::ui
