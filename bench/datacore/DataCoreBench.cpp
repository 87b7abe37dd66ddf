// Processor time of the whole process (window thread, the serial component's reader and
// writer threads) while Request(3, n, no data, 0, 8) waits on a silent simulated analyser with
// the program's own time limit (2000 ms) and pause (100 ms): about 17 s of waiting.
// Goal: under 1 % of one core.
// Usage: datacore_bench [attempts]
#include "AddressManager.h"
#include "Comm32.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "SimFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct CountingObserver : IDataObserver {
    int answers = 0, links = 0, timeouts = 0;
    void AnswerReceived(const THartAnswer&) override { ++answers; }
    void LinkError() override { ++links; }
    void AnswerTimeout() override { ++timeouts; }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int attempts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;

    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:1"};
    config.faults = {"0A1B2C silent"};
    lmsim::SimProcess sim(config);

    TDataManagerOptions options; // the program's 2000 ms and 100 ms
    const QString path = QString::fromStdString(sim.PortPath());
    options.PortName = [path](int) { return path; };
    TDataManager engine(options);
    TDeviceRegistry registry;
    RegisterAnalyserKinds(registry);
    TAddressManager book(registry);
    book.SetItem(1, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
    engine.SetAddressManager(&book);
    CountingObserver observer;
    engine.AddObserver(&observer);
    QLoggingCategory::setFilterRules(QStringLiteral("hart.traffic.debug=false"));

    QElapsedTimer wall;
    wall.start();
    const double cpu0 = CpuSeconds();
    const bool answered = engine.Request(3, 1, nullptr, 0, attempts);
    const double cpu = CpuSeconds() - cpu0;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;

    std::printf("attempts: %d, answered: %s, timeouts reported: %d, requests seen: %zu\n", attempts,
                answered ? "yes" : "no", observer.timeouts, sim.Requests().size());
    std::printf("wall time: %.2f s, process CPU: %.3f s = %.3f %% of one core (goal < 1 %%)\n",
                seconds, cpu, 100.0 * cpu / seconds);
    return answered || observer.timeouts != 1 ? 1 : 0;
}
