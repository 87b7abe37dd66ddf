// TAlarmRules: the alarm state of one device, fed one record after the other. Pure: no files,
// no clock; the caller stamps and keeps what comes out.
//
// A limit alarm is raised by the reading that makes `Delay` readings past the limit in a row
// (at or above H and HH, at or below L and LL), and cleared by the first reading back inside
// by the deadband (below H - deadband, above L + deadband); a value between the limit and the
// deadband changes nothing. Each limit is an alarm of its own: HH and H may both be active.
// Readings that say nothing of the value (failed polls, a unit the limits are not in) neither
// count nor break a run. The analyser's own alarm is raised by an answer with a response code
// or a device status bit, cleared by a clean answer; "no answer" by the NoAnswerCount-th
// failed poll (no answer or link error) in a row, cleared by the next answer of any kind.
#pragma once

#include "AlarmTypes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace alarms {

// What the rules read of a record (TMeasItem's fields).
struct TReading {
    uint16_t Status = 0;  // low byte response code, high byte device status; 0xFFFF/0xFFFE
    uint8_t UnitKind = 0; // of Value: 0 pH, 1 mV, 2 pNa, 3 g/l
    double Value = 0;
    double Temperature = 0; // °C
    double Current = 0;     // mA
    QString StateText;      // text of Status
};

// A change the rules decided (raised or cleared).
struct TRuleTransition {
    TAlarmKind Kind = TAlarmKind::High;
    TTransition Transition = TTransition::Raised;
    double Value = 0; // in the unit of the limits (°C for temperature), 0 for the device's own
    QString Text;

    friend bool operator==(const TRuleTransition&, const TRuleTransition&) = default;
};

// The reading's measured value in the unit of the limits (settings' ValueUnitKind), or none
// when it cannot be compared exactly: g/l read against mg/l limits is multiplied by 1000; the
// loop current (kind 5) is every answer's current.
std::optional<double> ValueInLimitUnit(const TReading& reading, uint8_t limitUnitKind);

// "pH", "мВ", "pNa", "мг/л", "мА" for the limits' unit kinds.
QString LimitUnitText(uint8_t limitUnitKind);

class TAlarmRules {
public:
    explicit TAlarmRules(const TDeviceAlarmSettings& settings = {});

    const TDeviceAlarmSettings& Settings() const { return settings_; }

    // The transitions this record brings, in the order of the kinds.
    std::vector<TRuleTransition> Evaluate(const TReading& reading);

    bool IsActive(TAlarmKind kind) const { return state_[Index(kind)].Active; }
    // Sets a kind active or not without a transition (restoring what the files say); the run
    // towards the delay is kept.
    void SetActive(TAlarmKind kind, bool active) { state_[Index(kind)].Active = active; }
    // Whether the settings evaluate the kind at all.
    bool IsSet(TAlarmKind kind) const;

private:
    struct TKindState {
        bool Active = false;
        int Run = 0; // readings past the limit in a row, or failed polls in a row
    };
    static size_t Index(TAlarmKind kind) { return static_cast<size_t>(kind); }
    void Limit(TAlarmKind kind, const std::optional<double>& limit, double deadband, bool high,
               double value, const QString& what, std::vector<TRuleTransition>& out);

    TDeviceAlarmSettings settings_;
    std::array<TKindState, kAlarmKindCount> state_{};
};

} // namespace alarms
