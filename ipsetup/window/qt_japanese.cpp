/*
 * Loads Qt's qtbase_ja translation from Qt's translations path into a translator owned by the
 * application, then installs it.
 */
#include "ipsetup/window/qt_japanese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ipsetup {

bool LoadQtJapanese(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Never installed, so nothing else refers to it.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace ipsetup
