// Command 3 (and 138): layout, units and plausibility of the simulated measurement.
#include "RawPort.h"
#include "SimFixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Test-side decoding of a big-endian IEEE single.
float Float(const Bytes& b, std::size_t at) {
    // Each byte is widened to uint32_t before the shift, since a byte of 80 or more shifted by 24
    // would not fit a signed int. The caller must make sure that at + 3 is inside the answer.
    const uint32_t bits = (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) |
                          (uint32_t(b[at + 2]) << 8) | uint32_t(b[at + 3]);
    // Reinterprets the bits instead of converting the number: 40 E8 00 00 gives 7.25, not
    // 1088946176.
    return std::bit_cast<float>(bits);
}

const Bytes kCmd3To0A1B2C = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E,
                             0x01, 0x0A, 0x1B, 0x2C, 0x03, 0x00, 0x83};
const Bytes kCmd3To0B2C3D = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E,
                             0x01, 0x0B, 0x2C, 0x3D, 0x03, 0x00, 0xA4};
// Range unit mV for ЛМ-310, g/l for ЛМ-320.
const Bytes kUnitMV = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x01,
                       0x0A, 0x1B, 0x2C, 0x2C, 0x01, 0x24, 0x89};
const Bytes kUnitGramsPerLitre = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x01,
                                  0x0B, 0x2C, 0x3D, 0x2C, 0x01, 0x61, 0xEB};

// CheckedPoll fills this by position, so the order of the fields must match its return statement.
struct Poll {
    uint8_t unit;
    float current, value, temperature;
};

// Checks the frame around the 24 data bytes and returns the fields the programs read.
Poll CheckedPoll(const Bytes& a, uint8_t serialLow) {
    EXPECT_EQ(a.size(), 40u); // 5 preambles, 86, address, command, count, 2 status, 24, check
    // EXPECT_EQ only records the failure and goes on, so this return keeps the fixed indexes below
    // inside the answer. The caller then gets zeros.
    if (a.size() != 40u)
        return {};
    const Bytes head = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), a.begin()));
    EXPECT_EQ(a[10], serialLow);
    EXPECT_EQ(a[11], 0x03);
    EXPECT_EQ(a[12], 26); // byte count
    EXPECT_EQ(a[13], 0);  // response code
    EXPECT_EQ(a[14], 0);  // device status
    EXPECT_EQ(a[24], 32); // secondary value in °C
    // Computed from the received bytes, because the measured values change and no literal check
    // byte could be given.
    EXPECT_EQ(a[39], XorFromDelimiter(a, 39));
    // The data start at index 15: current in 15 to 18, its unit-coded value as unit 19 and value
    // 20 to 23, then the temperature in 25 to 28 after its own unit at 24.
    return {a[19], Float(a, 15), Float(a, 20), Float(a, 25)};
}

float LoopCurrent(float v, float lower, float upper) {
    return std::clamp(4.0f + 16.0f * (v - lower) / (upper - lower), 3.8f, 20.5f);
}

TEST(LmsimMeasurement, Lm310GivesPhNearSevenAndItsCurrent) {
    lmsim::SimProcess sim;
    RawPort port(sim.PortPath());
    const Poll p = CheckedPoll(port.Exchange(kCmd3To0A1B2C), 0x2C);
    EXPECT_EQ(p.unit, 59);
    EXPECT_NEAR(p.value, 7.0, 0.5);
    EXPECT_NEAR(p.temperature, 25.0, 1.0);
    // Value and current come from the same answer, so the drift between polls does not disturb the
    // comparison.
    EXPECT_NEAR(p.current, LoopCurrent(p.value, 0, 14), 1e-3);

    // 17 bytes is a reply with two status bytes and one data byte.
    ASSERT_EQ(port.Exchange(kUnitMV).size(), 17u);
    const Poll mv = CheckedPoll(port.Exchange(kCmd3To0A1B2C), 0x2C);
    EXPECT_EQ(mv.unit, 36);
    EXPECT_NEAR(mv.value, 0.0, 30.0); // (7 - pH) * 59 mV with pH within 0.5 of 7
    // The range limits stay 0 and 14 after the change of unit and now apply to the number in mV.
    EXPECT_NEAR(mv.current, LoopCurrent(mv.value, 0, 14), 1e-3);
}

