#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <QDialog>
#include <QWidget>

#include "qivor/model/window_seams.h"

class QLineEdit;

namespace qivor::ui {

// An IPv4 address in four octet fields, as the platform's address control: the
// cursor moves on after three digits or a dot, an empty field counts as 0.
class Ipv4AddressEdit : public QWidget {
    Q_OBJECT

  public:
    explicit Ipv4AddressEdit(QWidget* parent = nullptr);

    // First octet most significant; an empty control gives 0.
    uint32_t Address() const;
    // 0 empties the control.
    void SetAddress(uint32_t address);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* m_octets[4];
};

// The range dialog: the first and the last address, the note that new entries
// get the community "public", OK and Cancel.
class IpRange : public QDialog {
    Q_OBJECT

  public:
    explicit IpRange(QWidget* parent = nullptr);

    // Shows the dialog with the two addresses (a 0 stays empty) and gives the
    // two entered on OK, nothing on Cancel. GUI thread only.
    std::optional<std::pair<uint32_t, uint32_t>> Ask(uint32_t start, uint32_t end);

  private:
    Ipv4AddressEdit* m_start;
    Ipv4AddressEdit* m_end;
};

// The range question of the range command, carried to dialog on the GUI thread
// from whichever thread asks.
AskRange MakeAskRange(IpRange* dialog);

} // namespace qivor::ui
