#pragma once

class QDialog;
class QDialogButtonBox;

namespace qivor::ui {

// The OK and キャンセル buttons a dialog of the window ends with (object names
// okButton and cancelButton; OK is the default button). They call the dialog's
// own accept and reject, which are virtual, so a dialog's checks on OK run.
QDialogButtonBox* AddOkCancelButtons(QDialog* dialog);

} // namespace qivor::ui
