/*
 * Loads Qt's own Japanese translations (qtbase_ja) from Qt's translations path and installs them;
 * false when the file cannot be loaded or installed.
 */
#include "qivor/ui/qt_japanese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qivor::ui {

bool LoadQtJapanese(QCoreApplication& application) {
    // Parented to the application so it lives as long as the application does; deleted at once
    // when loading fails.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace qivor::ui
