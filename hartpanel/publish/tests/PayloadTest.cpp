// The published JSON: the documented examples come out byte for byte, every payload obeys
// the documented schema, texts are escaped, numbers JSON cannot hold become null, times carry
// their offset, and the serial naming the topics is the one of the long address.
#include "AddressManager.h"
#include "MeasItem.h"
#include "MqttPayload.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mqtt::Payload;
using mqtt::TReading;

// The offset is in seconds east of UTC, so 3 * 3600 is +03:00. A fixed offset instead of a named
// zone keeps the expected texts independent of the machine's time zone and of daylight saving
// rules.
QDateTime At(int h, int m, int s, int ms, int offsetSeconds) {
    return QDateTime(QDate(2026, 1, 5), QTime(h, m, s, ms), QTimeZone(offsetSeconds));
}

// The JSON block that follows `marker` in docs/hartpanel-mqtt.md.
QByteArray DocBlock(const char* marker) {
    QFile file(QStringLiteral(HART_SOURCE_DIR "/docs/hartpanel-mqtt.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray doc = file.readAll();
    const qsizetype at = doc.indexOf(QByteArray("<!-- ") + marker + " -->");
    const qsizetype start = doc.indexOf("```json\n", at);
    // The opening fence with its newline is 8 characters long, so start + 8 is the first byte of
    // the JSON. The newline before the closing fence stays outside the block, which lets the
    // result be compared directly with a payload that has no line end.
    const qsizetype end = doc.indexOf("\n```", start + 8);
    // The searches above run on even when an earlier one gave -1; their results count only after
    // this check. A missing marker, block or fence gives an empty array, which the callers assert
    // against.
    if (at < 0 || start < 0 || end < 0)
        return {};
    return doc.mid(start + 8, end - start - 8);
}

TReading Lm310Reading() {
    TReading r;
    r.DeviceNumber = 0;
    r.Serial = QStringLiteral("0A1B2C");
    r.Kind = QStringLiteral("ЛМ-310");
    r.Time = At(14, 3, 27, 125, 3 * 3600);
    r.Status = 0;
    r.StateText = QStringLiteral("Нет ошибок");
    r.UnitKind = 0;
    // As the record holds them: single-precision values widened.
    r.Value = 7.25f;
    r.Temperature = 25.0f;
    // Gives a percentage of (12.29 - 4) / 16 * 100, about 51.81.
    r.Current = 12.29f;
    return r;
}

// Value, temperature, current and unit kind keep their defaults: a record without an answer has
// nothing to put there, and its payload shows null for them.
TReading Lm320Timeout() {
    TReading r;
    r.DeviceNumber = 1;
    r.Serial = QStringLiteral("0A1B2D");
    r.Kind = QStringLiteral("ЛМ-320");
    r.Time = At(14, 3, 45, 500, 3 * 3600);
    r.Status = 0xFFFF;
    r.StateText = QStringLiteral("Превышен интервал ожидания ответа");
    return r;
}

// The checks of the documented schema that its keywords ask for.
std::string SchemaViolation(const QJsonObject& schema, const QJsonObject& payload) {
    // Returns the first violation found, or an empty string. It knows required, properties, enum,
    // type, minimum, maximum, minLength and pattern; a schema keyword beyond these is not checked
    // until it is added here. A payload key that properties does not list is reported whether or
    // not the schema forbids extra keys.
    const QJsonObject properties = schema.value("properties").toObject();
    for (const QJsonValue& name : schema.value("required").toArray())
        if (!payload.contains(name.toString()))
            return "missing " + name.toString().toStdString();
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const std::string key = it.key().toStdString();
        if (!properties.contains(it.key()))
            return "additional " + key;
        const QJsonObject rule = properties.value(it.key()).toObject();
        const QJsonValue v = it.value();
        if (rule.contains("enum") && !rule.value("enum").toArray().contains(v))
            return key + " not in enum";
        if (rule.contains("type")) {
            // JSON Schema allows one type name or a list of them, such as number or null for a
            // value that a failure leaves out. A single name is wrapped in an array so that one
            // loop serves both.
            QJsonArray types = rule.value("type").isArray() ? rule.value("type").toArray()
                                                            : QJsonArray{rule.value("type")};
            bool fits = false;
            for (const QJsonValue& t : types) {
                const QString type = t.toString();
                // JSON has only one kind of number, so an integer is recognised by its missing
                // fraction: 7 and 7.0 fit, 7.5 does not.
                fits =
                    fits || (type == "string" && v.isString()) ||
                    (type == "boolean" && v.isBool()) || (type == "null" && v.isNull()) ||
                    (type == "number" && v.isDouble()) ||
                    (type == "integer" && v.isDouble() && v.toDouble() == std::floor(v.toDouble()));
            }
            if (!fits)
                return key + " of the wrong type";
        }
        // The bounds apply to numbers only, so a null that the type rule allows passes them.
        if (rule.contains("minimum") && v.isDouble() && v.toDouble() < rule["minimum"].toDouble())
            return key + " below minimum";
        if (rule.contains("maximum") && v.isDouble() && v.toDouble() > rule["maximum"].toDouble())
            return key + " above maximum";
        if (rule.contains("minLength") && v.toString().size() < rule["minLength"].toInt())
            return key + " too short";
        // The match may lie anywhere in the text, so a pattern needs its own ^ and $ to bind the
        // whole value.
        if (rule.contains("pattern") &&
            !QRegularExpression(rule["pattern"].toString()).match(v.toString()).hasMatch())
            return key + " does not match its pattern";
    }
    return {};
}

TEST(MqttPayload, DocumentedExamplesComeOutExactly) {
    const QByteArray reading = DocBlock("payload-example");
    ASSERT_FALSE(reading.isEmpty()) << "example missing from docs/hartpanel-mqtt.md";
    // The comparison is byte for byte, so it also pins the order of the keys and the way numbers
    // are written. A change to the payload needs the same change in the document's example,
    // including the client name and seq used here.
    EXPECT_EQ(Payload(Lm310Reading(), "lab1-hartpanel", 42), reading);
    const QByteArray failure = DocBlock("failure-example");
    ASSERT_FALSE(failure.isEmpty());
    EXPECT_EQ(Payload(Lm320Timeout(), "lab1-hartpanel", 43), failure);
}

TEST(MqttPayload, PayloadsObeyTheDocumentedSchema) {
    QJsonParseError error;
    const QJsonDocument schema = QJsonDocument::fromJson(DocBlock("payload-schema"), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_TRUE(schema.isObject());

    TReading concentration = Lm310Reading();
    concentration.Kind = QStringLiteral("ЛМ-320");
    concentration.UnitKind = 3;
    concentration.Value = 0.00005f;
    TReading withDeviceStatus = Lm310Reading();
    withDeviceStatus.Status = 0x8100;
    withDeviceStatus.StateText = QStringLiteral("Ei выходит за пределы;pH ниже 9,5");
    TReading refused = Lm310Reading();
    refused.Status = 0x0010;
    refused.StateText = QStringLiteral("Доступ ограничен");
    TReading west = Lm310Reading();
    // The offset is negative and not a whole hour, -05:30, so the schema's rule for time meets a
    // sign and minutes that the other readings do not have.
    west.Time = At(1, 2, 3, 0, -(5 * 3600 + 30 * 60));
    for (const TReading& r :
         {Lm310Reading(), Lm320Timeout(), concentration, withDeviceStatus, refused, west}) {
        const QByteArray text = Payload(r, "lab1-hartpanel", 7);
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        EXPECT_EQ(SchemaViolation(schema.object(), doc.object()), "") << text.toStdString();
        // The outbox journal keeps one record per line, so a raw newline inside a payload would
        // split it in two.
        EXPECT_FALSE(text.contains('\n'));
    }
}

TEST(MqttPayload, ReadingsAndFailures) {
    // A reading with device-status bits still carries its values; a refusal does not.
    TReading withDeviceStatus = Lm310Reading();
    withDeviceStatus.Status = 0x4000;
    // Bits such as 0x4000 describe the device's condition and leave the reading valid, while
    // 0x0010 below is a refusal by the device and makes ok false.
    QJsonObject o = QJsonDocument::fromJson(Payload(withDeviceStatus, "c", 1)).object();
    EXPECT_TRUE(o["ok"].toBool());
    EXPECT_EQ(o["value"].toDouble(), 7.25);
    EXPECT_EQ(o["status"].toInt(), 0x4000);

    TReading refused = Lm310Reading();
    refused.Status = 0x0010;
    o = QJsonDocument::fromJson(Payload(refused, "c", 1)).object();
    EXPECT_FALSE(o["ok"].toBool());
    // The refused reading still holds the numbers filled in by Lm310Reading, so the nulls must
    // come from its status and not from missing data.
    for (const char* key : {"value", "unit", "temperature", "current", "percent"})
        EXPECT_TRUE(o[key].isNull()) << key;
    EXPECT_EQ(o["status"].toInt(), 16);

    // The concentration keeps the analyser's unit, g/l, at any size.
    TReading concentration = Lm310Reading();
    concentration.UnitKind = 3;
    concentration.Value = 0.00005f;
    o = QJsonDocument::fromJson(Payload(concentration, "c", 1)).object();
    EXPECT_EQ(o["unit"].toString(), "г/л");
    // Widened to double, 0.00005f is about 4.99999987e-05. Equality with 5e-05 therefore shows
    // that the payload writes the shortest digits of the float, not those of the widened value.
    EXPECT_EQ(o["value"].toDouble(), 5e-05);

    // Percent of the span without clamping: 3.2 mA is -5 %, 20.8 mA 105 %.
    for (const auto& [current, percent] : {std::pair{3.2f, -5.0}, std::pair{20.8f, 105.0}}) {
        TReading r = Lm310Reading();
        r.Current = current;
        o = QJsonDocument::fromJson(Payload(r, "c", 1)).object();
        // A tolerance is needed because 3.2 and 20.8 have no exact single-precision form.
        EXPECT_NEAR(o["percent"].toDouble(), percent, 1e-4);
    }
}

TEST(MqttPayload, ValuesJsonCannotHoldBecomeNull) {
    TReading r = Lm310Reading();
    r.Value = std::numeric_limits<double>::quiet_NaN();
    r.Temperature = std::numeric_limits<double>::infinity();
    // Finite as a double, but it overflows to infinity when narrowed to a float, so the check for
    // finite values has to hold after the narrowing. The percentage is derived from the current
    // and becomes null with it.
    r.Current = 1e300; // beyond single precision
    const QByteArray text = Payload(r, "c", 1);
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    // A bare nan or inf is not JSON and would make the whole payload unreadable; parsing would
    // then give an empty object.
    ASSERT_FALSE(o.isEmpty()) << text.toStdString();
    EXPECT_TRUE(o["value"].isNull());
    EXPECT_TRUE(o["temperature"].isNull());
    EXPECT_TRUE(o["current"].isNull());
    EXPECT_TRUE(o["percent"].isNull());
}

TEST(MqttPayload, TextsAreEscaped) {
    TReading r = Lm310Reading();
    const QString state = QStringLiteral("a \"quoted\" \\ back;slash\ttab\nline\x01 Ошибка");
    r.StateText = state;
    const QString client = QStringLiteral("lab \"1\"");
    const QByteArray text = Payload(r, client, 1);
    EXPECT_FALSE(text.contains('\n'));
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(text, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    EXPECT_EQ(o["state"].toString(), state);
    EXPECT_EQ(o["client"].toString(), client);
    EXPECT_TRUE(text.contains("\\u0001"));
}

TEST(MqttPayload, TimeCarriesItsOffset) {
    struct TCase {
        QDateTime Time;
        QString Text;
    };
    // A zero offset is written as +00:00, never as Z, also for a time given in Qt::UTC. The
    // minutes of an offset are kept, as in -03:30.
    const TCase cases[] = {
        {At(14, 3, 27, 125, 3 * 3600), "2026-01-05T14:03:27.125+03:00"},
        {At(0, 0, 0, 0, 0), "2026-01-05T00:00:00.000+00:00"},
        {At(23, 59, 59, 999, -(3 * 3600 + 30 * 60)), "2026-01-05T23:59:59.999-03:30"},
        {QDateTime(QDate(2026, 1, 5), QTime(11, 3, 27, 125), Qt::UTC),
         "2026-01-05T11:03:27.125+00:00"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(mqtt::IsoTime(c.Time), c.Text);
    // Local time: the same instant as the record, with this machine's offset.
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime back = QDateTime::fromString(mqtt::IsoTime(local), Qt::ISODateWithMs);
    // Compares instants, since the time read back need not describe its zone the same way as the
    // original. Milliseconds are part of the text, so nothing is rounded away.
    EXPECT_EQ(back.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
}

TEST(MqttPayload, SerialIsTheOneOfTheLongAddress) {
    // The text is trimmed, read as hexadecimal and written as six upper-case digits, the three
    // bytes of the device number in a HART long address. Shorter input is padded with zeros, and
    // of 1234567 the last six digits remain. Text that is not hexadecimal gives an empty serial.
    const std::pair<const char*, const char*> cases[] = {
        {"0A1B2C", "0A1B2C"},  {"a1b2c", "0A1B2C"}, {" ff ", "0000FF"},
        {"1234567", "234567"}, {"xyz", ""},         {"", ""},
    };
    for (const auto& [text, serial] : cases)
        EXPECT_EQ(mqtt::TopicSerial(QString::fromLatin1(text)), QString::fromLatin1(serial))
            << text;
}

TEST(MqttPayload, ReadingOfARecordAndItsEntry) {
    TMeasStream stream(4);
    TMeasItem* record = stream.AddRecord();
    record->Value = 4.5f;
    record->UnitKind = 2;
    record->Temperature = 21.5f;
    record->Current = 8.0f;
    record->Status = 0;
    record->StateText = QStringLiteral("Нет ошибок");
    TAddressItem entry;
    entry.DeviceNumber = 4;
    entry.KindName = QStringLiteral("ЛМ-320");
    entry.SerialNumber = QStringLiteral("a1b2d");
    const std::optional<TReading> r = mqtt::ReadingOf(*record, entry);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Serial, "0A1B2D");
    EXPECT_EQ(r->Kind, "ЛМ-320");
    EXPECT_EQ(r->DeviceNumber, 4);
    // The test sets no time itself; the reading must take over what the record holds.
    EXPECT_EQ(r->Time, record->Time);
    const QJsonObject o = QJsonDocument::fromJson(Payload(*r, "c", 9)).object();
    EXPECT_EQ(o["unit"].toString(), "pNa");
    EXPECT_EQ(o["value"].toDouble(), 4.5);
    // (8 - 4) / 16 * 100 is 25, and each step is exact in binary, so no tolerance is needed.
    EXPECT_EQ(o["percent"].toDouble(), 25.0);

    entry.SerialNumber = QStringLiteral("not hex");
    // Without a usable serial there is no topic to publish under, so no reading is made at all.
    EXPECT_FALSE(mqtt::ReadingOf(*record, entry));
}

} // namespace
