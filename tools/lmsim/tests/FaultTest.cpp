// Fault modes, set through the control channel and at start. Expected answers are literal
// frames worked out by hand (python3), not by the simulator.
#include "RawPort.h"
#include "SimConfigs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Five preambles, delimiter 82, five address bytes ending in the serial number, the command, a
// byte count of 0 and the check byte. The check byte is the XOR from the delimiter on:
// 82^3E^01^0A^1B^2C = 80.
const Bytes kCmd0 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E,
                     0x01, 0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x80};
// Byte count 0E covers two status bytes and 12 data bytes, which makes 28 bytes in all. The
// response code is at index 13 and the device status at index 14.
const Bytes kCmd0Answer = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B,
                           0x2C, 0x00, 0x0E, 0x00, 0x00, 0xFE, 0x3E, 0x01, 0x05, 0x05,
                           0x01, 0x02, 0x09, 0x00, 0x0A, 0x1B, 0x2C, 0x7C};
// Only the command differs from kCmd0, so the check byte is 80^0F = 8F.
const Bytes kCmd15 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E,
                      0x01, 0x0A, 0x1B, 0x2C, 0x0F, 0x00, 0x8F};
const Bytes kCmd48 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E,
                      0x01, 0x0A, 0x1B, 0x2C, 0x30, 0x00, 0xB0};
const Bytes kCmd0ToLm320 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E,
                            0x01, 0x0B, 0x2C, 0x3D, 0x00, 0x00, 0xA7};
// Timeout for exchanges where silence is expected. Each of them waits this long before the test
// goes on.
constexpr int kNoAnswerMs = 250;

// lstat looks at the link itself, so a link left pointing at a closed terminal still counts as
// existing. With stat, a leftover link would pass for a removed one.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class LmsimFault : public ::testing::Test {
protected:
    // Must be declared before port, which opens the path of the running simulator. Destruction
    // runs in reverse, so the port is closed before the simulator ends. Each test gets its own
    // pair, so no fault carries over to another test.
    lmsim::SimProcess sim{TwoAnalysers()};
    RawPort port{sim.PortPath()};
};

// Faults whose effect is one literal answer to command 0 (or none).
struct AnswerCase {
    // The fault without its target, which the loop puts in front.
    const char* fault;
    Bytes answer;
};

TEST_F(LmsimFault, ShapesTheAnswerAsTheFaultSays) {
    // Check bytes follow from the changed bytes. Status 0x81 turns 7C into 7C^81 = FD; in
    // other-address only the address byte goes from 2C to 2D, giving 7D, while the identity data
    // still say 0A1B2C. The truncate count includes the preambles but not the noise: "noise
    // truncate 8" gives 3 + 8 = 11 bytes.
    const AnswerCase cases[] = {
        {"silent", {}},
        {"status 0 0x81",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x00, 0x0E, 0x00,
          0x81, 0xFE, 0x3E, 0x01, 0x05, 0x05, 0x01, 0x02, 0x09, 0x00, 0x0A, 0x1B, 0x2C, 0xFD}},
        // An error response code carries no data.
        {"status 16 0",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x00, 0x02, 0x10, 0x00,
          0x96}},
        // Byte count 10: the identity cut to 8 data bytes; 20: padded with zeros.
        {"bytecount 10", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x00,
                          0x0A, 0x00, 0x00, 0xFE, 0x3E, 0x01, 0x05, 0x05, 0x01, 0x02, 0x09, 0x45}},
        {"bytecount 20", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x00,
                          0x14, 0x00, 0x00, 0xFE, 0x3E, 0x01, 0x05, 0x05, 0x01, 0x02, 0x09, 0x00,
                          0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x66}},
        // From 0A1B2D instead of 0A1B2C, with a check byte that fits the frame.
        {"other-address",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B, 0x2D, 0x00, 0x0E, 0x00,
          0x00, 0xFE, 0x3E, 0x01, 0x05, 0x05, 0x01, 0x02, 0x09, 0x00, 0x0A, 0x1B, 0x2C, 0x7D}},
        {"truncate 10", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B}},
        {"noise", {0x00, 0x5A, 0xA5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01,
                   0x0A, 0x1B, 0x2C, 0x00, 0x0E, 0x00, 0x00, 0xFE, 0x3E, 0x01, 0x05,
                   0x05, 0x01, 0x02, 0x09, 0x00, 0x0A, 0x1B, 0x2C, 0x7C}},
        {"noise truncate 8", {0x00, 0x5A, 0xA5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01}},
        {"none", kCmd0Answer},
    };
    // All cases run on one simulator, each fault replacing the one before. The last case, none,
    // shows that the plain answer comes back.
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(sim.Control(std::string("fault 0A1B2C ") + c.fault), "ok");
        EXPECT_EQ(port.Exchange(kCmd0, c.answer.empty() ? kNoAnswerMs : 1000), c.answer);
        // The other analyser is not affected.
        EXPECT_EQ(port.Exchange(kCmd0ToLm320).size(), 28u);
    }
}

