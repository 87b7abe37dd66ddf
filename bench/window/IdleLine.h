// hartpanel on a line of 15 simulated ЛМ-310 (paced at 1200 bit/s) polled once a minute, and the
// CPU time of the process measured between the polls: shared by the main window's and the
// overview page's benchmarks.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>

class TfmMain;

namespace benchwindow {

inline constexpr int kDevices = 15;

// The CPU time of this process so far, in seconds.
double CpuSeconds();

// The serial number of device `device` on the line: 0A1B00 onwards.
QString Serial(int device);

// The address book file of the line (devaddr.adr): device n is an ЛМ-310 with Serial(n).
QByteArray AddressBookFile();

// Selects every device in turn and polls it once ("Обновить данные").
void PollEachOnce(TfmMain& window);

struct TIdleRun {
    // How long the CPU time is measured.
    int Seconds = 40;
    // Runs once every device's poll of once a minute is set, before the measurement;
    // `started` counts from then.
    std::function<void(TfmMain& window, const QElapsedTimer& started)> Prepare;
    // What the printed figure names after "CPU between polls" (", overview shown").
    QString Label;
};

// Starts the simulator and hartpanel in a temporary folder, sets every device's poll, runs
// Prepare, measures and prints the CPU time, closes the window. The program's exit code.
int RunIdle(const TIdleRun& run);

} // namespace benchwindow
