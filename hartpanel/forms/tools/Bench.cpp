// Measurements of the main window (not a test): filling the table from a record list, and the
// program's CPU use between polls with 15 simulated analysers polled once a minute; the same
// after every analyser was polled once, with the status bar showing the line.
// Usage: hartpanel_bench table | idle [SECONDS] | statusbar [SECONDS]
#include "AppObjects.h"
#include "AppStart.h"
#include "LinkStatusBar.h"
#include "LinkWatch.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "Project.h"
#include "SimFixture.h"
#include "TaskList.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

// CPU time used so far by the whole process, summed over its threads. A single value means little
// here; callers subtract two of them.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Packs a string as the address book stores it: a 4-byte length in the machine's byte order, then
// the Windows-1251 bytes. Six bytes of text give 06 00 00 00 and the text on a little-endian
// machine; an empty text gives just four zero bytes.
QByteArray Text(const QByteArray& cp1251) {
    QByteArray out(4, '\0');
    const qint32 n = qint32(cp1251.size());
    memcpy(out.data(), &n, 4);
    return out + cp1251;
}

// Builds the bytes of an address book: the device count, then for each device its number, model,
// serial and an empty comment, with no padding between them. IdleBench gives the simulator the
// same serials, so a change to the numbering here has to be made there too.
QByteArray Book(int count) {
    QByteArray bytes(4, '\0');
    memcpy(bytes.data(), &count, 4);
    for (qint32 i = 0; i < count; ++i) {
        QByteArray number(4, '\0');
        memcpy(number.data(), &i, 4);
        // The serial is six upper-case hex digits. The number alone prints as five, so it is
        // padded: device 10 becomes "a1b0a", then "0A1B0A".
        bytes += number + Text(QByteArray::fromHex("CBCC2D333130")) +
                 Text(QByteArray::number(0x0A1B00 + i, 16).toUpper().rightJustified(6, '0')) +
                 Text({});
    }
    return bytes;
}

// Times FillTable with records put straight into the stream of device 0. The port stays closed, so
// no simulator is needed, and each size gets its own folder, objects and window.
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
        // Runs the events the fill left pending, such as layout and painting. The timer is not
        // restarted, so the second figure includes the first.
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
    QTemporaryDir folder;
    {
        QFile book(folder.filePath("devaddr.adr"));
        if (!book.open(QIODevice::WriteOnly))
            return 1;
        book.write(Book(15));
    }
    lmsim::SimConfig config;
    config.analysers.clear();
    for (int i = 0; i < 15; ++i)
        config.analysers.push_back(
            "ЛМ-310:" +
            QByteArray::number(0x0A1B00 + i, 16).toUpper().rightJustified(6, '0').toStdString() +
            ":" + std::to_string(i % 16));
    config.fast = false;
    config.linkPath = folder.filePath("COM1").toStdString();
    lmsim::SimProcess sim(config);
    TStartOptions options;
    options.ProgramFolder = folder.path();
    const QString dir = folder.path();
    options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
    options.OnShown = [seconds, pollFirst](TfmMain& window) {
        // Every device polled once a minute, the first poll one minute after the start.
        QElapsedTimer started;
        started.start();
        // The device is selected first, because the period field and the start action work on the
        // current one.
        for (int n = 0; n < 15; ++n) {
            Ui(window).cbNum()->setCurrentIndex(n);
            Ui(window).edPeriod()->setText("1");
            window.actStartExecute();
        }
        int changes = 0;
        if (pollFirst) {
            QObject::connect(&window.LinkBar()->Watch(), &TLinkWatch::Changed,
                             [&changes] { ++changes; });
            for (int n = 0; n < 15; ++n) {
                Ui(window).cbNum()->setCurrentIndex(n);
                window.actRefreshExecute();
            }
            std::printf("15 polls in %.1f s, status bar: %s | %s (%d changes)\n",
                        double(started.elapsed()) / 1000.0,
                        qUtf8Printable(window.LinkBar()->lbExchange->text()),
                        qUtf8Printable(window.LinkBar()->lbPort->text()), changes);
        }
        // Taken after the set-up and any first polls, so their cost stays out of the result. The
        // first polls and the measured seconds together must fit in the minute before periodic
        // polling begins.
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // The timer leaves the event loop running normally meanwhile. The start values are
        // captured by copy because OnShown has returned by the time this runs. For example, 0.030
        // s of CPU in 30.0 s prints as 0.100 %.
        QTimer::singleShot(seconds * 1000, &window, [&window, cpu0, wall] {
            const double cpu = CpuSeconds() - cpu0;
            const double real = double(wall.elapsed()) / 1000.0;
            std::printf("CPU between polls, 15 analysers at 1 min: %.3f s in %.1f s = %.3f %% of "
                        "one core\n",
                        cpu, real, 100.0 * cpu / real);
            window.close();
        });
    };
    return RunHartpanel(options);
}

} // namespace

int main(int argc, char* argv[]) {
    // Must precede the QApplication, which picks its platform when constructed; it also replaces
    // any value set by the user.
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
