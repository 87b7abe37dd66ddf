// What an alarm event and a device's active alarms become on the broker: valid JSON with the
// fields consumers match, texts escaped, and an alarm line the outbox reads back after a
// restart.
#include "MqttPayload.h"
#include "Outbox.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace alarms;

namespace {

// Makes an event whose text has quotes and Cyrillic letters, so that escaping and UTF-8 are both
// exercised. Its own serial, "a1b2c", differs from the "0A1B2C" the tests pass to AlarmFields,
// which shows that the payload takes the argument. A user is set only for an acknowledgement.
TAlarmEvent Event(TAlarmKind kind, TTransition transition) {
    TAlarmEvent e;
    // A fixed offset of 3 * 3600 = 10800 seconds, written as +03:00, keeps the expected text
    // independent of the machine's time zone.
    e.Time = QDateTime(QDate(2026, 12, 18), QTime(7, 15, 2), Qt::OffsetFromUTC, 3 * 3600);
    e.Device = 3;
    e.Serial = "a1b2c";
    e.Kind = kind;
    e.Transition = transition;
    e.Value = 9.5;
    e.Text = "pH 9,50 \"выше\" H 9,00";
    e.User = transition == TTransition::Acknowledged ? "ivanov" : "";
    return e;
}

} // namespace

TEST(AlarmPayload, EventFieldsForEveryKindAndTransition) {
    struct TCase {
        TAlarmKind Kind;
        TTransition Transition;
        const char* Alarm;
        const char* Severity;
        const char* TransitionCode;
    };
    // Each row pairs a kind and a transition with the codes consumers match. Critical is expected
    // for LL, HH and noanswer, warning for the rest.
    const std::vector<TCase> table = {
        {TAlarmKind::LowLow, TTransition::Raised, "LL", "critical", "raised"},
        {TAlarmKind::Low, TTransition::Cleared, "L", "warning", "cleared"},
        {TAlarmKind::High, TTransition::Acknowledged, "H", "warning", "acknowledged"},
        {TAlarmKind::HighHigh, TTransition::Raised, "HH", "critical", "raised"},
        {TAlarmKind::TemperatureLow, TTransition::Raised, "TL", "warning", "raised"},
        {TAlarmKind::TemperatureHigh, TTransition::Raised, "TH", "warning", "raised"},
        {TAlarmKind::DeviceStatus, TTransition::Raised, "status", "warning", "raised"},
        {TAlarmKind::NoAnswer, TTransition::Raised, "noanswer", "critical", "raised"},
    };
    for (const TCase& c : table) {
        const TAlarmEvent e = Event(c.Kind, c.Transition);
        // The payload is made in two steps, as in publishing: the fields come from the event
        // alone, and the client name and seq are added afterwards.
        const QByteArray payload = mqtt::AlarmPayload(mqtt::AlarmFields(e, "0A1B2C"), "lab1", 42);
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(payload, &error).object();
        // Stops here on broken JSON, since the object would be empty and each check below would
        // fail without saying why.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << payload.data();
        EXPECT_EQ(o["client"].toString(), "lab1");
        EXPECT_EQ(o["seq"].toInteger(), 42);
        EXPECT_EQ(o["device"].toInt(), 3);
        EXPECT_EQ(o["serial"].toString(), "0A1B2C");
        EXPECT_EQ(o["time"].toString(), "2026-12-18T07:15:02.000+03:00");
        EXPECT_EQ(o["alarm"].toString(), c.Alarm);
        EXPECT_EQ(o["name"].toString(), KindName(c.Kind));
        EXPECT_EQ(o["severity"].toString(), c.Severity);
        EXPECT_EQ(o["transition"].toString(), c.TransitionCode);
        EXPECT_DOUBLE_EQ(o["value"].toDouble(), 9.5);
        EXPECT_EQ(o["text"].toString(), e.Text);
        EXPECT_EQ(o["user"].toString(), e.User);
        // The journal keeps one payload a line, so a raw line end inside a payload would split the
        // record.
        EXPECT_FALSE(payload.contains('\n'));
    }
}

TEST(AlarmPayload, ActiveListEmptyAndFull) {
    EXPECT_EQ(mqtt::ActiveAlarmsPayload({}), "[]");
    TActiveAlarm h;
    h.Kind = TAlarmKind::High;
    h.Since = QDateTime(QDate(2026, 12, 18), QTime(7, 15, 2), Qt::OffsetFromUTC, 0);
    h.Text = "pH 9,50 выше H 9,00";
    // The copy keeps the time and text of the first alarm; only the kind and the acknowledgement
    // differ.
    TActiveAlarm na = h;
    na.Kind = TAlarmKind::NoAnswer;
    na.Acknowledged = true;
    na.AcknowledgedBy = "ivanov";
    const QJsonArray list = QJsonDocument::fromJson(mqtt::ActiveAlarmsPayload({h, na})).array();
    // Must hold before the elements are read by index.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject()["alarm"].toString(), "H");
    // A zero offset is expected as +00:00, not as Z.
    EXPECT_EQ(list[0].toObject()["since"].toString(), "2026-12-18T07:15:02.000+00:00");
    EXPECT_FALSE(list[0].toObject()["acknowledged"].toBool());
    EXPECT_EQ(list[1].toObject()["alarm"].toString(), "noanswer");
    EXPECT_TRUE(list[1].toObject()["acknowledged"].toBool());
    EXPECT_EQ(list[1].toObject()["user"].toString(), "ivanov");
}

TEST(AlarmPayload, TheOutboxReadsAlarmLinesBackAfterARestart) {
    QTemporaryDir dir;
    const QByteArray fields =
        mqtt::AlarmFields(Event(TAlarmKind::High, TTransition::Raised), "0A1B2C");
    {
        // The inner block ends the first outbox before the second opens the same folder, because
        // the journal's lock is held while it is in use.
        mqtt::TOutbox outbox;
        // The limit of 100 is well above the two records, so none is dropped.
        ASSERT_TRUE(outbox.Open(dir.path(), 100)) << outbox.Error().toStdString();
        std::vector<mqtt::TOutMessage> messages;
        for (uint64_t seq : {1, 2})
            messages.push_back({seq, "0A1B2C", mqtt::AlarmPayload(fields, "lab1", seq)});
        ASSERT_TRUE(outbox.Append(messages));
        outbox.Close();
    }
    mqtt::TOutbox again;
    ASSERT_TRUE(again.Open(dir.path(), 100));
    EXPECT_EQ(again.SkippedLines(), 0);
    EXPECT_EQ(again.Pending(), 2);
    // Seqs 1 and 2 are in the journal, so numbering goes on from 3.
    EXPECT_EQ(again.NextSeq(), 3u);
    mqtt::TOutMessage m;
    ASSERT_TRUE(again.TakeNext(m));
    EXPECT_EQ(m.Seq, 1u);
    EXPECT_EQ(m.Serial, "0A1B2C");
    // Compares the whole payload byte for byte, not just its parsed fields.
    EXPECT_EQ(m.Payload, mqtt::AlarmPayload(fields, "lab1", 1));
}
