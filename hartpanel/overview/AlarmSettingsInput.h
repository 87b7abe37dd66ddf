// The "Уставки" dialog's fields without widgets: a device's alarm settings as the texts and
// check boxes show them, and back, with a Russian reason for what cannot be taken.
#pragma once

#include "AlarmTypes.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace overview {

// A limit that may be set: its check box and its number field.
struct TLimitField {
    bool On = false;
    QString Text;

    friend bool operator==(const TLimitField&, const TLimitField&) = default;
};

struct TAlarmSettingsFields {
    bool Enabled = false;
    uint8_t UnitKind = 0; // 0 pH, 1 mV, 2 pNa, 3 mg/l, 5 mA
    TLimitField LowLow, Low, High, HighHigh;
    QString Deadband;
    int Delay = 1;
    TLimitField TemperatureLow, TemperatureHigh;
    QString TemperatureDeadband;
    bool DeviceStatusAlarm = true;
    int NoAnswerCount = 3;

    friend bool operator==(const TAlarmSettingsFields&, const TAlarmSettingsFields&) = default;
};

struct TAlarmSettingsParse {
    std::optional<alarms::TDeviceAlarmSettings> Settings;
    QString Error; // Russian, naming the field; empty when Settings holds them
};

// The fields of settings, numbers in the locale's form.
TAlarmSettingsFields FieldsOf(const alarms::TDeviceAlarmSettings& settings, const QLocale& locale);

// The settings of the fields: every set limit a number, the limits in order (LL below L below H
// below HH, each that is set), the temperature's low below its high, deadbands not negative,
// delay at least one reading, the no-answer count not negative.
TAlarmSettingsParse ParseFields(const TAlarmSettingsFields& fields, const QLocale& locale);

} // namespace overview
