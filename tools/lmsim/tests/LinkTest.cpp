// The line side of the simulator: addressing, frames arriving in pieces or with garbage, the
// request log, pacing at the line speed, the port surviving a program that closes it, and an
// exclusive mode that does not outlive the program that set it.
#include "RawPort.h"
#include "SimConfigs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const Bytes kCmd0 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E,
                     0x01, 0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x80};
const Bytes kCmd0Answer = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B,
                           0x2C, 0x00, 0x0E, 0x00, 0x00, 0xFE, 0x3E, 0x01, 0x05, 0x05,
                           0x01, 0x02, 0x09, 0x00, 0x0A, 0x1B, 0x2C, 0x7C};
const Bytes kCmd0ToLm320 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E,
                            0x01, 0x0B, 0x2C, 0x3D, 0x00, 0x00, 0xA7};
const Bytes kCmd0Lm320Answer = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0B, 0x2C,
                                0x3D, 0x00, 0x0E, 0x00, 0x00, 0xFE, 0x3E, 0x01, 0x05, 0x05,
                                0x01, 0x03, 0x09, 0x00, 0x0B, 0x2C, 0x3D, 0x7D};

class LmsimLink : public ::testing::Test {
protected:
    lmsim::SimProcess sim{TwoAnalysers()};
    RawPort port{sim.PortPath()};
};

TEST_F(LmsimLink, FramesNotForAServedAnalyserGetNoAnswer) {
    const Bytes ignored[] = {
        // Check byte 81 instead of 80.
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x81},
        // Serial number 0A1B2D, served by nobody.
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2D, 0x00, 0x00, 0x81},
        // Device type 2 instead of 1.
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x02, 0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x83},
        // Polling address 5, served by nobody.
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x05, 0x00, 0x00, 0x07},
    };
    for (const Bytes& frame : ignored)
        EXPECT_TRUE(port.Exchange(frame, 250).empty());
    EXPECT_EQ(port.Exchange(kCmd0), kCmd0Answer);
}

TEST_F(LmsimLink, TwoByteCommandIsAnsweredWithFeAndTheHighByte) {
    // Command 0x1FE with one data byte goes out as FE 01; unknown, so response code 64.
    EXPECT_EQ(port.Exchange({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0xFE,
                             0x01, 0x01, 0x05, 0x7B}),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0xFE, 0x01,
                     0x02, 0x40, 0x00, 0x39}));
}

TEST_F(LmsimLink, RequestInPiecesAndAfterGarbageIsAnswered) {
    port.Write({0xFF, 0xFF, 0xFF});
    std::this_thread::sleep_for(20ms);
    port.Write({0xFF, 0xFF, 0x82, 0x3E, 0x01});
    std::this_thread::sleep_for(20ms);
    port.Write({0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x80});
    EXPECT_EQ(port.Read(), kCmd0Answer);

    Bytes withGarbage = {0x13, 0x02, 0x37, 0x82, 0x00};
    withGarbage.insert(withGarbage.end(), kCmd0.begin(), kCmd0.end());
    EXPECT_EQ(port.Exchange(withGarbage), kCmd0Answer);
}

TEST_F(LmsimLink, TwoRequestsInOneWriteGetTwoAnswersInOrder) {
    Bytes both = kCmd0;
    both.insert(both.end(), kCmd0ToLm320.begin(), kCmd0ToLm320.end());
    Bytes expected = kCmd0Answer;
    expected.insert(expected.end(), kCmd0Lm320Answer.begin(), kCmd0Lm320Answer.end());
    EXPECT_EQ(port.Exchange(both), expected);
}

TEST_F(LmsimLink, RequestsReportsEveryFrameInOrderUntilCleared) {
    const Bytes frames[] = {
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x03, 0x00, 0x83},
        {0xFF, 0xFF, 0x02, 0x05, 0x00, 0x00, 0x07}, // to nobody: still a request on the line
        {0x82, 0x3E, 0x01, 0x0B, 0x2C, 0x3D, 0x8A, 0x01, 0x02, 0x2E}, // no preamble
    };
    port.Exchange(kCmd0);
    sim.Clear();
    EXPECT_TRUE(sim.Requests().empty());
    for (const Bytes& frame : frames)
        port.Exchange(frame, 250);
    const auto got = sim.Requests();
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(got[i], frames[i]);
}

