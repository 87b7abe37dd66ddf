// What one measurement record becomes on the broker: a JSON object (UTF-8) published to
// "<prefix>/<serial>/measurement" and, for the newest record of an analyser, retained to
// "<prefix>/<serial>/last".
//
//     {"client":"lab1-hartpanel","seq":42,"device":0,"serial":"0A1B2C","kind":"ЛМ-310",
//      "time":"2026-01-05T14:03:27.125+03:00","ok":true,"value":7.25,"unit":"pH",
//      "temperature":25,"current":12.29,"percent":51.8125,"status":0,"state":"Нет ошибок"}
//
// "seq" numbers the records of one client without gaps or repeats, across restarts, so a
// consumer drops a repeated delivery by (client, seq). A failure record (no answer, or a
// response code) has "ok" false and null measured fields.
//
// An alarm event goes to "<prefix>/<serial>/alarm" (QoS 1, through an outbox of its own with its
// own seq), and the device's active alarms, retained, to "<prefix>/<serial>/alarms/active":
//
//     {"client":"lab1-hartpanel","seq":7,"device":0,"serial":"0A1B2C",
//      "time":"2026-01-05T14:03:27.000+03:00","alarm":"H","name":"H","severity":"warning",
//      "transition":"raised","value":9.12,"text":"pH 9,12 выше H 9,00","user":""}
//     [{"alarm":"H","name":"H","severity":"warning","since":"2026-01-05T14:03:27.000+03:00",
//       "text":"pH 9,12 выше H 9,00","acknowledged":false,"user":""}]
#pragma once

#include "AlarmTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class TMeasItem;
struct TAddressItem;

namespace mqtt {

// One record as it is published, taken on the window thread from the record and the
// address-book entry of its device.
struct TReading {
    int DeviceNumber = 0;
    QString Serial; // six upper-case hexadecimal digits
    QString Kind;   // "ЛМ-310", "ЛМ-320"
    QDateTime Time;
    uint16_t Status = 0;
    QString StateText;
    uint8_t UnitKind = 0; // 0 pH, 1 mV, 2 pNa, 3 g/l
    double Value = 0;
    double Temperature = 0; // °C
    double Current = 0;     // mA
    // The seq reserved for it (TMqttClient::Reserve), or 0: the client numbers it.
    uint64_t Seq = 0;
};

// The analyser's serial number as it names topics: the low 24 bits of the hexadecimal number
// as six upper-case digits (so "a1b2c" and "0A1B2C" name the same analyser); empty when the
// text is not a hexadecimal number.
QString TopicSerial(const QString& serialNumber);

// Empty when the entry's serial number is not a hexadecimal number.
std::optional<TReading> ReadingOf(const TMeasItem& record, const TAddressItem& entry);

// ISO 8601 with milliseconds and the offset from UTC: 2026-01-05T14:03:27.125+03:00.
QString IsoTime(const QDateTime& time);

// The JSON object of the reading, on one line.
QByteArray Payload(const TReading& reading, const QString& clientId, uint64_t seq);

// "LL", "L", "H", "HH", "TL", "TH", "status", "noanswer": the kind as consumers match it.
const char* AlarmCode(alarms::TAlarmKind kind);
// The event's fields after "client" and "seq" (from "device" on, with the closing brace);
// `serial` is the topic's serial.
QByteArray AlarmFields(const alarms::TAlarmEvent& event, const QString& serial);
// The whole payload of an event: the fields with the client and seq put first.
QByteArray AlarmPayload(const QByteArray& fields, const QString& clientId, uint64_t seq);
// The JSON array of a device's active alarms (empty array when none).
QByteArray ActiveAlarmsPayload(const std::vector<alarms::TActiveAlarm>& active);

} // namespace mqtt
