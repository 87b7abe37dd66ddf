// The HART commands hartpanel exchanges with the ЛМ-310 and ЛМ-320 analysers: the one place
// that builds every request (data bytes, selector, attempts) and reads every answer field.
//
// Floats travel as IEEE 754 single precision, most significant byte first; values are held
// as double and rounded to single precision only when a request is built. Answer readers take
// the answer's data bytes (after the two status bytes) and return nothing when the data are
// too short for the field, so no reader ever looks past the bytes it is given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lmcmd {

// Command numbers.
enum Command : uint16_t {
    kReadIdentity = 0,
    kReadDynamicVars = 3,
    kReadOutputInfo = 15,
    kWriteDamping = 34,
    kWriteRange = 35,
    kSetOutputCurrent = 40,
    kWriteRangeUnit = 44,
    kReadAdditionalStatus = 48,
    kReadParameter = 128,
    kWriteParameter = 129,
    kReadTemperatureMode = 130,
    kWriteTemperatureMode = 131,
    kWriteElectrodeChecks = 133,
    kReadElectrodeCheck = 134,
    kReadAnalogOutput = 135,
    kWriteCalibration = 136,
    kReadCalibration = 137,
    kReadMeasuredValue = 138,
};

// Unit kinds. 0..3 travel as unit codes; 4..8 name fixed units of other values.
enum UnitKind : uint8_t {
    kUnitPH = 0,
    kUnitMV = 1,
    kUnitPNa = 2,
    kUnitGramPerLitre = 3,
    kUnitCelsius = 4,
    kUnitMilliAmpere = 5,
    kUnitMegaOhm = 6,
    kUnitPercentOfSpan = 7,
    kUnitSeconds = 8,
    // An answer's unit code that is none of the four known ones. The value is kept and shown
    // with one decimal and no unit text rather than guessed to be pH; as a request unit it
    // goes out as code 0, like every kind without a code.
    kUnitUnknown = 0xFF,
};

// HART unit codes of the four wire kinds.
inline constexpr uint8_t kCodePH = 59;
inline constexpr uint8_t kCodeMV = 36;
inline constexpr uint8_t kCodePNa = 253;
inline constexpr uint8_t kCodeGramPerLitre = 97;

// Parameter indexes of commands 128 and 129.
enum Parameter : uint8_t {
    kParamManualTemperature = 0,
    kParamPHi = 1,
    kParamEi = 2,
    kParamKs = 3,
    kParamFirstResistLow = 6,
    kParamFirstResistHigh = 7,
    kParamSecondResistLow = 8,
    kParamSecondResistHigh = 9,
};

// Analog output modes (command 135, and the selector of command 40).
enum AnalogMode : uint8_t { kAnalogOn = 0, kAnalogStopped = 1, kAnalogOff = 2 };

// Temperature modes (commands 130, 131).
enum TemperatureMode : uint8_t { kTemperatureAuto = 0, kTemperatureManual = 1 };

// Electrode-check flags of command 133.
inline constexpr uint8_t kCheckFirstElectrode = 0x01;
inline constexpr uint8_t kCheckSecondElectrode = 0x02;

// Selector of command 138: the pH value measured by the pNa analyser.
inline constexpr uint8_t kMeasuredPH = 2;

// Attempts the requesting code allows per kind of request.
inline constexpr int kPollAttempts = 8;
inline constexpr int kPageAttempts = 4;
inline constexpr int kAdditionalStatusAttempts = 1;

// ---- Values and unit codes -------------------------------------------------------------

// The value rounded to single precision, most significant byte first.
std::array<uint8_t, 4> EncodeFloat(double value);
// Four bytes, most significant first, as a single-precision number widened to double.
double DecodeFloat(const uint8_t* bytes);

// kUnitUnknown for a code that is not one of the four known ones.
uint8_t UnitKindOfCode(uint8_t unitCode);
// 0 for a kind that does not travel on the wire.
uint8_t UnitCodeOfKind(uint8_t unitKind);

// Byte count (data + 2 status bytes) the answer of a command must have to be decoded, or
// std::nullopt when any count is accepted (48, 138) or the command is not in the set.
std::optional<int> AnswerByteCount(uint16_t command);

// ---- Requests ----------------------------------------------------------------------------

