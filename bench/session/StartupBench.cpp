// Start-up of hartpanel with a full day in the archive: 15 devices in the address book, each
// with today's archive file of 1440 lines (one reading a minute). Measured: the time from the
// start of the program's start-up (RunHartpanel: port, shared objects, window, address book,
// journal, today's archive read back, session) to the first shown window. Goal: under 1 s.
// The same start with no archive files is measured beside it.
// Usage: startup_bench [runs]
#include "AppStart.h"
#include "Cp1251.h"
#include "DailyArchive.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "MeasRows.h"
#include "SimFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kDevices = 15;
constexpr int kLines = 1440;

// Appends four bytes, lowest first, whatever the machine's byte order: 1440 (0x05A0) becomes A0 05
// 00 00.
void Int32(QByteArray& out, int value) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The length counts encoded bytes. Windows-1251 has one byte a character, so "ЛМ-310" is stored as
// 6 and six bytes, where UTF-8 would take eight.
void Text(QByteArray& out, const QString& text) {
    const QByteArray bytes = cp1251::Encode(text);
    Int32(out, static_cast<int>(bytes.size()));
    out += bytes;
}

// Devices 0..14, ЛМ-310, serial numbers 0A1B20..0A1B2E.
QByteArray Book() {
    // The number of devices comes first, then for each device its number and three texts. The
    // order and the lengths must match what the program reads from devaddr.adr.
    QByteArray book;
    Int32(book, kDevices);
    for (int n = 0; n < kDevices; ++n) {
        Int32(book, n);
        Text(book, QStringLiteral("ЛМ-310"));
        Text(book, QStringLiteral("0A1B%1").arg(0x20 + n, 2, 16, QLatin1Char('0')).toUpper());
        Text(book, QStringLiteral("линия %1").arg(n));
    }
    return book;
}

// Writes one file of today for each device. The locale is the application's default one, so main
// must set the Russian locale before calling this.
void WriteDay(const QString& folder) {
    const QLocale locale;
    const QDate today = QDate::currentDate();
    for (int n = 0; n < kDevices; ++n) {
        QByteArray bytes = cp1251::Encode(measrows::CsvHeader()) + "\r\n";
        for (int i = 0; i < kLines; ++i) {
            TRecordFields r;
            r.Time = QDateTime(today, QTime(0, 0).addSecs(60 * i));
            r.Value = 7.0 + (i % 100) / 100.0;
            r.Temperature = 25.0 + (i % 10) / 10.0;
            r.Current = 12.29;
            r.Status = i % 97 == 0 ? 0xFFFF : 0;
            r.StateText = r.Status ? QStringLiteral("Нет ответа") : QStringLiteral("Нет ошибок");
            // 24 lines of the day, one at each full hour, carry a comment with a semicolon in it.
            r.Comment = i % 60 == 0 ? QStringLiteral("час; отметка") : QString();
            bytes += cp1251::Encode(measrows::ArchiveLine(r, locale)) + "\r\n";
        }
        const QString file = archive::DayFileName(folder, n, today);
        // Opening a file for writing does not create its folder, so the folder is made first.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            std::exit(1);
        }
    }
}

struct TRun {
    double Ms = 0;
    int Rows = 0;
};

// Runs the whole program once in the given folder. The OnShown callback takes the figures and
// closes the window, which ends the run. It may refer to the local timer and result because
// RunHartpanel returns before they go.
TRun StartOnce(const QString& folder) {
    TStartOptions options;
    options.ProgramFolder = folder;
    options.Link.PortName = [folder](int n) {
        return QStringLiteral("%1/COM%2").arg(folder).arg(n);
    };
    QElapsedTimer timer;
    TRun run;
    options.OnShown = [&](TfmMain& window) {
        // The time is read first, so counting the rows is not part of it.
        run.Ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        run.Rows = Ui(window).lvTable()->topLevelItemCount();
        window.close();
    };
    timer.start();
    if (RunHartpanel(options) != 0) {
        std::fprintf(stderr, "hartpanel did not start\n");
        std::exit(1);
    }
    return run;
}

// Takes a copy, so the caller's order stays. With an even count it gives the upper of the two
// middle values: 3 for 1, 2, 3, 4. The list must not be empty; main makes at least one run.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    // Text that is no number converts to 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir withArchive, empty;
    // Both folders get the same address book, so the two starts differ in the archive files alone.
    for (const QTemporaryDir* dir : {&withArchive, &empty}) {
        QFile book(dir->filePath(QStringLiteral("devaddr.adr")));
        if (!book.open(QIODevice::WriteOnly) || book.write(Book()) < 0)
            return 1;
    }
    WriteDay(withArchive.path());
    lmsim::SimConfig config;
    // The one simulated analyser has the serial number of device 0 in the book.
    config.analysers = {"ЛМ-310:0A1B20:1"};
    config.linkPath = withArchive.filePath(QStringLiteral("COM1")).toStdString();
    lmsim::SimProcess sim(config);
    // The simulator makes its link in the first folder. The second gets a COM1 to the same
    // pseudo-terminal, so both starts find a port under the name that StartOnce builds.
    QFile::link(QString::fromStdString(sim.PtyPath()), empty.filePath(QStringLiteral("COM1")));

    std::vector<double> full, bare;
    int rows = 0;
    // The two kinds of start take turns, so a slow change in the machine's load falls on both
    // series.
    for (int i = 0; i < runs; ++i) {
        const TRun withDay = StartOnce(withArchive.path());
        full.push_back(withDay.Ms);
        rows = withDay.Rows;
        bare.push_back(StartOnce(empty.path()).Ms);
    }
    std::printf("start-up to the first shown window, median of %d runs\n", runs);
    std::printf("  %d devices x %d archive lines of today: %8.1f ms (min %.1f, max %.1f; "
                "table of device 0: %d rows)\n",
                kDevices, kLines, Median(full), *std::min_element(full.begin(), full.end()),
                *std::max_element(full.begin(), full.end()), rows);
    std::printf("  no archive:                        %8.1f ms\n", Median(bare));
    std::printf("goal: under 1000 ms with the day's archive\n");
    return 0;
}
