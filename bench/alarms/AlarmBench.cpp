// Measures what the alarms cost each reading, on the thread that handles the answer:
//   rules:  TAlarmRules::Evaluate of a reading inside every limit (all eight kinds set),
//           the common case, and of readings that cross H and back every time (a text each);
//   keeper: TLineAlarms::Feed of a reading inside every limit (the settings looked up, the
//           device's rules found), as the station's record listener runs it;
//   event:  a reading that raises or clears, with its line appended to the day file (fsync)
//           in a temporary folder.
// Prints nanoseconds per reading (microseconds per event).
//
// Run: <build>/bin/bench_alarms [readings]
#include "LineAlarms.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace alarms;
using Clock = std::chrono::steady_clock;

namespace {

TDeviceAlarmSettings AllSet() {
    TDeviceAlarmSettings s;
    s.Enabled = true;
    s.LowLow = 2;
    s.Low = 4;
    s.High = 9;
    s.HighHigh = 11;
    s.Deadband = 0.1;
    s.Delay = 2;
    s.TemperatureLow = 5;
    s.TemperatureHigh = 40;
    s.TemperatureDeadband = 0.5;
    s.DeviceStatusAlarm = true;
    s.NoAnswerCount = 3;
    return s;
}

TReading Inside(int i) {
    TReading r;
    r.Value = 7 + (i % 100) * 0.001;
    r.Temperature = 25;
    r.Current = 12;
    return r;
}

double NsPer(Clock::duration d, long n) {
    return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(n);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long readings = argc > 1 ? std::atol(argv[1]) : 2000000;
    volatile size_t sink = 0;

    TAlarmRules rules(AllSet());
    auto start = Clock::now();
    for (long i = 0; i < readings; ++i)
        sink = sink + rules.Evaluate(Inside(static_cast<int>(i))).size();
    std::printf("rules, reading inside the limits:     %8.1f ns per reading\n",
                NsPer(Clock::now() - start, readings));

    TDeviceAlarmSettings noDelay = AllSet();
    noDelay.Delay = 1;
    TAlarmRules crossing(noDelay);
    const long crossings = readings / 10;
    start = Clock::now();
    for (long i = 0; i < crossings; ++i) {
        TReading r = Inside(0);
        r.Value = i % 2 ? 7.0 : 9.5;
        sink = sink + crossing.Evaluate(r).size();
    }
    std::printf("rules, reading that raises or clears: %8.1f ns per reading\n",
                NsPer(Clock::now() - start, crossings));

    QTemporaryDir dir;
    TLineAlarms keeper(dir.path(), [](int) { return QStringLiteral("0A1B2C"); });
    keeper.Load(QDate::currentDate());
    keeper.SetSettings(3, noDelay);
    const QDateTime now = QDateTime::currentDateTime();
    start = Clock::now();
    for (long i = 0; i < readings; ++i)
        keeper.Feed(3, now, Inside(static_cast<int>(i)));
    std::printf("keeper, reading inside the limits:    %8.1f ns per reading\n",
                NsPer(Clock::now() - start, readings));

    const long events = 200;
    start = Clock::now();
    for (long i = 0; i < events; ++i) {
        TReading r = Inside(0);
        r.Value = i % 2 ? 7.0 : 9.5;
        keeper.Feed(3, now, r);
    }
    std::printf("keeper, event appended to its file:   %8.1f us per event\n",
                NsPer(Clock::now() - start, events) / 1000.0);
    std::printf("(%ld readings; %zu)\n", readings, static_cast<size_t>(sink));
    return 0;
}