// One request as the requesting code sends it. Where the answer does not name its subject,
// `Selector` holds what both answer observers must be told before the request is sent.
struct TRequest {
    uint16_t Command = 0;
    std::vector<uint8_t> Data;
    std::optional<int32_t> Selector;
    int Attempts = kPageAttempts;
};

TRequest ReadIdentity();               // 0, 8 attempts
TRequest ReadDynamicVars();            // 3, 8 attempts
TRequest ReadOutputInfo();             // 15
TRequest WriteDamping(double seconds); // 34
// 35. The limits are given as the settings page shows them: for kind 3 in mg/l, sent in g/l
// (divided by 1000); other kinds unchanged. The upper limit goes first.
TRequest WriteRange(uint8_t unitKind, double lower, double upper);
// 40. `stopped` false: "Включен", current 0.0 (leave fixed-current mode), selector 0.
// `stopped` true: "Стоп" with the entered current, selector 1, or 2 when it is exactly 4.0.
TRequest SetOutputCurrent(bool stopped, double current);
TRequest WriteRangeUnit(uint8_t unitKind);              // 44
TRequest ReadAdditionalStatus();                        // 48, 1 attempt
TRequest ReadParameter(uint8_t index);                  // 128
TRequest WriteParameter(uint8_t index, double value);   // 129
TRequest ReadTemperatureMode();                         // 130
TRequest WriteTemperatureMode(uint8_t mode);            // 131
TRequest WriteElectrodeChecks(bool first, bool second); // 133, flags then 10.0
TRequest ReadElectrodeCheck(uint8_t electrode);         // 134: 0 first, 1 second
TRequest ReadAnalogOutput();                            // 135
TRequest WriteCalibration(bool allowed);                // 136
TRequest ReadCalibration();                             // 137
TRequest ReadMeasuredPH();                              // 138 with selector 2

// ---- Answers -----------------------------------------------------------------------------

using Bytes = std::span<const uint8_t>;

struct TIdentity { // command 0
    uint8_t ManufacturerCode = 0;
    uint8_t DeviceTypeCode = 0;
    uint8_t Preambles = 0;
    uint8_t UniversalRevision = 0;
    uint8_t SpecificRevision = 0;
    uint8_t SoftwareRevision = 0;
    uint8_t HardwareRevision = 0;
    uint8_t FunctionFlags = 0;
    std::array<uint8_t, 3> DeviceId{};
};
std::optional<TIdentity> ReadIdentityAnswer(Bytes data);

struct TDynamicVars { // command 3
    double Current = 0;
    uint8_t UnitCode = 0;
    double Value = 0;
    double Temperature = 0;
};
std::optional<TDynamicVars> ReadDynamicVarsAnswer(Bytes data);

struct TOutputInfo { // command 15
    uint8_t UnitCode = 0;
    double Lower = 0;
    double Upper = 0;
    double Damping = 0;
};
std::optional<TOutputInfo> ReadOutputInfoAnswer(Bytes data);

struct TRangeValues { // command 35
    uint8_t UnitCode = 0;
    double Upper = 0;
    double Lower = 0;
};
std::optional<TRangeValues> ReadRangeAnswer(Bytes data);

struct TTemperatureMode { // command 130
    uint8_t Mode = 0;
    double ManualTemperature = 0;
};
std::optional<TTemperatureMode> ReadTemperatureModeAnswer(Bytes data);

struct TAnalogOutput { // command 135
    uint8_t Mode = 0;
    double FixedCurrent = 0;
};
std::optional<TAnalogOutput> ReadAnalogOutputAnswer(Bytes data);

// Commands 34 (damping), 40 (current), 128, 129 (parameter), 138 (pH): a float in bytes 0-3.
std::optional<double> ReadFloatAnswer(Bytes data);
// Commands 44: the range unit code in byte 0.
std::optional<uint8_t> ReadRangeUnitAnswer(Bytes data);
// Command 48: the first device-specific status byte.
std::optional<uint8_t> ReadAdditionalStatusAnswer(Bytes data);
// Command 134: the check is on only when byte 0 is 1.
std::optional<bool> ReadElectrodeCheckAnswer(Bytes data);
// Command 137: any non-zero byte 0 means allowed.
std::optional<bool> ReadCalibrationAnswer(Bytes data);

} // namespace lmcmd
