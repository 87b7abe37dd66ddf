// Measurements of the main window (not a test): filling the table from a record list, and the
// program's CPU use between polls with 15 simulated analysers polled once a minute; the same
// after every analyser was polled once, with the status bar showing the line.
// Usage: hartpanel_bench table | idle [SECONDS] | statusbar [SECONDS]
#include "AppObjects.h"
#include "AppStart.h"
#include "IdleLine.h"
#include "LinkStatusBar.h"
#include "LinkWatch.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "Project.h"
#include "TaskList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <string>

namespace {

int TableBench() {
    int code = 0;
    for (int count : {10000, 100000}) {
        QTemporaryDir folder;
        TAppObjects app;
        TStartOptions options;
        const QString dir = folder.path();
        options.Link.OpenAtCreation = false;
        options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        if (!CreateSharedObjects(app, options.Link))
            return 1;
        app.AddressBook->SetItem(0, "ЛМ-310", "0A1B2C", "");
        TfmMain window(app, folder.path());
        window.show();
        TMeasStream& stream = window.Project()->FindOrCreateStream(0);
        for (int i = 0; i < count; ++i) {
            TMeasItem* r = stream.AddRecord();
            r->Value = 7.0 + (i % 100) / 100.0;
            r->Temperature = 25.0;
            r->Current = 12.0;
            r->StateText = QStringLiteral("Нет ошибок");
        }
        QElapsedTimer timer;
        timer.start();
        window.FillTable();
        const qint64 fill = timer.elapsed();
        QApplication::processEvents();
        const qint64 ms = timer.elapsed();
        std::printf("FillTable, %d records: %lld ms, shown after %lld ms (%d rows)\n", count, fill,
                    ms, Ui(window).lvTable()->topLevelItemCount());
        window.close();
        app.Shutdown();
    }
    return code;
}

// pollFirst: every analyser is polled once (F3) before the measurement starts, so the status
// bar has shown 15 exchanges; the measurement ends before the periodic polls come due.
int IdleBench(int seconds, bool pollFirst) {
    benchwindow::TIdleRun run;
    run.Seconds = seconds;
    if (pollFirst)
        run.Prepare = [](TfmMain& window, const QElapsedTimer& started) {
            int changes = 0;
            const QMetaObject::Connection counting = QObject::connect(
                &window.LinkBar()->Watch(), &TLinkWatch::Changed, [&changes] { ++changes; });
            benchwindow::PollEachOnce(window);
            std::printf("15 polls in %.1f s, status bar: %s | %s (%d changes)\n",
                        double(started.elapsed()) / 1000.0,
                        qUtf8Printable(window.LinkBar()->lbExchange->text()),
                        qUtf8Printable(window.LinkBar()->lbPort->text()), changes);
            QObject::disconnect(counting);
        };
    return benchwindow::RunIdle(run);
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("hart.*=false"));
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "table")
        return TableBench();
    if (mode == "idle")
        return IdleBench(argc > 2 ? std::atoi(argv[2]) : 30, false);
    if (mode == "statusbar")
        return IdleBench(argc > 2 ? std::atoi(argv[2]) : 40, true);
    std::fprintf(stderr, "usage: %s table | idle [SECONDS] | statusbar [SECONDS]\n", argv[0]);
    return 2;
}
