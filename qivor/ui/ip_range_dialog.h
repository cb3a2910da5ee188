#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <QDialog>

#include "qivor/app/collection.h"

class QLineEdit;

namespace qivor::ui {

class AddressEdit;

// The range dialog: the first and the last address, the community new entries
// get ("public" unless changed; "v2c:NAME" and "v3:PROFILE" allowed), OK and
// Cancel.
class IpRange : public QDialog {
    Q_OBJECT

  public:
    explicit IpRange(QWidget* parent = nullptr);

    // Shows the dialog with the values offered (an address 0 stays empty) and
    // gives those entered on OK, nothing on Cancel. GUI thread only.
    std::optional<RangeEntry> Ask(const RangeEntry& offered);

  protected:
    // A community without a Shift-JIS form is refused here, naming the field.
    void accept() override;

  private:
    AddressEdit* m_start;
    AddressEdit* m_end;
    QLineEdit* m_community;
};

// The range question of the range command, carried to dialog on the GUI thread
// from whichever thread asks.
AskRange MakeAskRange(IpRange* dialog);

} // namespace qivor::ui
