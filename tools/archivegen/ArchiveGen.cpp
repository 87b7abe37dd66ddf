// archivegen [--no-outage] <archive folder> [devices [days [first dd.MM.yyyy [period s]]]]:
// writes a made-up archive (MonthArchive.h); by default 15 devices, the 30 days up to
// yesterday, one reading a minute: 648 000 readings in 450 files (less the outage's 7 200).
#include "MonthArchive.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool outage = !args.removeAll(QStringLiteral("--no-outage"));
    QTextStream err(stderr), out(stdout);
    if (args.size() < 2) {
        err << "usage: archivegen [--no-outage] <archive folder> [devices [days [first dd.MM.yyyy "
               "[period "
               "s]]]]\n";
        return 2;
    }
    archivegen::TMonthArchive a;
    a.ArchiveFolder = args[1];
    a.Outage = outage;
    a.Devices = args.size() > 2 ? args[2].toInt() : 15;
    a.Days = args.size() > 3 ? args[3].toInt() : 30;
    a.First = args.size() > 4 ? QDate::fromString(args[4], QStringLiteral("dd.MM.yyyy"))
                              : QDate::currentDate().addDays(-a.Days);
    a.PeriodSeconds = args.size() > 5 ? args[5].toInt() : 60;
    if (a.Devices < 1 || a.Days < 1 || !a.First.isValid() || a.PeriodSeconds < 1) {
        err << "archivegen: bad arguments\n";
        return 2;
    }
    archivegen::TWritten written;
    QString error;
    if (!archivegen::Write(a, &written, &error)) {
        err << error << '\n';
        return 1;
    }
    out << written.Readings << " readings in " << written.Files << " files, "
        << a.First.toString(QStringLiteral("dd.MM.yyyy")) << " ... "
        << a.First.addDays(a.Days - 1).toString(QStringLiteral("dd.MM.yyyy")) << '\n';
    return 0;
}
