#pragma once

#include <QDialog>
#include <optional>

#include "qivor/app/edit_commands.h"

class QLineEdit;
class QPlainTextEdit;

namespace qivor::ui {

class AddressEdit;

// The printer settings dialog "プリンタ情報": the ID (read only), the address, the
// community and the comment. OK is refused with a message while a text has no
// Shift-JIS form or is longer than its field holds; nothing is ever cut.
class PrinterSettingsDialog : public QDialog {
    Q_OBJECT

  public:
    PrinterSettingsDialog(UserInterface& ui, QWidget* parent = nullptr);

    void SetValues(int32_t id, const PrinterEntry& entry);
    // The entry as accepted by the last OK.
    const PrinterEntry& Entry() const { return m_entry; }

    AddressEdit* AddressInput() const { return m_address; }
    QLineEdit* CommunityEdit() const { return m_community; }
    QPlainTextEdit* CommentEdit() const { return m_comment; }
    QLineEdit* IdEdit() const { return m_id; }

  public slots:
    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The stored bytes of a field: the original ones when the text shown was not
    // edited (so that a comment with bytes that do not decode is kept as it
    // was), else the text's Shift-JIS form within the limit.
    std::optional<std::string> FieldBytes(const QString& text, const std::string& original,
                                          const QString& label, std::size_t limit);

    UserInterface& m_ui;
    QLineEdit* m_id;
    AddressEdit* m_address;
    QLineEdit* m_community;
    QPlainTextEdit* m_comment;
    PrinterEntry m_original;
    PrinterEntry m_entry;
};

// The core's printer settings dialog: one real dialog per call, modal over parent.
class QtPrinterEntryDialog : public PrinterEntryDialog {
  public:
    QtPrinterEntryDialog(UserInterface& ui, QWidget* parent) : m_ui(ui), m_parent(parent) {}
    std::optional<PrinterEntry> Show(int32_t id, const PrinterEntry& entry) override;

  private:
    UserInterface& m_ui;
    QWidget* m_parent;
};

} // namespace qivor::ui
