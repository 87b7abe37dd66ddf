// One simulated analyser: its identity, the settings that the HART commands read and write, and
// the answer to each command of the analysers' command set.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lmsim {

enum class Kind { LM310, LM320 };

// HART unit codes the analysers use.
inline constexpr uint8_t kUnitPH = 59;
inline constexpr uint8_t kUnitMV = 36;
inline constexpr uint8_t kUnitPNa = 253;
inline constexpr uint8_t kUnitGramsPerLitre = 97;
inline constexpr uint8_t kUnitCelsius = 32;

// Response codes the analysers give.
inline constexpr uint8_t kRcInvalidSelection = 2;
inline constexpr uint8_t kRcTooFewData = 5;
inline constexpr uint8_t kRcInvalidUnit = 12;
inline constexpr uint8_t kRcNotImplemented = 64;

// Device status bit: the configuration was changed.
inline constexpr uint8_t kConfigChangedBit = 0x40;

struct Reply {
    uint8_t responseCode = 0;
    uint8_t deviceStatus = 0;
    std::vector<uint8_t> data;
};

struct AnalyserState {
    uint8_t rangeUnit = kUnitPH;
    float lowerRange = 0.0f;
    float upperRange = 14.0f;
    float damping = 2.0f;
    uint8_t temperatureMode = 0; // 0 automatic, 1 manual
    float manualTemperature = 25.0f;
    uint8_t analogMode = 0; // 0 follows the measurement, 1 fixed current, 2 off
    float fixedCurrent = 0.0f;
    uint8_t checkFlags = 0;      // bit 0 first electrode, bit 1 second electrode
    float checkConstant = 10.0f; // the value sent after the flags of command 133
    uint8_t calibrationAllowed = 0;
    float params[10] = {};        // 1 pHi, 2 Ei, 3 Ks, 6..9 resistance limits; 0 unused here
    uint8_t additionalStatus = 0; // data byte 0 of command 48
    // Another master changed the configuration: every answer carries device status bit 0x40
    // until command 38 clears it.
    uint8_t configChanged = 0;
    // Measured quantities; NaN means the simulated drift.
    float fixedBase = 0.0f; // pH (ЛМ-310) or pNa (ЛМ-320)
    bool baseFixed = false;
    float fixedTemperature = 0.0f;
    bool temperatureFixed = false;
    float fixedSecondPH = 0.0f; // command 138 on ЛМ-320
    bool secondPHFixed = false;
};

class Analyser {
public:
    Analyser(Kind kind, uint32_t serial, uint8_t pollingAddress);

    Kind GetKind() const { return kind_; }
    uint32_t Serial() const { return serial_; }
    uint8_t PollingAddress() const { return polling_; }
    std::string SerialText() const; // six upper-case hex digits
    std::string KindText() const;   // "ЛМ-310" / "ЛМ-320"

    // Whether a request with this delimiter kind and address is for this analyser.
    bool IsAddressedBy(bool isShort, const std::vector<uint8_t>& address) const;

    // The answer to a command; `seconds` is the time since start, for the drifting values.
    Reply Handle(uint16_t command, std::span<const uint8_t> data, double seconds);

    // Primary value in the current range unit, temperature, loop current.
    float PrimaryValue(double seconds) const;
    float Temperature(double seconds) const;
    float LoopCurrent(double seconds) const;

    AnalyserState& State() { return state_; }
    const AnalyserState& State() const { return state_; }

    // "key=value ..." line of the whole state.
    std::string Describe() const;
    // Sets one state item by name (see the tool's documentation); false with a reason.
    bool Set(const std::string& name, const std::string& value, std::string& error);

    static bool ParseKind(const std::string& text, Kind& kind);

private:
    float BaseValue(double seconds) const; // pH or pNa
    bool UnitAllowed(uint8_t unit) const;
    bool ParamReadable(int index) const;
    bool ParamWritable(int index) const;

    Kind kind_;
    uint32_t serial_;
    uint8_t polling_;
    AnalyserState state_;
};

} // namespace lmsim
