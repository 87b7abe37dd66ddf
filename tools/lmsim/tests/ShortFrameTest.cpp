// Short frames (delimiter 02, one address byte) as the demo's line has them: an ЛМ-310 on
// polling address 0 and an ЛМ-320 on 1, both answering commands 0 and 3, and another maker's
// device on polling address 5 that gives its fixed identity. Frames and check bytes worked out
// by hand.
#include "RawPort.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

namespace {

lmsim::SimConfig DemoLineWithForeignDevice() {
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:0", "ЛМ-320:0A1B2D:1"};
    config.extraArgs = {"--foreign", "26:06:123456:5"};
    return config;
}

struct Exchange {
    const char* what;
    Bytes request;
    Bytes answer; // empty: no answer
};

const Exchange kIdentities[] = {
    {"polling address 0: the ЛМ-310, software revision 2",
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x02},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x00, 0x00, 0x0E, 0x00, 0x00, 0xFE,
      0x3E, 0x01, 0x05, 0x05, 0x01, 0x02, 0x09, 0x00, 0x0A, 0x1B, 0x2C, 0xFE}},
    {"polling address 1: the ЛМ-320, software revision 3",
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0x00, 0x00, 0x03},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x01, 0x00, 0x0E, 0x00, 0x00, 0xFE,
      0x3E, 0x01, 0x05, 0x05, 0x01, 0x03, 0x09, 0x00, 0x0A, 0x1B, 0x2D, 0xFF}},
    {"polling address 5: manufacturer 26, device type 06, identifier 123456",
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x05, 0x00, 0x00, 0x07},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x05, 0x00, 0x0E, 0x00, 0x00, 0xFE,
      0x26, 0x06, 0x05, 0x05, 0x03, 0x01, 0x08, 0x00, 0x12, 0x34, 0x56, 0xA9}},
    {"polling address 7: nobody", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x07, 0x00, 0x00, 0x05}, {}},
    {"the foreign device by its long address",
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x26, 0x06, 0x12, 0x34, 0x56, 0x00, 0x00, 0xD2},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x26, 0x06, 0x12, 0x34, 0x56, 0x00, 0x0E, 0x00,
      0x00, 0xFE, 0x26, 0x06, 0x05, 0x05, 0x03, 0x01, 0x08, 0x00, 0x12, 0x34, 0x56, 0x7C}},
    {"the foreign device refuses command 3 with response code 64",
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x26, 0x06, 0x12, 0x34, 0x56, 0x03, 0x00, 0xD1},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x26, 0x06, 0x12, 0x34, 0x56, 0x03, 0x02, 0x40, 0x00,
      0x97}},
};

TEST(LmsimShortFrames, IdentityOnEachPollingAddress) {
    lmsim::SimProcess sim(DemoLineWithForeignDevice());
    RawPort port(sim.PortPath());
    for (const Exchange& e : kIdentities) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(port.Exchange(e.request, e.answer.empty() ? 300 : 1000), e.answer);
    }
}

TEST(LmsimShortFrames, Command3CarriesEachKindsUnit) {
    lmsim::SimProcess sim(DemoLineWithForeignDevice());
    RawPort port(sim.PortPath());
    const struct {
        const char* what;
        Bytes request;
        uint8_t address;
        uint8_t unit;
    } cases[] = {
        {"ЛМ-310 in pH", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x03, 0x00, 0x01}, 0x00, 59},
        {"ЛМ-320 in pNa", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0x03, 0x00, 0x00}, 0x01, 253},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes answer = port.Exchange(c.request);
        // 5 preambles, 06, address, 03, byte count 26, status 00 00, 24 data bytes, check byte.
        ASSERT_EQ(answer.size(), 5u + 1 + 1 + 1 + 1 + 26 + 1);
        EXPECT_EQ(answer[5], 0x06);
        EXPECT_EQ(answer[6], c.address);
        EXPECT_EQ(answer[7], 0x03);
        EXPECT_EQ(answer[8], 26);
        EXPECT_EQ(answer[9], 0x00);
        EXPECT_EQ(answer[10], 0x00);
        EXPECT_EQ(answer[11 + 4], c.unit); // the primary variable's unit follows the current
        EXPECT_EQ(answer.back(), XorFromDelimiter(answer, answer.size() - 1));
    }
}

TEST(LmsimShortFrames, ForeignDeviceOptionIsChecked) {
    const std::vector<std::string> bad[] = {
        {"--foreign", "26:06:123456"},    // no polling address
        {"--foreign", "40:06:123456:5"},  // manufacturer beyond 6 bits
        {"--foreign", "26:06:1234567:5"}, // identifier beyond 24 bits
        {"--foreign", "26:06:123456:16"}, // polling address beyond 15
        {"--foreign", "26:06:123456:1"},  // the ЛМ-310's polling address
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[1]);
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1"};
        config.extraArgs = args;
        EXPECT_THROW(lmsim::SimProcess{config}, std::runtime_error);
    }
}

} // namespace