TEST_F(LmsimFault, StatusFaultGivesTheAdditionalStatusByteToCommand48) {
    ASSERT_EQ(sim.Control("fault 0A1B2C status 0 0x81 5"), "ok");
    // The third number lands in the first of the six data bytes, and here the device status stays
    // 00 instead of 81. Byte count 08 is two status bytes plus those six.
    EXPECT_EQ(port.Exchange(kCmd48),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B, 0x2C,
                     0x30, 0x08, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB9}));
    // Limited to command 3, the fault still gives command 48 its byte.
    ASSERT_EQ(sim.Control("fault 0A1B2C command 3 status 0 0x81 5"), "ok");
    EXPECT_EQ(port.Exchange(kCmd48),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B, 0x2C,
                     0x30, 0x08, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB9}));
    // Command 0 lies outside the clause, so its device status is 00 and not 81.
    EXPECT_EQ(port.Exchange(kCmd0), kCmd0Answer);
    // Without the third number command 48 carries the same status as every other command.
    ASSERT_EQ(sim.Control("fault 0A1B2C status 0 0x81"), "ok");
    // Now 81 stands in the device status and the first data byte is 00 again.
    EXPECT_EQ(port.Exchange(kCmd48),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B, 0x2C,
                     0x30, 0x08, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3D}));
}

TEST_F(LmsimFault, FromAttemptCountsEachCommandSinceTheFaultWasSet) {
    ASSERT_EQ(sim.Control("fault 0A1B2C from-attempt 3"), "ok");
    EXPECT_TRUE(port.Exchange(kCmd0, kNoAnswerMs).empty());
    EXPECT_TRUE(port.Exchange(kCmd0, kNoAnswerMs).empty());
    EXPECT_TRUE(port.Exchange(kCmd15, kNoAnswerMs).empty()); // first attempt of command 15
    // Third attempt of command 0. With one counter for all commands, the command 15 request above
    // would have been the third and would have been answered.
    EXPECT_EQ(port.Exchange(kCmd0), kCmd0Answer);
    EXPECT_EQ(port.Exchange(kCmd0), kCmd0Answer);
    // Setting the fault again starts counting anew.
    ASSERT_EQ(sim.Control("fault 0A1B2C from-attempt 2"), "ok");
    // Command 0 has been sent four times by now, so without a new count this request would be
    // answered at once.
    EXPECT_TRUE(port.Exchange(kCmd0, kNoAnswerMs).empty());
    EXPECT_EQ(port.Exchange(kCmd0), kCmd0Answer);
}

TEST_F(LmsimFault, CommandClauseLimitsTheFaultToOneCommand) {
    ASSERT_EQ(sim.Control("fault all command 15 silent"), "ok");
    EXPECT_TRUE(port.Exchange(kCmd15, kNoAnswerMs).empty());
    EXPECT_EQ(port.Exchange(kCmd0), kCmd0Answer);
}

TEST_F(LmsimFault, GarbageNeverLooksLikeAnAnswer) {
    ASSERT_EQ(sim.Control("fault 0A1B2C garbage"), "ok");
    for (int i = 0; i < 5; ++i) {
        const Bytes a = port.Exchange(kCmd0);
        // An empty reply would let the byte checks below pass without looking at anything.
        ASSERT_GE(a.size(), 8u);
        for (uint8_t b : a) {
            EXPECT_NE(b, 0xFF); // no preamble
            EXPECT_NE(b, 0x3E); // no manufacturer code, so no analyser address
        }
    }
}

