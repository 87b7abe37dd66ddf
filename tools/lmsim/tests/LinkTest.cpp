// The line side of the simulator: addressing, frames arriving in pieces or with garbage, the
// request log, pacing at the line speed, and the port surviving a program that closes it.
#include "RawPort.h"
#include "SimConfigs.h"

#include <gtest/gtest.h>
#include <thread>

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
