/*
 * Runs the whole program against a simulated line and measures its processor time while the line
 * is quiet. RunIdle writes an address book and starts the simulator with the same serial numbers,
 * then hands control to RunHartpanel. The rest happens in the shown-window callback: it sets the
 * periodic polls, runs the caller's preparation, reads the clocks and leaves a timer that prints
 * the result and closes the window.
 */
#include "IdleLine.h"

#include "AppStart.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "SimFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace benchwindow {

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QString Serial(int device) {
    // The conversion drops the leading zero: device 5 gives a1b05, then A1B05, and the padding
    // makes it 0A1B05.
    return QString::number(0x0A1B00 + device, 16).toUpper().rightJustified(6, QLatin1Char('0'));
}

namespace {

// A text of the address book file: its length, then its Windows-1251 bytes.
QByteArray LengthText(const QByteArray& cp1251) {
    // Does no encoding of its own: the caller passes finished bytes. The length is copied in the
    // machine's byte order.
    QByteArray out(4, '\0');
    const qint32 n = qint32(cp1251.size());
    memcpy(out.data(), &n, 4);
    return out + cp1251;
}

} // namespace

QByteArray AddressBookFile() {
    QByteArray bytes(4, '\0');
    const qint32 count = kDevices;
    memcpy(bytes.data(), &count, 4);
    for (qint32 i = 0; i < kDevices; ++i) {
        QByteArray number(4, '\0');
        memcpy(number.data(), &i, 4);
        // The last text is empty and leaves just a zero length. A record is 4 + 10 + 10 + 4 = 28
        // bytes, so 15 devices and the leading count make 424.
        bytes += number + LengthText(QByteArray::fromHex("CBCC2D333130")) +
                 LengthText(Serial(i).toLatin1()) + LengthText({});
    }
    return bytes;
}

void PollEachOnce(TfmMain& window) {
    for (int n = 0; n < kDevices; ++n) {
        // The refresh acts on the selected device, so the selection must come first.
        Ui(window).cbNum()->setCurrentIndex(n);
        window.actRefreshExecute();
    }
}

int RunIdle(const TIdleRun& run) {
    QTemporaryDir folder;
    {
        // The block closes the file, and so writes it out, before the program starts.
        QFile book(folder.filePath("devaddr.adr"));
        if (!book.open(QIODevice::WriteOnly))
            return 1;
        book.write(AddressBookFile());
    }
    lmsim::SimConfig config;
    config.analysers.clear();
    // The last part of each entry is i % 16, which stays distinct for the 15 devices.
    for (int i = 0; i < kDevices; ++i)
        config.analysers.push_back("ЛМ-310:" + Serial(i).toStdString() + ":" +
                                   std::to_string(i % 16));
    config.fast = false;
    config.linkPath = folder.filePath("COM1").toStdString();
    lmsim::SimProcess sim(config);
    TStartOptions options;
    options.ProgramFolder = folder.path();
    const QString dir = folder.path();
    options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
    options.OnShown = [&run](TfmMain& window) {
        // Every device polled once a minute, the first poll one minute after the start.
        QElapsedTimer started;
        started.start();
        // The period and the start apply to the selected device, so each one is selected before
        // its period is set.
        for (int n = 0; n < kDevices; ++n) {
            Ui(window).cbNum()->setCurrentIndex(n);
            Ui(window).edPeriod()->setText("1");
            window.actStartExecute();
        }
        // Runs before the clocks are read, so its own cost is left out. The time it takes still
        // brings the first periodic poll nearer: run.Seconds must fit into what remains of the
        // minute.
        if (run.Prepare)
            run.Prepare(window, started);
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const QString label = run.Label;
        // Fires after this callback has returned, so the locals are captured by value; the copied
        // timer keeps its starting point. With the window as context, the timer's call is dropped
        // if the window is destroyed first.
        QTimer::singleShot(run.Seconds * 1000, &window, [&window, cpu0, wall, label] {
            const double cpu = CpuSeconds() - cpu0;
            const double real = double(wall.elapsed()) / 1000.0;
            std::printf("CPU between polls%s, %d analysers at 1 min: %.3f s in %.1f s = %.3f %% "
                        "of one core\n",
                        qUtf8Printable(label), kDevices, cpu, real, 100.0 * cpu / real);
            window.close();
        });
    };
    return RunHartpanel(options);
}

} // namespace benchwindow
