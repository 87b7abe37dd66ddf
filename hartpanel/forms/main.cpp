// hartpanel: polls ЛМ-310 and ЛМ-320 analysers over HART and shows, tables, archives and
// charts their readings. Takes no command-line arguments.
#include "AppFolders.h"
#include "AppStart.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hartpanel"));
    // Qt's own dialogs and context menus speak Russian, as the program does, whatever the
    // user's locale.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    return RunHartpanel(StartOptionsFor(appfiles::Current()));
}
