// Wall time of a line scan (16 polling addresses) with the demo's two analysers on polling
// addresses 0 and 1, against the simulator paced at the real line speed, with the program's own
// pause (100 ms) and time limit (2000 ms), beside the line-time bound of the same exchanges: per
// silent address the pause and the whole time limit; per answered request the pause, the
// request and the answer at 11 bits a character and 1200 bit/s, the simulator's turnaround
// (20 ms) and the reader's 150 ms of silence that ends a chunk. Goal: within 5 % of the bound.
// Usage: scan_bench [runs]
#include "DataCore.h"
#include "ScanRunner.h"
#include "SimFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kMsPerByte = 11.0 * 1000.0 / 1200.0;
constexpr double kPauseMs = 100;
constexpr double kLimitMs = 2000;
constexpr double kTurnaroundMs = 20;
constexpr double kSilenceMs = 150;
constexpr int kRequestPreambles = 6;
constexpr int kAnswerPreambles = 5; // what lmsim sends
constexpr int kAnalysers = 2;

// Request and answer sizes: preambles, delimiter, address, command, byte count, status (answers),
// data, check byte. Command 0 answers 12 data bytes, command 3 answers 24.
double ExchangeMs(int addressBytes, int answerData, bool withRequest) {
    const int request = kRequestPreambles + 1 + addressBytes + 1 + 1 + 1;
    const int answer = kAnswerPreambles + 1 + addressBytes + 1 + 1 + 2 + answerData + 1;
    return kPauseMs + ((withRequest ? request : 0) + answer) * kMsPerByte + kTurnaroundMs +
           kSilenceMs;
}

// A pseudo-terminal does not pace what the program writes (only lmsim paces its answers), so
// without the request frames the bound is what the simulator can reach at best.
double BoundMs(bool withRequests) {
    const int silent = linescan::kPollingAddresses - kAnalysers;
    return silent * (kPauseMs + kLimitMs) + kAnalysers * ExchangeMs(1, 12, withRequests) +
           kAnalysers * ExchangeMs(5, 24, withRequests);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:0", "ЛМ-320:0A1B2D:1"};
    config.fast = false;
    lmsim::SimProcess sim(config);

    TDataManagerOptions options; // the program's pause and time limit
    options.PortName = [&sim](int) { return QString::fromStdString(sim.PortPath()); };
    TDataManager dataManager(options);
    TScanRunner runner(dataManager);

    const double lineBound = BoundMs(true);
    const double bound = BoundMs(false);
    std::printf("scan of 16 polling addresses, 2 analysers, paced simulator, %d runs\n", runs);
    std::printf("line-time bound on a real line (requests paced too): %.0f ms\n", lineBound);
    std::printf("line-time bound over the pseudo-terminal (answers paced): %.0f ms\n", bound);
    double worst = 0;
    for (int i = 0; i < runs; ++i) {
        sim.Clear();
        QEventLoop loop;
        QObject::connect(&runner, &TScanRunner::Finished, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        runner.Start();
        loop.exec();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        std::printf("run %d: %.0f ms, ratio %.3f (real line's bound: %.3f), %zu frames, %zu "
                    "devices found\n",
                    i + 1, ms, ms / bound, ms / lineBound, sim.Requests().size(),
                    runner.Scan().Rows().size());
        worst = std::max(worst, ms / bound);
    }
    std::printf("worst ratio to the pseudo-terminal bound %.3f (goal: at most 1.05)\n", worst);
    return worst <= 1.05 ? 0 : 1;
}
