// hartpanel: polls ЛМ-310 and ЛМ-320 analysers over HART and shows, tables, archives and
// charts their readings. Takes no command-line arguments.
#include "AppStart.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hartpanel"));
    return RunHartpanel();
}
