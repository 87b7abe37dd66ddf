// hartpanel: polls ЛМ-310 and ЛМ-320 analysers over HART and shows, tables, archives and
// charts their readings. Takes no command-line arguments.
#include "AppFolders.h"
#include "AppStart.h"
#include "QtTranslation.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The machine's zone, named once: with TZ unset the C library reads /etc/localtime again at
    // every local-time conversion (a stat each time), which made reading a month of the archive
    // several times slower. A zone changed while the program runs takes effect at its restart.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hartpanel"));
    // Qt's own dialogs and context menus speak Russian, as the program does, whatever the
    // user's locale.
    InstallQtRussian(application);
    return RunHartpanel(StartOptionsFor(appfiles::Current()));
}
