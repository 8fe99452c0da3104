/*
 * Loads qtbase_ja from Qt's translations folder and installs it in the application, returning it
 * or nullptr.
 */
#include "gui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zef {

QTranslator* install_qt_translations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // A failed load or installation deletes the translator.
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace zef