TEST_F(LmsimLink, StateShowsWhatTheCommandsWrote) {
    // Command 44, unit mV.
    port.Exchange(
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x2C, 0x01, 0x24, 0x89});
    const std::string state = sim.Control("state 0A1B2C");
    EXPECT_EQ(state.rfind("ok kind=LM-310 serial=0A1B2C poll=1 unit=36 ", 0), 0u) << state;
    EXPECT_EQ(sim.Control("list"), "ok 0A1B2C:LM-310:1 0B2C3D:LM-320:2");
}

TEST_F(LmsimLink, PortOutlivesAProgramThatClosesIt) {
    {
        RawPort other(sim.PortPath());
        EXPECT_EQ(other.Exchange(kCmd0), kCmd0Answer);
    }
    std::this_thread::sleep_for(50ms);
    RawPort next(sim.PortPath());
    EXPECT_EQ(next.Exchange(kCmd0), kCmd0Answer);
}

// Opens the line as an ordinary user would and closes it again: 0, or the errno of the
// refusal. Root may open a terminal in exclusive mode, so as root a child process tries as
// nobody (the line made readable and writable by all for it).
int OrdinaryOpen(const lmsim::SimProcess& sim) {
    if (geteuid() != 0) {
        const int fd = ::open(sim.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return errno;
        ::close(fd);
        return 0;
    }
    if (::chmod(sim.PtyPath().c_str(), 0666) != 0)
        return -1;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(254);
        const int fd = ::open(sim.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd < 0 ? errno : 0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A program that took the line for itself (TIOCEXCL) and was killed: the simulator, whose own
// descriptor keeps the terminal, clears the mode, so the next program can open the line.
TEST(LmsimExclusive, ModeEndsWithTheProgramThatSetIt) {
    lmsim::SimProcess sim{TwoAnalysers()};
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(sim.PortPath().c_str(), O_RDWR | O_NOCTTY);
        const char ok = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 'y');

    // While the holder lives the line is its own, also after refused openings.
    EXPECT_EQ(OrdinaryOpen(sim), EBUSY);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(OrdinaryOpen(sim), EBUSY);

    ASSERT_EQ(kill(holder, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    int result = EBUSY;
    for (int wait = 0; wait < 100 && result == EBUSY; ++wait) {
        std::this_thread::sleep_for(20ms);
        result = OrdinaryOpen(sim);
    }
    EXPECT_EQ(result, 0) << std::strerror(result);
    // And the line works for the next program.
    RawPort next(sim.PortPath());
    EXPECT_EQ(next.Exchange(kCmd0), kCmd0Answer);
}

TEST(LmsimPacing, PacedAnswerTakesAboutTheLineTime) {
    lmsim::SimConfig paced;
    paced.fast = false;
    lmsim::SimProcess sim(paced);
    RawPort port(sim.PortPath());
    EXPECT_EQ(port.Exchange(kCmd0, 2000), kCmd0Answer);
    // 28 bytes of 11 bits at 1200 bit/s: 27 byte times from the first to the last byte.
    const auto& t = port.Arrivals();
    ASSERT_GE(t.size(), 2u);
    const double spanMs = std::chrono::duration<double, std::milli>(t.back() - t.front()).count();
    const double expectedMs = 27 * 11 * 1000.0 / 1200;
    // The lower bound is the pacing itself; the upper one only catches an answer written at a
    // crawl, with room for a loaded machine (sanitizer builds, parallel tests).
    EXPECT_GT(spanMs, 0.8 * expectedMs);
    EXPECT_LT(spanMs, 4.0 * expectedMs);
    double longestGapMs = 0;
    for (std::size_t i = 1; i < t.size(); ++i)
        longestGapMs = std::max(longestGapMs,
                                std::chrono::duration<double, std::milli>(t[i] - t[i - 1]).count());
    // Below the programs' 150 ms chunk silence, so one answer stays one chunk.
    EXPECT_LT(longestGapMs, 120.0);
}

} // namespace
