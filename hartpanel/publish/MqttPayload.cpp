/*
 * Builds the JSON messages and the topic serial for the broker by appending text to byte arrays. A
 * measurement becomes a reading in ReadingOf and JSON in Payload, which needs the seq. An alarm
 * event takes two steps: AlarmFields writes everything but the client and seq, and AlarmPayload
 * puts those in front. Numeric measurements pass through Number and free text through String,
 * which keep the output valid JSON. No state is shared between calls.
 */
#include "MqttPayload.h"

#include "AddressManager.h"
#include "Formatting.h"
#include "MeasItem.h"

#include <charconv>
#include <cmath>

namespace mqtt {

namespace {

// Values travel as single precision: their shortest single-precision text ("7.25", not
// "7.2500000000000000"); null for what JSON cannot hold.
QByteArray Number(double value) {
    // The second test catches a finite double too large for single precision: 1e300 turns infinite
    // when narrowed, and JSON has no infinity.
    if (!std::isfinite(value) || !std::isfinite(static_cast<float>(value)))
        return QByteArrayLiteral("null");
    // The shortest text of a float, such as "-1.1754944e-38", fits well within 32 characters, so
    // the error result of to_chars is not examined.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr;
    return QByteArray(text, end - text);
}

QByteArray String(const QString& text) {
    QByteArray out;
    // Only a hint: Cyrillic letters take two bytes each in UTF-8, and escapes add more, so the
    // array may still grow.
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text.toUtf8()) {
        // Where char is signed, the bytes of a non-ASCII letter are negative and would pass the
        // test for control characters below. As unsigned they are 0x80 or more and are copied
        // through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += QByteArray::number(byte, 16).rightJustified(2, '0');
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

// The unit of the published value, which is the analyser's own (g/l for the concentration,
// unlike the display, which scales it).
const char* UnitOf(uint8_t unitKind) {
    switch (unitKind) {
    case 0:
        return "pH";
    case 1:
        return "мВ";
    case 2:
        return "pNa";
    case 3:
        return "г/л";
    default:
        // For an unknown kind Payload writes a null unit but still sends the value.
        return nullptr;
    }
}

} // namespace

// Gives the serial one spelling, so that the same analyser gets the same topic however its number
// was typed. Text that is not a hexadecimal number gives an empty string, which ReadingOf treats
// as a reason to drop the record.
QString TopicSerial(const QString& serialNumber) {
    bool ok = false;
    const qulonglong value = serialNumber.trimmed().toULongLong(&ok, 16);
    if (!ok)
        return {};
    // Keeps the low 24 bits as six upper-case digits: "1a2b" becomes "001A2B", and "01A2B3C4"
    // becomes "A2B3C4".
    return QStringLiteral("%1").arg(value & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// Joins a measurement with the address entry of its analyser. Seq is not set here; Payload
// receives the number as an argument.
std::optional<TReading> ReadingOf(const TMeasItem& record, const TAddressItem& entry) {
    TReading r;
    r.Serial = TopicSerial(entry.SerialNumber);
    if (r.Serial.isEmpty())
        return std::nullopt;
    r.DeviceNumber = entry.DeviceNumber;
    r.Kind = entry.KindName;
    r.Time = record.Time;
    r.Status = record.Status;
    r.StateText = record.StateText;
    r.UnitKind = record.UnitKind;
    r.Value = record.Value;
    r.Temperature = record.Temperature;
    r.Current = record.Current;
    return r;
}

// Writes local time with its UTC offset, so the instant stays unambiguous when the clocks change.
QString IsoTime(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    const QDateTime local = time.toOffsetFromUtc(offset);
    // The sign is written separately, so hours and minutes are taken from the absolute offset:
    // -12600 seconds is 210 minutes, giving "-03:30".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The set of keys is the same for every record. When the status is not a success, the measured
// fields and the unit are null, and "status" and "state" carry the reason.
QByteArray Payload(const TReading& r, const QString& clientId, uint64_t seq) {
    const bool ok = IsSuccess(r.Status);
    const char* unit = UnitOf(r.UnitKind);
    const QByteArray null = QByteArrayLiteral("null");
    QByteArray out;
    out.reserve(320);
    out += "{\"client\":" + String(clientId);
    out += ",\"seq\":" + QByteArray::number(static_cast<qulonglong>(seq));
    out += ",\"device\":" + QByteArray::number(r.DeviceNumber);
    out += ",\"serial\":" + String(r.Serial);
    out += ",\"kind\":" + String(r.Kind);
    out += ",\"time\":" + String(IsoTime(r.Time));
    out += ",\"ok\":";
    out += ok ? "true" : "false";
    out += ",\"value\":" + (ok ? Number(r.Value) : null);
    out += ",\"unit\":" + (ok && unit ? String(QString::fromUtf8(unit)) : null);
    out += ",\"temperature\":" + (ok ? Number(r.Temperature) : null);
    out += ",\"current\":" + (ok ? Number(r.Current) : null);
    // Position of the current within the 4 to 20 range: 12 gives 50. It is not clamped, so 3.8
    // gives about -1.25.
    out += ",\"percent\":" + (ok ? Number((r.Current - 4.0) / 16.0 * 100.0) : null);
    out += ",\"status\":" + QByteArray::number(r.Status);
    out += ",\"state\":" + String(r.StateText);
    out += '}';
    return out;
}

const char* AlarmCode(alarms::TAlarmKind kind) {
    switch (kind) {
    case alarms::TAlarmKind::LowLow:
        return "LL";
    case alarms::TAlarmKind::Low:
        return "L";
    case alarms::TAlarmKind::High:
        return "H";
    case alarms::TAlarmKind::HighHigh:
        return "HH";
    case alarms::TAlarmKind::TemperatureLow:
        return "TL";
    case alarms::TAlarmKind::TemperatureHigh:
        return "TH";
    case alarms::TAlarmKind::DeviceStatus:
        return "status";
    case alarms::TAlarmKind::NoAnswer:
        return "noanswer";
    }
    // Reached only by a value outside the enumeration. There is no default label, so a compiler
    // can warn when a new kind lacks a code.
    return "";
}

namespace {

// The quotes are part of the returned text here and in TransitionCode, so callers append it
// without String.
QByteArray SeverityText(alarms::TAlarmKind kind) {
    return alarms::SeverityOf(kind) == alarms::TSeverity::Critical ? "\"critical\"" : "\"warning\"";
}

QByteArray TransitionCode(alarms::TTransition transition) {
    switch (transition) {
    case alarms::TTransition::Raised:
        return "\"raised\"";
    case alarms::TTransition::Cleared:
        return "\"cleared\"";
    case alarms::TTransition::Acknowledged:
        return "\"acknowledged\"";
    }
    return "null";
}

} // namespace

// The result is a fragment, not valid JSON by itself: it has the closing brace but no opening one,
// which AlarmPayload supplies. This lets the event be written before its seq is known.
QByteArray AlarmFields(const alarms::TAlarmEvent& e, const QString& serial) {
    QByteArray out;
    out.reserve(256);
    out += "\"device\":" + QByteArray::number(e.Device);
    out += ",\"serial\":" + String(serial);
    out += ",\"time\":" + String(IsoTime(e.Time));
    out += ",\"alarm\":" + String(QString::fromLatin1(AlarmCode(e.Kind)));
    out += ",\"name\":" + String(alarms::KindName(e.Kind));
    out += ",\"severity\":" + SeverityText(e.Kind);
    out += ",\"transition\":" + TransitionCode(e.Transition);
    out += ",\"value\":" + Number(e.Value);
    out += ",\"text\":" + String(e.Text);
    out += ",\"user\":" + String(e.User);
    out += '}';
    return out;
}

// `fields` must be a non-empty result of AlarmFields, since a comma is always put before it.
QByteArray AlarmPayload(const QByteArray& fields, const QString& clientId, uint64_t seq) {
    return "{\"client\":" + String(clientId) +
           ",\"seq\":" + QByteArray::number(static_cast<qulonglong>(seq)) + ',' + fields;
}

// With no active alarms the result is "[]", not an empty array of bytes, which in
// TAlarmPost::Active would mean that nothing changed.
QByteArray ActiveAlarmsPayload(const std::vector<alarms::TActiveAlarm>& active) {
    QByteArray out = "[";
    for (const alarms::TActiveAlarm& a : active) {
        // A size of 1 means only the opening bracket is there, so the first alarm gets no comma.
        if (out.size() > 1)
            out += ',';
        out += "{\"alarm\":" + String(QString::fromLatin1(AlarmCode(a.Kind)));
        out += ",\"name\":" + String(alarms::KindName(a.Kind));
        out += ",\"severity\":" + SeverityText(a.Kind);
        out += ",\"since\":" + String(IsoTime(a.Since));
        out += ",\"text\":" + String(a.Text);
        out += ",\"acknowledged\":";
        out += a.Acknowledged ? "true" : "false";
        out += ",\"user\":" + String(a.AcknowledgedBy);
        out += '}';
    }
    out += ']';
    return out;
}

} // namespace mqtt
