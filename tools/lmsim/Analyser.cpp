/*
 * Simulates one analyser: it keeps the instrument's settings in state_ and answers numbered
 * commands from them. IsAddressedBy tells whether a frame is meant for this device, and Handle
 * then reads or changes the state and builds the reply. Measured values are not stored; they are
 * computed from the time passed in, as slow sine waves unless a fixed value has been set. Set and
 * Describe work on the same state by name, so a value set as text shows up in the next reply.
 */
#include "Analyser.h"

#include "SimFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace lmsim {

namespace {

// Unit byte sent where a reply has a place for a unit but no quantity to go with it.
constexpr uint8_t kUnitNotUsed = 250;

// Sine between -1 and 1, with both arguments in seconds; it is 0 at time 0.
double Wave(double seconds, double period) {
    return std::sin(2.0 * std::numbers::pi * seconds / period);
}

// Accepts the text only if the number reaches its very end, so "7.0x" fails, as do "nan" and
// "1e99", which are not finite. On failure out keeps its old value.
bool ParseFloat(const std::string& text, float& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Takes decimal or 0x-prefixed text from 0 to 255: "0x3B" gives 59, while "010" is ten because the
// base is fixed and not guessed. A bare "0x" is too short to count as hex and fails at the x. On
// failure out is untouched.
bool ParseByte(const std::string& text, uint8_t& out) {
    if (text.empty())
        return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    const long v = std::strtol(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (*end != '\0' || v < 0 || v > 255)
        return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// Six significant digits, which is enough for reading but may not give back the exact float.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

// The masks cut the serial number to the three bytes an address can carry and the polling address
// to 0 ... 15. The comparisons in IsAddressedBy and the buffer in SerialText depend on this.
Analyser::Analyser(Kind kind, uint32_t serial, uint8_t pollingAddress)
    : kind_(kind), serial_(serial & 0xFFFFFF), polling_(pollingAddress & 0x0F) {
    if (kind_ == Kind::LM320) {
        state_.rangeUnit = kUnitPNa;
        state_.lowerRange = 2.0f;
        state_.upperRange = 9.0f;
        state_.params[1] = 3.0f; // pXi
        state_.params[2] = -35.0f;
        state_.params[3] = 0.97f;
        state_.params[8] = 1.0f;
        state_.params[9] = 500.0f;
    } else {
        state_.params[1] = 7.0f; // pHi
        state_.params[2] = -12.0f;
        state_.params[3] = 0.98f;
    }
    // These two parameters start the same for both kinds.
    state_.params[6] = 5.0f;
    state_.params[7] = 1000.0f;
}

// Six hex digits and the terminator fit the buffer because the constructor keeps the serial number
// within 24 bits.
std::string Analyser::SerialText() const {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", serial_);
    return buf;
}

std::string Analyser::KindText() const {
    return kind_ == Kind::LM320 ? "ЛМ-320" : "ЛМ-310";
}

// The spelling must match one of the listed forms exactly; otherwise kind is left as it was.
bool Analyser::ParseKind(const std::string& text, Kind& kind) {
    if (text == "ЛМ-310" || text == "LM-310" || text == "lm-310") {
        kind = Kind::LM310;
        return true;
    }
    if (text == "ЛМ-320" || text == "LM-320" || text == "lm-320") {
        kind = Kind::LM320;
        return true;
    }
    return false;
}

// A short address is one byte whose low four bits are the polling address. A long one is five
// bytes that agree with the identity given in reply to command 0: serial 012345 answers to BE 01
// 01 23 45, since BE without its two top bits is 3E.
bool Analyser::IsAddressedBy(bool isShort, const std::vector<uint8_t>& a) const {
    if (isShort)
        return a.size() == 1 && (a[0] & 0x0F) == polling_;
    // Master and burst bits (7 and 6 of the first byte) do not belong to the address.
    return a.size() == 5 && (a[0] & 0x3F) == 0x3E && a[1] == 0x01 &&
           a[2] == ((serial_ >> 16) & 0xFF) && a[3] == ((serial_ >> 8) & 0xFF) &&
           a[4] == (serial_ & 0xFF);
}

// The value before any unit conversion. Left to drift, it stays within 0.17 of 5.0 for the LM-320
// and within 0.23 of 7.0 for the other kind; the two periods differ, so the curve does not look
// like a plain sine.
float Analyser::BaseValue(double t) const {
    if (state_.baseFixed)
        return state_.fixedBase;
    if (kind_ == Kind::LM320)
        return static_cast<float>(5.0 + 0.15 * Wave(t, 420.0) + 0.02 * Wave(t, 29.0));
    return static_cast<float>(7.0 + 0.2 * Wave(t, 300.0) + 0.03 * Wave(t, 37.0));
}

// Converts the base value to the current range unit. A base of 6 gives 59 mV and 7 gives 0 mV; a
// base of 5 gives 0.00023 g/l, with 23 as the molar mass of sodium.
float Analyser::PrimaryValue(double t) const {
    const float base = BaseValue(t);
    switch (state_.rangeUnit) {
    case kUnitMV:
        return (7.0f - base) * 59.0f;
    case kUnitGramsPerLitre:
        return static_cast<float>(std::pow(10.0, -base) * 23.0);
    default:
        return base;
    }
}

// The order sets the priority: a value fixed through Set wins over manual mode, and manual mode
// wins over the drift.
float Analyser::Temperature(double t) const {
    if (state_.temperatureFixed)
        return state_.fixedTemperature;
    if (state_.temperatureMode == 1)
        return state_.manualTemperature;
    return static_cast<float>(25.0 + 0.4 * Wave(t, 600.0));
}

// Scales the primary value linearly over the range: with limits 2 and 9, a value of 5 gives 4 + 16
// * 3 / 7, about 10.86 mA. Any analog mode other than 0 bypasses the measurement and returns the
// held current.
float Analyser::LoopCurrent(double t) const {
    if (state_.analogMode != 0)
        return state_.fixedCurrent;
    const double span = double(state_.upperRange) - state_.lowerRange;
    // Equal limits would divide by zero, so the output rests at the bottom of its scale. Limits in
    // reverse order are fine: the span is negative and the current falls as the value rises.
    if (span == 0.0)
        return 4.0f;
    const double current = 4.0 + 16.0 * (PrimaryValue(t) - state_.lowerRange) / span;
    // The output may run a little past 4 ... 20 mA before it stops, so a value just outside the
    // range can still be seen.
    return static_cast<float>(std::clamp(current, 3.8, 20.5));
}

// Used by commands 35 and 44 and by Set, so all three accept the same codes for a kind.
bool Analyser::UnitAllowed(uint8_t unit) const {
    if (kind_ == Kind::LM320)
        return unit == kUnitPNa || unit == kUnitGramsPerLitre;
    return unit == kUnitPH || unit == kUnitMV;
}

// Parameters 1 to 3 can be read but not written by command, 4 and 5 are refused altogether, and 8
// and 9 exist for the LM-320 alone. Index 0 means the manual temperature, which is kept outside
// params.
bool Analyser::ParamReadable(int index) const {
    return index == 0 || (index >= 1 && index <= 3) || ParamWritable(index);
}

bool Analyser::ParamWritable(int index) const {
    if (index == 0 || index == 6 || index == 7)
        return true;
    return (index == 8 || index == 9) && kind_ == Kind::LM320;
}

// Answers one command at time t, in seconds. Every check comes before the first change or output,
// so a refused command leaves the state as it was and its reply has a response code but no data.
Reply Analyser::Handle(uint16_t command, std::span<const uint8_t> data, double t) {
    Reply r;
    // Must succeed before data is indexed. It asks for at least n bytes and ignores any extra
    // ones.
    auto need = [&](std::size_t n) {
        if (data.size() >= n)
            return true;
        r.responseCode = kRcTooFewData;
        return false;
    };
    auto& s = state_;
    switch (command) {
    case 0:
        // The 3E 01 pair and the three serial bytes are what IsAddressedBy later expects in a long
        // address, so the two places must change together.
        r.data = {254,
                  0x3E,
                  0x01,
                  kAnswerPreambles,
                  5, // universal command revision
                  1, // device-specific command revision
                  static_cast<uint8_t>(kind_ == Kind::LM320 ? 3 : 2), // software revision
                  0x09,                                               // hardware revision
                  0,
                  static_cast<uint8_t>(serial_ >> 16),
                  static_cast<uint8_t>(serial_ >> 8),
                  static_cast<uint8_t>(serial_)};
        break;
    case 3: {
        PutFloat(r.data, LoopCurrent(t));
        r.data.push_back(s.rangeUnit);
        PutFloat(r.data, PrimaryValue(t));
        r.data.push_back(kUnitCelsius);
        PutFloat(r.data, Temperature(t));
        // Fills the two unused places with a not-used unit and NaN, which keeps the reply at its
        // full 24 bytes: one current and four pairs of unit and value.
        for (int i = 0; i < 2; ++i) {
            r.data.push_back(kUnitNotUsed);
            PutFloat(r.data, std::numeric_limits<float>::quiet_NaN());
        }
        break;
    }
    case 15:
        r.data = {0, 0, s.rangeUnit};
        PutFloat(r.data, s.lowerRange);
        PutFloat(r.data, s.upperRange);
        PutFloat(r.data, s.damping);
        r.data.push_back(0); // write protect: none
        r.data.push_back(kUnitNotUsed);
        break;
    case 34:
        if (!need(4))
            break;
        s.damping = GetFloat(data.data());
        PutFloat(r.data, s.damping);
        break;
    case 35:
        if (!need(9))
            break;
        // The unit is judged before the limits are stored, so a bad one leaves the whole range
        // unchanged. The request holds the unit, then the upper limit, then the lower.
        if (!UnitAllowed(data[0])) {
            r.responseCode = kRcInvalidUnit;
            break;
        }
        s.rangeUnit = data[0];
        s.upperRange = GetFloat(data.data() + 1);
        s.lowerRange = GetFloat(data.data() + 5);
        r.data.push_back(s.rangeUnit);
        PutFloat(r.data, s.upperRange);
        PutFloat(r.data, s.lowerRange);
        break;
    case 40: {
        if (!need(4))
            break;
        const float current = GetFloat(data.data());
        // 0.0 returns the output to the measurement; 4.0 exactly is how the operator switches
        // the output off; any other value holds it at that current.
        s.analogMode = current == 0.0f ? 0 : current == 4.0f ? 2 : 1;
        // Stored in every case, even for 0.0, but LoopCurrent looks at it only when the mode is
        // not 0.
        s.fixedCurrent = current;
        PutFloat(r.data, current);
        break;
    }
    case 44:
        if (!need(1))
            break;
        if (!UnitAllowed(data[0])) {
            r.responseCode = kRcInvalidUnit;
            break;
        }
        s.rangeUnit = data[0];
        r.data.push_back(s.rangeUnit);
        break;
    case 38:
        // The flag is cleared before the check after the switch, so the reply to this command
        // already comes without the bit.
        s.configChanged = 0;
        break;
    case 48:
        r.data = {s.additionalStatus, 0, 0, 0, 0, 0};
        break;
    case 128:
        if (!need(1))
            break;
        // Indexes 4 and 5 end here too, as do 8 and 9 on an LM-310.
        if (data[0] > 9 || !ParamReadable(data[0])) {
            r.responseCode = kRcInvalidSelection;
            break;
        }
        PutFloat(r.data, data[0] == 0 ? s.manualTemperature : s.params[data[0]]);
        break;
    case 129: {
        if (!need(5))
            break;
        if (data[0] > 9 || !ParamWritable(data[0])) {
            r.responseCode = kRcInvalidSelection;
            break;
        }
        const float v = GetFloat(data.data() + 1);
        // Index 0 goes to the manual temperature, the same redirection as in command 128, so
        // params[0] is not used by either command.
        if (data[0] == 0)
            s.manualTemperature = v;
        else
            s.params[data[0]] = v;
        PutFloat(r.data, v);
        break;
    }
    case 130:
        r.data.push_back(s.temperatureMode);
        PutFloat(r.data, s.manualTemperature);
        break;
    case 131:
        if (!need(1))
            break;
        if (data[0] > 1) {
            r.responseCode = kRcInvalidSelection;
            break;
        }
        s.temperatureMode = data[0];
        break;
    case 133:
        if (!need(5))
            break;
        // Keeps the two flag bits; command 134 picks one of them by number. With flags of 2,
        // selector 0 reads 0 and selector 1 reads 1.
        s.checkFlags = data[0] & 0x03;
        s.checkConstant = GetFloat(data.data() + 1);
        break;
    case 134:
        if (!need(1))
            break;
        if (data[0] > 1) {
            r.responseCode = kRcInvalidSelection;
            break;
        }
        r.data.push_back((s.checkFlags >> data[0]) & 1);
        PutFloat(r.data, s.checkConstant);
        break;
    case 135:
        r.data.push_back(s.analogMode);
        PutFloat(r.data, s.fixedCurrent);
        break;
    case 136:
        if (!need(1))
            break;
        // Any non-zero byte counts as yes, and command 137 then reports it as 1.
        s.calibrationAllowed = data[0] != 0;
        break;
    case 137:
        r.data = {s.calibrationAllowed, 0, 0, 0};
        break;
    case 138:
        // The kind is checked before the length, so an LM-310 reports the command as not
        // implemented even when the request has no data.
        if (kind_ != Kind::LM320) {
            r.responseCode = kRcNotImplemented;
            break;
        }
        if (!need(1))
            break;
        if (data[0] != 2) {
            r.responseCode = kRcInvalidSelection;
            break;
        }
        PutFloat(r.data, s.secondPHFixed ? s.fixedSecondPH
                                         : static_cast<float>(9.7 + 0.05 * Wave(t, 500.0)));
        break;
    default:
        r.responseCode = kRcNotImplemented;
        break;
    }
    // Runs after every command, refused ones included, so the master sees the bit whatever it
    // asked.
    if (s.configChanged)
        r.deviceStatus |= kConfigChangedBit;
    return r;
}

// Apart from kind, serial and poll, the names printed here are those Set accepts, and "drift" is a
// value it takes for pv, temp and ph2. Keep the two in step when adding an item.
std::string Analyser::Describe() const {
    const auto& s = state_;
    std::string d =
        "kind=" + std::string(kind_ == Kind::LM320 ? "LM-320" : "LM-310") +
        " serial=" + SerialText() + " poll=" + std::to_string(polling_) +
        " unit=" + std::to_string(s.rangeUnit) + " lower=" + Number(s.lowerRange) +
        " upper=" + Number(s.upperRange) + " damping=" + Number(s.damping) +
        " tmode=" + std::to_string(s.temperatureMode) + " mtemp=" + Number(s.manualTemperature) +
        " aout=" + std::to_string(s.analogMode) + " fixed=" + Number(s.fixedCurrent) +
        " checks=" + std::to_string(s.checkFlags) + " cal=" + std::to_string(s.calibrationAllowed);
    for (int i : {1, 2, 3, 6, 7, 8, 9})
        d += " p" + std::to_string(i) + "=" + Number(s.params[i]);
    d += " status48=" + std::to_string(s.additionalStatus);
    d += " cfgchanged=" + std::to_string(s.configChanged);
    d += " pv=" + (s.baseFixed ? Number(s.fixedBase) : std::string("drift"));
    d += " temp=" + (s.temperatureFixed ? Number(s.fixedTemperature) : std::string("drift"));
    d += " ph2=" + (s.secondPHFixed ? Number(s.fixedSecondPH) : std::string("drift"));
    return d;
}

// Changes one item by name. It reaches more than the commands do, such as parameters 1 to 3 and
// the fixed measurements. On failure it returns false with error filled in, and the item keeps its
// value.
bool Analyser::Set(const std::string& name, const std::string& value, std::string& error) {
    auto& s = state_;
    float f = 0;
    uint8_t b = 0;
    auto floatInto = [&](float& target) {
        if (!ParseFloat(value, f)) {
            error = "not a number: " + value;
            return false;
        }
        target = f;
        return true;
    };
    // The limit is inclusive, so tmode with a max of 1 takes 0 and 1 and refuses 2.
    auto byteInto = [&](uint8_t& target, int max) {
        if (!ParseByte(value, b) || b > max) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
        target = b;
        return true;
    };
    // The flag is raised only after the number has been parsed, so bad text leaves a drifting
    // value drifting. Returning to "drift" keeps the old number stored but out of use.
    auto fixedOrDrift = [&](float& target, bool& fixed) {
        if (value == "drift") {
            fixed = false;
            return true;
        }
        if (!floatInto(target))
            return false;
        fixed = true;
        return true;
    };
    if (name == "unit") {
        if (!ParseByte(value, b) || !UnitAllowed(b)) {
            error =
                "unit code not used by " + std::string(kind_ == Kind::LM320 ? "LM-320" : "LM-310");
            return false;
        }
        s.rangeUnit = b;
        return true;
    }
    if (name == "lower")
        return floatInto(s.lowerRange);
    if (name == "upper")
        return floatInto(s.upperRange);
    if (name == "damping")
        return floatInto(s.damping);
    if (name == "tmode")
        return byteInto(s.temperatureMode, 1);
    if (name == "mtemp" || name == "p0")
        return floatInto(s.manualTemperature);
    // Changes the mode alone, while command 40 sets mode and current together. In mode 1 or 2 the
    // output is whatever "fixed" holds.
    if (name == "aout")
        return byteInto(s.analogMode, 2);
    if (name == "fixed")
        return floatInto(s.fixedCurrent);
    if (name == "checks")
        return byteInto(s.checkFlags, 3);
    if (name == "cal")
        return byteInto(s.calibrationAllowed, 1);
    if (name == "status48")
        return byteInto(s.additionalStatus, 255);
    if (name == "cfgchanged")
        return byteInto(s.configChanged, 1);
    if (name == "pv")
        return fixedOrDrift(s.fixedBase, s.baseFixed);
    if (name == "temp")
        return fixedOrDrift(s.fixedTemperature, s.temperatureFixed);
    if (name == "ph2")
        return fixedOrDrift(s.fixedSecondPH, s.secondPHFixed);
    // The position in the array is the parameter number, so "Ei" means p2. The empty entry only
    // fills place 0, which the loop does not visit.
    const std::string aliases[] = {"", "pHi", "Ei", "Ks"};
    for (int i = 1; i <= 9; ++i) {
        if (i == 4 || i == 5)
            continue;
        // The test for i <= 3 comes first because aliases has just four entries and would be read
        // past its end for p6 to p9.
        if (name == "p" + std::to_string(i) || (i <= 3 && name == aliases[i]))
            return floatInto(s.params[i]);
    }
    error = "unknown item: " + name;
    return false;
}

} // namespace lmsim