TEST_F(LmsimFault, LateAnswerComesAfterTheDelay) {
    ASSERT_EQ(sim.Control("fault 0A1B2C late 600"), "ok");
    // Half the delay has passed when this gives up, so nothing may have arrived yet.
    EXPECT_TRUE(port.Exchange(kCmd0, 300).empty());
    // Reads without sending again: these bytes answer the first request.
    EXPECT_EQ(port.Read(3000), kCmd0Answer);
    ASSERT_EQ(sim.Control("state 0A1B2C").find("fault=late,600") != std::string::npos, true);
}

TEST_F(LmsimFault, HangUpClosesTheLineAndReopenServesAgain) {
    ASSERT_EQ(sim.Control("fault 0A1B2C hangup"), "ok");
    // Written without waiting for an answer, because this request triggers the hang-up.
    port.Write(kCmd0);
    EXPECT_TRUE(port.WaitHangUp(2000));
    EXPECT_FALSE(Exists(sim.PortPath()));
    // The control channel keeps working while the line is closed.
    EXPECT_EQ(sim.Control("port"), "error: the line is closed");

    const std::string reply = sim.Control("reopen");
    ASSERT_EQ(reply.rfind("ok /dev/", 0), 0u) << reply;
    ASSERT_TRUE(Exists(sim.PortPath()));
    // The old port belongs to the terminal that hung up, so the line has to be opened anew through
    // the link.
    RawPort again(sim.PortPath());
    EXPECT_EQ(again.Exchange(kCmd0), kCmd0Answer); // the hang-up fault fires once
}

TEST_F(LmsimFault, HangUpCommandReopensAfterTheGivenTime) {
    // Closes the line without a request or a fault, and it comes back by itself after 200 ms.
    ASSERT_EQ(sim.Control("hangup 200"), "ok");
    EXPECT_TRUE(port.WaitHangUp(2000));
    bool back = false;
    // Looks every 10 ms, up to 300 times, so it waits about 3 seconds before giving up.
    for (int i = 0; i < 300 && !back; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        back = Exists(sim.PortPath());
    }
    ASSERT_TRUE(back);
    RawPort again(sim.PortPath());
    EXPECT_EQ(again.Exchange(kCmd0), kCmd0Answer);
}

TEST(LmsimFaultAtStart, FaultOptionsApplyFromTheFirstRequest) {
    // One fault is written with spaces and one with colons, so both spellings are covered at
    // start.
    lmsim::SimProcess sim(TwoAnalysers({"0B2C3D silent", "0A1B2C:status:0:0x81:5"}));
    RawPort port(sim.PortPath());
    EXPECT_TRUE(port.Exchange(kCmd0ToLm320, kNoAnswerMs).empty());
    const Bytes a = port.Exchange(kCmd0);
    // Stops the test on a short answer, before index 14 is read.
    ASSERT_EQ(a.size(), 28u);
    EXPECT_EQ(a[14], 0x81);
}

TEST(LmsimFaultAtStart, BadFaultOptionStopsTheStart) {
    // The mode lacks its number here; in the next line no analyser has the serial number. Both
    // make the constructor throw.
    EXPECT_THROW(lmsim::SimProcess(TwoAnalysers({"0A1B2C from-attempt"})), std::runtime_error);
    EXPECT_THROW(lmsim::SimProcess(TwoAnalysers({"123456 silent"})), std::runtime_error);
}

TEST_F(LmsimFault, BadControlLinesAreRefused) {
    // Some lines are well formed but carry a bad value: 300 does not fit the one-byte count,
    // 123456 is served by nobody, and unit 97 (g/l) is refused for the ЛМ-310.
    const char* lines[] = {"fault 0A1B2C",
                           "fault 0A1B2C from-attempt",
                           "fault 0A1B2C from-attempt x",
                           "fault 0A1B2C status 1",
                           "fault 0A1B2C bytecount 300",
                           "fault 0A1B2C wobble",
                           "fault 123456 silent",
                           "fault xyz silent",
                           "set 0A1B2C unit 97",
                           "set 0A1B2C nothing 1",
                           "set 0A1B2C lower abc",
                           "state all",
                           "hangup soon",
                           "bogus"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(sim.Control(line).rfind("error: ", 0), 0u);
    }
    // Still serving, without a fault.
    EXPECT_EQ(port.Exchange(kCmd0), kCmd0Answer);
}

} // namespace