TEST(LmsimMeasurement, Lm320GivesPnaOrConcentration) {
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-320:0B2C3D:2"};
    lmsim::SimProcess sim(config);
    RawPort port(sim.PortPath());
    const Poll p = CheckedPoll(port.Exchange(kCmd3To0B2C3D), 0x3D);
    EXPECT_EQ(p.unit, 253);
    EXPECT_NEAR(p.value, 5.0, 0.5);
    EXPECT_NEAR(p.current, LoopCurrent(p.value, 2, 9), 1e-3);

    ASSERT_EQ(port.Exchange(kUnitGramsPerLitre).size(), 17u);
    const Poll c = CheckedPoll(port.Exchange(kCmd3To0B2C3D), 0x3D);
    EXPECT_EQ(c.unit, 97);
    // The bounds are the 0.5 tolerance around pNa 5 in g/l. A higher pNa means less sodium, so 5.5
    // gives the lower bound, about 0.000073, and 4.5 the upper, about 0.00073.
    EXPECT_GT(c.value, 23 * std::pow(10.0, -5.5)); // 23 g/mol * 10^-pNa
    EXPECT_LT(c.value, 23 * std::pow(10.0, -4.5));

    // Command 138 selector 2: the pH the pNa analyser measures too.
    const Bytes a = port.Exchange(
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0B, 0x2C, 0x3D, 0x8A, 0x01, 0x02, 0x2E});
    ASSERT_EQ(a.size(), 20u);
    // Two status bytes and one four-byte float, which starts at index 15.
    EXPECT_EQ(a[12], 6);
    EXPECT_EQ(a[13], 0);
    EXPECT_NEAR(Float(a, 15), 9.7, 0.3);
}

TEST(LmsimMeasurement, ValueDriftsUnlessFixed) {
    lmsim::SimProcess sim;
    RawPort port(sim.PortPath());
    const Poll first = CheckedPoll(port.Exchange(kCmd3To0A1B2C), 0x2C);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Poll second = CheckedPoll(port.Exchange(kCmd3To0A1B2C), 0x2C);
    // An exact comparison is meant here: the value must have moved within the 300 ms.
    EXPECT_NE(first.value, second.value);

    ASSERT_EQ(sim.Control("set 0A1B2C pv 7.25"), "ok");
    ASSERT_EQ(sim.Control("set 0A1B2C temp 21.5"), "ok");
    const Bytes a = port.Exchange(kCmd3To0A1B2C);
    ASSERT_EQ(a.size(), 40u);
    // 7.25 and 21.5 have exact binary forms, so the bytes can be compared directly.
    const Bytes value = {0x40, 0xE8, 0x00, 0x00}; // 7.25
    EXPECT_TRUE(std::equal(value.begin(), value.end(), a.begin() + 20));
    const Bytes temperature = {0x41, 0xAC, 0x00, 0x00}; // 21.5
    EXPECT_TRUE(std::equal(temperature.begin(), temperature.end(), a.begin() + 25));
    // The current follows the fixed value: 4 + 16 * 7.25 / 14 is about 12.286 mA.
    EXPECT_NEAR(Float(a, 15), 4 + 16 * 7.25 / 14, 1e-4);
}

TEST(LmsimMeasurement, FixedCurrentModeReportsThatCurrent) {
    lmsim::SimProcess sim;
    RawPort port(sim.PortPath());
    // Command 40 with 4.5 mA.
    ASSERT_EQ(port.Exchange({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x28,
                             0x04, 0x40, 0x90, 0x00, 0x00, 0x7C})
                  .size(),
              20u);
    // The current no longer follows the measured value, which near pH 7 would give about 12 mA.
    EXPECT_FLOAT_EQ(CheckedPoll(port.Exchange(kCmd3To0A1B2C), 0x2C).current, 4.5f);
}

TEST(LmsimMeasurement, ManualTemperatureModeReportsTheManualTemperature) {
    lmsim::SimProcess sim;
    RawPort port(sim.PortPath());
    // Sets the manual temperature while the mode is still unchanged; the command below then makes
    // it the reported one.
    ASSERT_EQ(sim.Control("set 0A1B2C mtemp 30"), "ok");
    // Command 131 with mode 1 (manual).
    ASSERT_EQ(port.Exchange({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x83,
                             0x01, 0x01, 0x03})
                  .size(),
              16u);
    // 30 lies well outside the 25 ± 1 seen without manual mode, so a measured temperature could
    // not pass for it.
    EXPECT_FLOAT_EQ(CheckedPoll(port.Exchange(kCmd3To0A1B2C), 0x2C).temperature, 30.0f);
}

} // namespace
