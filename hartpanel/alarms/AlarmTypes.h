// The plain data of the alarms: what an operator sets per device, what the rules decide and
// what is kept and shown. Window-free, Qt Core only.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace alarms {

// What an alarm is about. The order is the order of the alarm list and of the settings file.
enum class TAlarmKind : uint8_t {
    LowLow,          // measured value at or below LL
    Low,             // measured value at or below L
    High,            // measured value at or above H
    HighHigh,        // measured value at or above HH
    TemperatureLow,  // temperature at or below its low limit
    TemperatureHigh, // temperature at or above its high limit
    DeviceStatus,    // the answer's response code or device status bits say something is wrong
    NoAnswer,        // the configured number of failed polls in a row
};
inline constexpr int kAlarmKindCount = 8;

// How urgent: decides the colour in the window (the window chooses the colours).
enum class TSeverity : uint8_t { Warning, Critical };
TSeverity SeverityOf(TAlarmKind kind);

// Short Russian name of the kind for lists and files: "LL", "L", "H", "HH", "Т низкая",
// "Т высокая", "Состояние прибора", "Нет ответа".
QString KindName(TAlarmKind kind);

// The limits of one device. Every limit is optional; the measured value's limits are in
// ValueUnitKind (0 pH, 1 mV, 2 pNa, 3 concentration in mg/l, 5 loop current in mA), the
// temperature's in °C. A reading in another unit is compared only where the conversion is
// exact (g/l ↔ mg/l); otherwise the value limits are not evaluated for it.
struct TDeviceAlarmSettings {
    bool Enabled = false;
    uint8_t ValueUnitKind = 0;
    std::optional<double> LowLow, Low, High, HighHigh;
    double Deadband = 0; // in the unit of the limits, >= 0
    int Delay = 1;       // readings past the limit in a row before the alarm is raised, >= 1
    std::optional<double> TemperatureLow, TemperatureHigh;
    double TemperatureDeadband = 0;
    bool DeviceStatusAlarm = true; // response code or device status bits
    int NoAnswerCount = 3;         // failed polls in a row; 0 = never

    friend bool operator==(const TDeviceAlarmSettings&, const TDeviceAlarmSettings&) = default;
};

// Settings of the program's alarms as a whole (not per device).
struct TAlarmOptions {
    bool Sound = false; // the window beeps at a raised alarm

    friend bool operator==(const TAlarmOptions&, const TAlarmOptions&) = default;
};

enum class TTransition : uint8_t { Raised, Cleared, Acknowledged };
// "возникла", "снята", "квитирована"
QString TransitionName(TTransition transition);

// One event of an alarm, as kept in the daily alarm file and published.
struct TAlarmEvent {
    QDateTime Time; // local time: the reading's time for Raised and Cleared, the operator's
                    // action for Acknowledged
    int Device = 0; // device number of the address book
    QString Serial; // the analyser's serial as the address book holds it
    TAlarmKind Kind = TAlarmKind::High;
    TTransition Transition = TTransition::Raised;
    double Value = 0; // the reading's value (temperature for temperature kinds; 0 otherwise)
    QString Text; // Russian text: "pH 9,12 выше H 9,00", the status text, "нет ответа 3 раза"
    QString User; // login name of who acknowledged; empty otherwise

    friend bool operator==(const TAlarmEvent&, const TAlarmEvent&) = default;
};

// An alarm the window shows in its list: raised and not yet cleared, or cleared but not yet
// acknowledged (it leaves the list when both have happened).
struct TActiveAlarm {
    int Device = 0;
    TAlarmKind Kind = TAlarmKind::High;
    QDateTime Since; // when raised
    QString Text;    // text of the raising event
    bool Active = true;
    bool Acknowledged = false;
    QString AcknowledgedBy;
    QDateTime AcknowledgedAt;
};

} // namespace alarms
