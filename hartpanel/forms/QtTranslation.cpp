/*
 * Loads Qt's Russian texts and marks them as installed by the translator's object name among the
 * application's children. A failed try leaves no such child, so a later call tries again.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtRussian(QCoreApplication& application) {
    if (application.findChild<QTranslator*>(QStringLiteral("qtbaseRussian")))
        return true;
    auto* translator = new QTranslator(&application);
    translator->setObjectName(QStringLiteral("qtbaseRussian"));
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
