/*
 * Translates between typed values and HART data bytes in both directions, keeping no state between
 * calls. Request builders start from Plain or OneByte, append numbers through AppendFloat and
 * return a TRequest that the caller sends. Answer readers compare the data length with the last
 * byte they use, then pick fields at fixed offsets, with DecodeFloat for the numbers. The two unit
 * functions map between wire codes and the kinds the rest of the program works with.
 */
#include "CommandSet.h"

#include <bit>

namespace lmcmd {

std::array<uint8_t, 4> EncodeFloat(double value) {
    // Narrowing to float comes first because the wire carries 32 bits. 1.0 becomes 0x3F800000 and
    // leaves as 3F 80 00 00; the shifts make that order independent of the host's byte order.
    const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
    return {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
}

double DecodeFloat(const uint8_t* bytes) {
    // Each byte is widened to uint32_t before its shift, since a plain uint8_t would be promoted
    // to signed int and a first byte of 0x80 or more would reach the sign bit. Four readable bytes
    // are a precondition that the answer readers check by length.
    const uint32_t bits = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                          (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    return std::bit_cast<float>(bits);
}

uint8_t UnitKindOfCode(uint8_t unitCode) {
    switch (unitCode) {
    case kCodePH:
        return kUnitPH;
    case kCodeMV:
        return kUnitMV;
    case kCodePNa:
        return kUnitPNa;
    case kCodeGramPerLitre:
        return kUnitGramPerLitre;
    default:
        return kUnitUnknown;
    }
}

uint8_t UnitCodeOfKind(uint8_t unitKind) {
    switch (unitKind) {
    case kUnitPH:
        return kCodePH;
    case kUnitMV:
        return kCodeMV;
    case kUnitPNa:
        return kCodePNa;
    case kUnitGramPerLitre:
        return kCodeGramPerLitre;
    default:
        return 0;
    }
}

std::optional<int> AnswerByteCount(uint16_t command) {
    // With the two status bytes taken off, 14 for command 0 leaves exactly the 12 data bytes
    // ReadIdentityAnswer needs. A count of 2 means an answer with no data, so for 131, 133 and 136
    // the new setting can only be taken from the request's selector.
    switch (command) {
    case kReadIdentity:
        return 14;
    case kReadDynamicVars:
        return 26;
    case kReadOutputInfo:
        return 19;
    case kWriteDamping:
    case kSetOutputCurrent:
    case kReadParameter:
    case kWriteParameter:
    case kReadCalibration:
        return 6;
    case kWriteRange:
        return 11;
    case kWriteRangeUnit:
        return 3;
    case kReadTemperatureMode:
    case kReadElectrodeCheck:
    case kReadAnalogOutput:
        return 7;
    case kWriteTemperatureMode:
    case kWriteElectrodeChecks:
    case kWriteCalibration:
        return 2;
    default:
        return std::nullopt;
    }
}

namespace {

void AppendFloat(std::vector<uint8_t>& data, double value) {
    const auto bytes = EncodeFloat(value);
    data.insert(data.end(), bytes.begin(), bytes.end());
}

TRequest Plain(uint16_t command, int attempts = kPageAttempts) {
    TRequest r;
    r.Command = command;
    r.Attempts = attempts;
    return r;
}

TRequest OneByte(uint16_t command, uint8_t value, bool selects) {
    TRequest r = Plain(command);
    r.Data = {value};
    // The value sent doubles as the selector when the answer will not repeat it.
    if (selects)
        r.Selector = value;
    return r;
}

} // namespace

TRequest ReadIdentity() {
    return Plain(kReadIdentity, kPollAttempts);
}
TRequest ReadDynamicVars() {
    return Plain(kReadDynamicVars, kPollAttempts);
}
TRequest ReadOutputInfo() {
    return Plain(kReadOutputInfo);
}

TRequest WriteDamping(double seconds) {
    TRequest r = Plain(kWriteDamping);
    AppendFloat(r.Data, seconds);
    return r;
}

TRequest WriteRange(uint8_t unitKind, double lower, double upper) {
    // The page works in mg/l; the analyser's unit code 97 is grams per litre.
    const double scale = unitKind == kUnitGramPerLitre ? 1000.0 : 1.0;
    TRequest r = Plain(kWriteRange);
    r.Data.push_back(UnitCodeOfKind(unitKind));
    // For kind 3, limits of 10 and 500 mg/l go out as 0.5 and then 0.01. With the unit code in
    // front that makes nine data bytes.
    AppendFloat(r.Data, upper / scale);
    AppendFloat(r.Data, lower / scale);
    return r;
}

TRequest SetOutputCurrent(bool stopped, double current) {
    TRequest r = Plain(kSetOutputCurrent);
    // The answer to command 40 carries only a current, so the mode has to travel in the selector.
    // When the output is not stopped, `current` is ignored. A stop at 4.01 gives kAnalogStopped,
    // as the comparison with 4.0 is exact.
    if (!stopped) {
        AppendFloat(r.Data, 0.0);
        r.Selector = kAnalogOn;
    } else {
        AppendFloat(r.Data, current);
        // Exactly 4.0 mA is taken as the output switched off.
        r.Selector = current == 4.0 ? kAnalogOff : kAnalogStopped;
    }
    return r;
}

TRequest WriteRangeUnit(uint8_t unitKind) {
    // No selector is needed: the answer carries the unit code in its byte 0.
    return OneByte(kWriteRangeUnit, UnitCodeOfKind(unitKind), false);
}

TRequest ReadAdditionalStatus() {
    return Plain(kReadAdditionalStatus, kAdditionalStatusAttempts);
}
TRequest ReadParameter(uint8_t index) {
    return OneByte(kReadParameter, index, true);
}

TRequest WriteParameter(uint8_t index, double value) {
    TRequest r = OneByte(kWriteParameter, index, true);
    AppendFloat(r.Data, value);
    return r;
}

TRequest ReadTemperatureMode() {
    return Plain(kReadTemperatureMode);
}
TRequest WriteTemperatureMode(uint8_t mode) {
    return OneByte(kWriteTemperatureMode, mode, true);
}

TRequest WriteElectrodeChecks(bool first, bool second) {
    // Both checks on gives 3. The same byte becomes the selector, from which the answer's handler
    // takes the two flags apart again.
    const uint8_t flags = (first ? kCheckFirstElectrode : 0) | (second ? kCheckSecondElectrode : 0);
    TRequest r = OneByte(kWriteElectrodeChecks, flags, true);
    AppendFloat(r.Data, 10.0); // the analysers expect this constant after the flags
    return r;
}

TRequest ReadElectrodeCheck(uint8_t electrode) {
    return OneByte(kReadElectrodeCheck, electrode, true);
}

TRequest ReadAnalogOutput() {
    return Plain(kReadAnalogOutput);
}
TRequest WriteCalibration(bool allowed) {
    return OneByte(kWriteCalibration, allowed ? 1 : 0, true);
}
TRequest ReadCalibration() {
    return Plain(kReadCalibration);
}
TRequest ReadMeasuredPH() {
    return OneByte(kReadMeasuredValue, kMeasuredPH, true);
}

std::optional<TIdentity> ReadIdentityAnswer(Bytes data) {
    // The highest index read is 11, hence twelve bytes; byte 0 is skipped.
    if (data.size() < 12)
        return std::nullopt;
    TIdentity id;
    id.ManufacturerCode = data[1];
    id.DeviceTypeCode = data[2];
    id.Preambles = data[3];
    id.UniversalRevision = data[4];
    id.SpecificRevision = data[5];
    id.SoftwareRevision = data[6];
    id.HardwareRevision = data[7];
    id.FunctionFlags = data[8];
    id.DeviceId = {data[9], data[10], data[11]};
    return id;
}

std::optional<TDynamicVars> ReadDynamicVarsAnswer(Bytes data) {
    // The last float occupies bytes 10 to 13, so 14 bytes are enough even though a full answer to
    // command 3 has 24.
    if (data.size() < 14)
        return std::nullopt;
    TDynamicVars v;
    v.Current = DecodeFloat(&data[0]);
    v.UnitCode = data[4];
    v.Value = DecodeFloat(&data[5]);
    // Byte 9 (unit of the secondary value) is not read: it is always °C.
    v.Temperature = DecodeFloat(&data[10]);
    return v;
}

std::optional<TOutputInfo> ReadOutputInfoAnswer(Bytes data) {
    // The damping float ends at byte 14; bytes 0 and 1 are skipped.
    if (data.size() < 15)
        return std::nullopt;
    TOutputInfo o;
    o.UnitCode = data[2];
    o.Lower = DecodeFloat(&data[3]); // lower before upper here, unlike command 35
    o.Upper = DecodeFloat(&data[7]);
    o.Damping = DecodeFloat(&data[11]);
    return o;
}

std::optional<TRangeValues> ReadRangeAnswer(Bytes data) {
    if (data.size() < 9)
        return std::nullopt;
    TRangeValues r;
    r.UnitCode = data[0];
    r.Upper = DecodeFloat(&data[1]);
    r.Lower = DecodeFloat(&data[5]);
    return r;
}

std::optional<TTemperatureMode> ReadTemperatureModeAnswer(Bytes data) {
    if (data.size() < 5)
        return std::nullopt;
    return TTemperatureMode{data[0], DecodeFloat(&data[1])};
}

std::optional<TAnalogOutput> ReadAnalogOutputAnswer(Bytes data) {
    if (data.size() < 5)
        return std::nullopt;
    return TAnalogOutput{data[0], DecodeFloat(&data[1])};
}

std::optional<double> ReadFloatAnswer(Bytes data) {
    if (data.size() < 4)
        return std::nullopt;
    return DecodeFloat(&data[0]);
}

std::optional<uint8_t> ReadRangeUnitAnswer(Bytes data) {
    if (data.empty())
        return std::nullopt;
    return data[0];
}

std::optional<uint8_t> ReadAdditionalStatusAnswer(Bytes data) {
    return ReadRangeUnitAnswer(data);
}

std::optional<bool> ReadElectrodeCheckAnswer(Bytes data) {
    if (data.empty())
        return std::nullopt;
    // Stricter than ReadCalibrationAnswer: a byte of 2 reads as off here, but as allowed there.
    return data[0] == 1;
}

std::optional<bool> ReadCalibrationAnswer(Bytes data) {
    if (data.empty())
        return std::nullopt;
    return data[0] != 0;
}

} // namespace lmcmd
