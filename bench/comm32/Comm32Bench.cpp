// Measures the serial component over a pseudo-terminal:
//  1. the delay from the last byte of an answer, written at the pace of a 1200 baud line, to
//     its OnReceiveData call on the owner's thread (ReadInterval 150 ms, as both programs use);
//  2. the processor time an open, idle port costs.
// Usage: comm32_bench [runs] [idle seconds]
#include "Comm32.h"
#include "HartLine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// This does not set the port's interval, which SetUpHartLine does. It sizes the quiet wait after
// each answer and the printed goal, so the two values have to agree.
constexpr int kReadInterval = 150;
// 11 bits a character (start, 8 data, parity, stop) at 1200 bit/s.
constexpr auto kByteTime = std::chrono::microseconds(11'000'000 / 1200);

// The process clock counts the time of every thread, so work done off the main thread is included.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Keeps the event loop running while it waits, so deliveries to this thread still arrive; a plain
// sleep would hold them back.
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    // Raw mode stops the terminal layer from echoing or translating bytes and from holding them
    // until a line ends.
    termios raw{};
    cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    // The name has to be read while the descriptor is open; the component then opens the slave by
    // this path.
    const QString slavePath = QString::fromLocal8Bit(ttyname(slave));
    ::close(slave);

    TComm32 comm;
    comm.SetCommPort(slavePath);
    comm32::SetUpHartLine(comm); // kReadInterval with it

    QEventLoop* waiting = nullptr;
    Clock::time_point delivered;
    int deliveredBytes = 0;
    int chunks = 0;
    comm.OnReceiveData = [&](TComm32*, const uint8_t*, uint16_t length) {
        delivered = Clock::now();
        deliveredBytes += length;
        ++chunks;
        if (waiting)
            waiting->quit();
    };
    try {
        comm.OpenPort();
    } catch (const ECommsError& e) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(slavePath),
                     qPrintable(e.Message()));
        return 1;
    }

    // An answer to command 3: preambles, a long frame and 26 data bytes.
    const std::vector<uint8_t> answer(5 + 1 + 5 + 3 + 26 + 1, 0x5A);
    // Holds only the runs whose answer came whole, in milliseconds.
    std::vector<double> delays;
    int splitRuns = 0;
    for (int run = 0; run < runs; ++run) {
        deliveredBytes = 0;
        chunks = 0;
        std::atomic<Clock::rep> lastByte{0};
        std::thread peer([&] {
            auto next = Clock::now();
            // Each byte is due at a fixed time, so delays in writing don't add up. The 41 bytes
            // are 9166 us apart, which puts the last one about 367 ms after the first.
            for (uint8_t byte : answer) {
                std::this_thread::sleep_until(next);
                if (::write(master, &byte, 1) != 1)
                    return;
                lastByte = Clock::now().time_since_epoch().count();
                next += kByteTime;
            }
        });
        QEventLoop loop;
        waiting = &loop;
        // Ends the wait when nothing arrives, so a lost answer counts as a split run instead of
        // hanging the program.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (chunks == 0)
            loop.exec();
        // The loop dies with this iteration, and the callback may still run during RunFor, so the
        // pointer is cleared first.
        waiting = nullptr;
        // Copied now because a further chunk would overwrite delivered.
        const Clock::time_point firstDelivery = delivered;
        // After the join lastByte is final, and the thread no longer refers to this iteration's
        // variables.
        peer.join();
        RunFor(3 * kReadInterval); // a chunk split off would arrive now; the line then rests
        if (deliveredBytes != static_cast<int>(answer.size()) || chunks != 1) {
            ++splitRuns;
            continue;
        }
        const Clock::time_point last{Clock::duration(lastByte.load())};
        delays.push_back(std::chrono::duration<double, std::milli>(firstDelivery - last).count());
    }
    if (delays.empty()) {
        std::printf("no answer arrived as one chunk\n");
        return 1;
    }
    // The median is the element at size / 2, so for 20 runs it is the 11th smallest.
    std::sort(delays.begin(), delays.end());
    std::printf("delivery after the last byte (1200 baud, %zu-byte answer, ReadInterval %d ms, "
                "%d runs): min %.1f ms, median %.1f ms, max %.1f ms; goal <= %d ms\n",
                answer.size(), kReadInterval, static_cast<int>(delays.size()), delays.front(),
                delays[delays.size() / 2], delays.back(), kReadInterval + 10);
    if (splitRuns > 0)
        std::printf("WARNING: %d of %d answers did not arrive as exactly one chunk\n", splitRuns,
                    runs);

    // The port stays open with no traffic. The share is processor time over wall time: 0.05 s in
    // 10 s would be 0.5 %.
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = Clock::now();
    RunFor(idleSeconds * 1000);
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    std::printf("idle open port: %.3f s of processor time in %.1f s = %.3f %% of one core; "
                "goal < 0.5 %%\n",
                cpu, wall, 100.0 * cpu / wall);

    comm.ClosePort();
    ::close(master);
    return 0;
}
