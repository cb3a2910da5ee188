#pragma once

class QCoreApplication;

namespace ipsetup {

// Loads Qt's own Japanese texts (qtbase_ja from Qt's translations folder) into
// application, whatever the user's locale: every text of ours is Japanese, so
// the buttons of message boxes, the file dialogs and the edit fields' menus are
// too. False when the translation is not installed; the texts then stay English.
bool LoadQtJapanese(QCoreApplication& application);

} // namespace ipsetup
