// The period report of one device as the operator makes it: "Сохранить PDF…" of the report
// window over DAYS of the archive (the load on the worker thread, the figures, the picture, the
// PDF written whole), timed from the start to the window's Finished, five times in one process;
// the first run also pays for the fonts.
// Usage: report_bench ARCHIVE_FOLDER FIRST_DAY(dd.MM.yyyy) DAYS [PDF to keep the last report in]
#include "ReportWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("TZ")) // as hartpanel does: the zone read once
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: report_bench ARCHIVE_FOLDER FIRST_DAY DAYS\n");
        return 2;
    }
    const QDate first = QDate::fromString(QString::fromLocal8Bit(argv[2]), "dd.MM.yyyy");
    const int days = QString::fromLocal8Bit(argv[3]).toInt();
    TReportWindow window({{0, false, {0, "ЛМ-310", "1A2B", "цех 1"}}},
                         QString::fromLocal8Bit(argv[1]));
    window.SetRange(first, first.addDays(days - 1));
    QTemporaryDir out;
    for (int run = 1; run <= 5; ++run) {
        const QString pdf = out.filePath(QStringLiteral("отчёт%1.pdf").arg(run));
        bool ok = false;
        QString message;
        QEventLoop loop;
        const auto c = QObject::connect(&window, &TReportWindow::Finished,
                                        [&](bool success, const QString& m) {
                                            ok = success;
                                            message = m;
                                            loop.quit();
                                        });
        QElapsedTimer timer;
        timer.start();
        window.SaveTo(pdf);
        loop.exec();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        QObject::disconnect(c);
        if (!ok) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            return 1;
        }
        std::printf("report of %d days, run %d: %.0f ms, %lld bytes of PDF\n", days, run, ms,
                    QFileInfo(pdf).size());
        if (run == 5 && argc > 4) {
            QFile::remove(QString::fromLocal8Bit(argv[4]));
            QFile::copy(pdf, QString::fromLocal8Bit(argv[4]));
        }
    }
    return 0;
}
