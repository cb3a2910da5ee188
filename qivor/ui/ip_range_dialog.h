#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <QDialog>

#include "qivor/model/window_seams.h"

namespace qivor::ui {

class AddressEdit;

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
    AddressEdit* m_start;
    AddressEdit* m_end;
};

// The range question of the range command, carried to dialog on the GUI thread
// from whichever thread asks.
AskRange MakeAskRange(IpRange* dialog);

} // namespace qivor::ui
