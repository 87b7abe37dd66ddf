// Publishing against a real broker (Debian's mosquitto on a free loopback port): the readings
// of two simulated analysers arrive with the documented payloads, the newest is retained, the
// status topic says online and offline; a broker outage and a restart of the program lose and
// reorder nothing; bad settings and refused connections give their message once and no crash.
#include "PublishFixture.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <map>
#include <set>

namespace {

using mqtt::TStatus;
using mqtttest::TBroker;
using mqtttest::TMessage;
using mqtttest::TSubscriber;

// This has to be a macro, because GTEST_SKIP returns from the function it is written in. Inside a
// helper function it would leave only the helper, and the test would run on without a broker. The
// do-while makes it one statement that takes a semicolon.
#define SKIP_WITHOUT_BROKER()                                                                      \
    do {                                                                                           \
        if (const QString why = mqtttest::MissingBroker(); !why.isEmpty())                         \
            GTEST_SKIP() << why.toStdString();                                                     \
    } while (0)

// A payload that is not a JSON object, such as the plain text of the status topic, gives an empty
// object here, and its seq then reads as 0.
QJsonObject Json(const TMessage& m) {
    return QJsonDocument::fromJson(m.Payload).object();
}

// What a consumer keeps by the documented rule: a message whose seq is not above the last
// kept one of its client is a repeated delivery.
std::vector<QJsonObject> Deduplicated(const std::vector<TMessage>& messages) {
    std::vector<QJsonObject> kept;
    // Numbering starts at 1, so 0 lets the first record through. One counter serves all messages,
    // so pass only those of a single client. Arrivals 1, 2, 3, 2, 3, 4 give 1, 2, 3, 4. A record
    // that arrives late, after a higher seq, is dropped as well, and a caller notices it by the
    // smaller count.
    qint64 last = 0;
    for (const TMessage& m : messages) {
        const QJsonObject o = Json(m);
        if (o["seq"].toInteger() > last) {
            last = o["seq"].toInteger();
            kept.push_back(o);
        }
    }
    return kept;
}

// Counts distinct seq values, not messages: with QoS 1 the same record may arrive twice, and a
// wait on the plain message count could then end too early. The topic test matters for a
// subscriber to "lm3/#", which also receives the status texts and the retained copies under /last.
size_t Measurements(const std::vector<TMessage>& messages) {
    std::set<qint64> seqs;
    for (const TMessage& m : messages)
        if (m.Topic.endsWith("/measurement"))
            seqs.insert(Json(m)["seq"].toInteger());
    return seqs.size();
}

// Every record the model took arrived once, in the order taken (after dropping repeats).
void ExpectInOrder(const std::vector<TMessage>& messages, const std::vector<TTaken>& taken) {
    const std::vector<QJsonObject> kept = Deduplicated(messages);
    // The sizes must match before the loop, which indexes both lists with the same i. A failed
    // ASSERT returns from this helper only; the calling test goes on and is still marked as
    // failed.
    ASSERT_EQ(kept.size(), taken.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        // Expects numbering from 1 without gaps, so the messages have to come from a publisher
        // whose journal started empty, and from its first reading on.
        EXPECT_EQ(kept[i]["seq"].toInteger(), static_cast<qint64>(i + 1));
        EXPECT_EQ(kept[i]["serial"].toString(), taken[i].Serial) << i;
        EXPECT_EQ(kept[i]["time"].toString(), taken[i].Time) << i;
        EXPECT_EQ(kept[i]["status"].toInt(), taken[i].Status) << i;
    }
}

TEST(MqttBroker, ReadingsOfTwoAnalysersArriveAsDocumented) {
    SKIP_WITHOUT_BROKER();
    TBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    TSubscriber all(broker.Port(), "lm3/#");
    // Without this wait the publisher could send before the broker knows the subscription, and
    // measurements, which are not kept for later subscribers, would be missed.
    ASSERT_TRUE(all.WaitSubscribed());

    PublishRig rig;
    // The values set here, 7.25, 25, 4.5 and 21.5, have exact binary forms, so the checks below
    // can compare them with EXPECT_EQ after their way through the device protocol and JSON.
    ASSERT_EQ(rig.sim.Control("set 0A1B2C pv 7.25"), "ok");
    ASSERT_EQ(rig.sim.Control("set 0A1B2C temp 25"), "ok");
    ASSERT_EQ(rig.sim.Control("set 0A1B2D pv 4.5"), "ok");
    ASSERT_EQ(rig.sim.Control("set 0A1B2D temp 21.5"), "ok");
    rig.WriteIni(PublishRig::PlainIni(broker.Port()));
    rig.StartPublisher();
    ASSERT_TRUE(rig.WaitState(TStatus::Online)) << rig.Status().Reason.toStdString();
    EXPECT_EQ(mqtt::StatusText(rig.Status()), "MQTT: подключено");

    // The order of the polls fixes the numbering, which both analysers share: device 0 gets seq 1
    // and 3, device 1 gets 2 and 4.
    ASSERT_TRUE(rig.Poll(0));
    ASSERT_TRUE(rig.Poll(1));
    ASSERT_TRUE(rig.Poll(0));
    ASSERT_EQ(rig.sim.Control("fault 0A1B2D silent"), "ok");
    ASSERT_FALSE(rig.Poll(1, 2)); // a failure record
    // The failed poll must leave a record too, so four are expected although only three polls
    // succeeded.
    ASSERT_EQ(rig.taken.size(), 4u);
    ASSERT_TRUE(all.WaitFor([](const auto& m) { return Measurements(m) >= 4; }));

    const std::vector<TMessage> lm310 = all.Messages("lm3/0A1B2C/measurement");
    const std::vector<TMessage> lm320 = all.Messages("lm3/0A1B2D/measurement");
    // These two checks count messages, not distinct seqs: over an undisturbed connection no
    // repeats are expected.
    ASSERT_EQ(lm310.size(), 2u);
    ASSERT_EQ(lm320.size(), 2u);
    QJsonObject o = Json(lm310[0]);
    const TMeasItem& first = *rig.project->FindStream(0)->RecordByIndex(0);
    EXPECT_EQ(o["client"].toString(), "lab1-hartpanel");
    EXPECT_EQ(o["seq"].toInteger(), 1);
    EXPECT_EQ(o["device"].toInt(), 0);
    EXPECT_EQ(o["serial"].toString(), "0A1B2C");
    EXPECT_EQ(o["kind"].toString(), "ЛМ-310");
    EXPECT_EQ(o["time"].toString(), mqtt::IsoTime(first.Time));
    EXPECT_TRUE(o["ok"].toBool());
    EXPECT_EQ(o["value"].toDouble(), 7.25);
    EXPECT_EQ(o["unit"].toString(), "pH");
    EXPECT_EQ(o["temperature"].toDouble(), 25.0);
    // Compared in single precision because the payload carries the short decimal form of a float.
    // Read back as a double, that text can differ from the widened value in the record beyond the
    // seventh digit or so.
    EXPECT_EQ(static_cast<float>(o["current"].toDouble()), static_cast<float>(first.Current));
    // The 4 to 20 mA span maps to 0 to 100 %, so 12 mA would be 50. The current is taken from the
    // record, as the test does not set it, and the tolerance absorbs the rounding in the text.
    EXPECT_NEAR(o["percent"].toDouble(), (first.Current - 4) / 16 * 100, 1e-3);
    EXPECT_EQ(o["status"].toInt(), 0);
    EXPECT_EQ(o["state"].toString(), "Нет ошибок");
    EXPECT_EQ(Json(lm310[1])["seq"].toInteger(), 3);

    o = Json(lm320[0]);
    EXPECT_EQ(o["seq"].toInteger(), 2);
    EXPECT_EQ(o["device"].toInt(), 1);
    EXPECT_EQ(o["kind"].toString(), "ЛМ-320");
    EXPECT_EQ(o["unit"].toString(), "pNa");
    EXPECT_EQ(o["value"].toDouble(), 4.5);
    EXPECT_EQ(o["temperature"].toDouble(), 21.5);

    o = Json(lm320[1]);
    EXPECT_EQ(o["seq"].toInteger(), 4);
    EXPECT_FALSE(o["ok"].toBool());
    EXPECT_TRUE(o["value"].isNull());
    EXPECT_TRUE(o["unit"].isNull());
    EXPECT_EQ(o["status"].toInt(), 0xFFFF);
    EXPECT_EQ(o["state"].toString(), "Превышен интервал ожидания ответа");

    const std::vector<TMessage> status = all.Messages("lm3/lab1-hartpanel/status");
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().Payload, "online");

    // A subscriber that comes later gets the newest record of each analyser, retained.
    TSubscriber late(broker.Port(), "lm3/+/last");
    ASSERT_TRUE(late.WaitFor([](const auto& m) { return m.size() >= 2; }));
    // Keyed by topic, so the check does not depend on which retained message the broker delivers
    // first.
    std::map<QByteArray, qint64> lastSeq;
    for (const TMessage& m : late.Messages()) {
        EXPECT_TRUE(m.Retained);
        lastSeq[m.Topic] = Json(m)["seq"].toInteger();
    }
    EXPECT_EQ(lastSeq,
              (std::map<QByteArray, qint64>{{"lm3/0A1B2C/last", 3}, {"lm3/0A1B2D/last", 4}}));

    // A clean end says offline itself (the will is for a connection that breaks off).
    rig.StopPublisher();
    // The offline text must be the very last message of this subscriber, after every measurement.
    // The check for an empty list comes first because back() needs at least one element.
    ASSERT_TRUE(all.WaitFor([](const auto& m) {
        return !m.empty() && m.back().Topic == "lm3/lab1-hartpanel/status" &&
               m.back().Payload == "offline";
    }));
    // A fresh subscriber proves that "offline" replaced the retained "online"; the one above would
    // see the message even if it were not retained.
    TSubscriber statusLater(broker.Port(), "lm3/lab1-hartpanel/status");
    ASSERT_TRUE(statusLater.WaitFor([](const auto& m) { return !m.empty(); }));
    EXPECT_EQ(statusLater.Messages().front().Payload, "offline");
    EXPECT_TRUE(statusLater.Messages().front().Retained);
    // Everything was acknowledged: the journal is empty.
    EXPECT_EQ(QFileInfo(rig.Path("mqtt-outbox.jsonl")).size(), 0);
}

TEST(MqttBroker, OutageLosesNothingAndKeepsTheOrder) {
    SKIP_WITHOUT_BROKER();
    mqtttest::TBrokerOptions options;
    options.Persistence = true; // the subscriber's session outlives the broker's restart
    TBroker broker(options);
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    // The client id gives this subscriber a lasting session. After the restart the publisher may
    // reconnect first, and the broker then queues the readings for the session until the
    // subscriber is back.
    TSubscriber sub(broker.Port(), "lm3/+/measurement", "historian");
    ASSERT_TRUE(sub.WaitSubscribed());

    PublishRig rig;
    rig.WriteIni(PublishRig::PlainIni(broker.Port()));
    rig.StartPublisher();
    ASSERT_TRUE(rig.WaitState(TStatus::Online)) << rig.Status().Reason.toStdString();
    for (int device : {0, 1, 0})
        ASSERT_TRUE(rig.Poll(device));
    // The first three are delivered before the broker stops, which leaves the four readings of the
    // outage to make up the queue checked below.
    ASSERT_TRUE(sub.WaitFor([](const auto& m) { return Measurements(m) >= 3; }));

    broker.Stop();
    ASSERT_TRUE(rig.WaitState(TStatus::Offline));
    for (int device : {1, 0, 1, 0})
        ASSERT_TRUE(rig.Poll(device));
    ASSERT_TRUE(mqtttest::WaitUntil([&] { return rig.Status().Queued == 4; }));
    EXPECT_EQ(mqtt::StatusText(rig.Status()), "MQTT: нет связи, в очереди 4");
    EXPECT_FALSE(rig.Status().Reason.isEmpty());

    // The restart uses the same port, so the settings already written still lead the publisher to
    // the broker.
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    // These two are taken while the waiting four may still be on their way, and must line up
    // behind them: 3 + 4 + 2 = 9 in all.
    for (int device : {1, 0})
        ASSERT_TRUE(rig.Poll(device));
    ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return Measurements(m) >= 9; }))
        << Measurements(sub.Messages());
    ExpectInOrder(sub.Messages(), rig.taken);
    ASSERT_TRUE(rig.WaitState(TStatus::Online));
    // The subscriber can hold a record before the publisher has handled its acknowledgement, so
    // the empty queue is waited for and not checked at once.
    ASSERT_TRUE(mqtttest::WaitUntil([&] { return rig.Status().Queued == 0; }));
}

TEST(MqttBroker, RestartedProgramSendsItsJournalFirst) {
    SKIP_WITHOUT_BROKER();
    TBroker broker; // not running while the first program takes its readings
    PublishRig rig;
    // The port has to be known before the broker runs, since both runs of the program use the
    // settings written here.
    rig.WriteIni(PublishRig::PlainIni(broker.Port()));
    rig.StartPublisher();
    for (int device : {0, 1, 0})
        ASSERT_TRUE(rig.Poll(device));
    ASSERT_TRUE(mqtttest::WaitUntil([&] { return rig.Status().Queued == 3; }));
    rig.StopPublisher(); // the program ends with three records waiting
    QFile journal(rig.Path("mqtt-outbox.jsonl"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    // Each record is one line ending in a newline, so three newlines mean three complete records.
    EXPECT_EQ(journal.readAll().count('\n'), 3);
    journal.close();

    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    TSubscriber sub(broker.Port(), "lm3/+/measurement");
    // This subscriber has no client id and hence no lasting session; it must be subscribed before
    // the publisher starts, or the journaled records could pass it by.
    ASSERT_TRUE(sub.WaitSubscribed());
    rig.StartPublisher();     // the program starts again
    ASSERT_TRUE(rig.Poll(1)); // a new reading, likely before the connection is up
    ASSERT_TRUE(sub.WaitFor([](const auto& m) { return Measurements(m) >= 4; }));
    // The list of taken readings spans both runs, so this also shows that the new reading
    // continues the numbering with seq 4 after the journaled 1 to 3.
    ExpectInOrder(sub.Messages(), rig.taken);
    ASSERT_TRUE(mqtttest::WaitUntil([&] { return rig.Status().Queued == 0; }));
}

TEST(MqttBroker, UnreachableBrokerIsReportedOnceWhileRecordsWait) {
    SKIP_WITHOUT_BROKER();
    PublishRig rig;
    rig.WriteIni(PublishRig::PlainIni(mqtttest::FreeTcpPort())); // nobody listens there
    rig.StartPublisher();
    ASSERT_TRUE(rig.Poll(0));
    ASSERT_TRUE(rig.Poll(1));
    // Waiting for three failures gives the checks for a single warning their meaning: a warning
    // per attempt would have been counted three times by now.
    ASSERT_TRUE(mqtttest::WaitUntil([&] { return rig.Status().FailedAttempts >= 3; }));
    EXPECT_EQ(rig.Status().State, TStatus::Offline);
    EXPECT_EQ(rig.Status().Queued, 2);
    EXPECT_EQ(mqtt::StatusText(rig.Status()), "MQTT: нет связи, в очереди 2");
    EXPECT_EQ(rig.Warnings("недоступен"), 1);
    EXPECT_EQ(rig.Warnings("соединение отвергнуто"), 1);
    EXPECT_TRUE(rig.Status().Reason.contains("недоступен"));
    EXPECT_TRUE(mqtt::StatusToolTip(rig.Status()).contains(rig.Status().Reason));
}

TEST(MqttBroker, TlsNeedsTheBrokersAuthority) {
    SKIP_WITHOUT_BROKER();
    QTemporaryDir plant, other;
    QString error;
    ASSERT_TRUE(mqtttest::MakeCertificates(plant.path(), "lm3 test CA", error))
        << error.toStdString();
    // Only the ca.crt of this second authority is used. It is well-formed but did not sign the
    // broker's certificate.
    ASSERT_TRUE(mqtttest::MakeCertificates(other.path(), "another CA", error))
        << error.toStdString();
    mqtttest::TBrokerOptions options;
    options.CertFile = plant.filePath("server.crt");
    options.KeyFile = plant.filePath("server.key");
    TBroker broker(options);
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();

    struct TCase {
        QString Authority;
        bool Trusted;
    };
    for (const TCase& c :
         {TCase{plant.filePath("ca.crt"), true}, TCase{other.filePath("ca.crt"), false}}) {
        // Each case gets its own rig, so the warning counts and the queue start afresh.
        PublishRig rig;
        // The certificate covers the name localhost, so in the second case the authority alone
        // makes the connection fail.
        rig.WriteIni("[broker]\nhost = localhost\nport = " + QByteArray::number(broker.Port()) +
                     "\n[tls]\nca_file = " + c.Authority.toUtf8() + "\n");
        rig.StartPublisher();
        ASSERT_TRUE(rig.Poll(0));
        if (c.Trusted) {
            ASSERT_TRUE(rig.WaitState(TStatus::Online)) << rig.Status().Reason.toStdString();
            // The broker acknowledged the reading.
            ASSERT_TRUE(mqtttest::WaitUntil([&] { return rig.Status().Queued == 0; }));
        } else {
            ASSERT_TRUE(mqtttest::WaitUntil([&] { return rig.Status().FailedAttempts >= 2; }));
            EXPECT_EQ(rig.Status().State, TStatus::Offline);
            // The failed handshake must not cost the reading: it stays queued.
            EXPECT_EQ(rig.Status().Queued, 1);
            EXPECT_EQ(rig.Warnings("сертификат брокера не подтверждён"), 1)
                << rig.Status().Reason.toStdString();
        }
    }
}

TEST(MqttBroker, PasswordsOfTheBrokerAndOfTheFile) {
    SKIP_WITHOUT_BROKER();
    QTemporaryDir keys;
    const QString passwd = keys.filePath("passwd");
    QProcess make;
    // With -c the tool creates the file and with -b it takes the password from the command line,
    // so it does not stop to prompt. The file must exist before the broker starts.
    make.start("mosquitto_passwd", {"-c", "-b", passwd, "lm3", "right"});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    mqtttest::TBrokerOptions options;
    options.PasswordFile = passwd;
    TBroker broker(options);
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();

    const QByteArray ini =
        PublishRig::PlainIni(broker.Port()) + "user = lm3\npassword_file = mqtt.pass\n";
    // The mode is set explicitly because that of a newly created file depends on the umask. The
    // password is followed by a newline, which must not count as part of it: the last case logs in
    // with a file written this way.
    auto writePassword = [](PublishRig& rig, const QByteArray& password, mode_t mode) {
        QFile file(rig.Path("mqtt.pass"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(password + "\n");
        file.close();
        ::chmod(QFile::encodeName(rig.Path("mqtt.pass")).constData(), mode);
    };
    {
        // Others may read the password: refused, reported once, nothing published or
        // journaled, the program goes on.
        PublishRig rig;
        rig.WriteIni(ini);
        writePassword(rig, "right", 0644);
        rig.StartPublisher();
        // Checked without waiting: the settings are judged during the start itself. The warning,
        // by contrast, is waited for below with the event loop running.
        EXPECT_EQ(rig.Status().State, TStatus::Invalid);
        EXPECT_EQ(mqtt::StatusText(rig.Status()), "MQTT: ошибка настроек");
        EXPECT_TRUE(rig.Status().Reason.contains("chmod 600")) << rig.Status().Reason.toStdString();
        ASSERT_TRUE(
            mqtttest::WaitUntil([&] { return rig.Warnings("Публикация в MQTT выключена") > 0; }));
        ASSERT_TRUE(rig.Poll(0));
        EXPECT_EQ(rig.project->FindStream(0)->RecordCount(), 1);
        EXPECT_FALSE(QFile::exists(rig.Path("mqtt-outbox.jsonl")));
        // Counted again after a poll, to show that taking a reading does not repeat the warning.
        EXPECT_EQ(rig.Warnings("Публикация в MQTT выключена"), 1);
    }
    {
        PublishRig rig;
        rig.WriteIni(ini);
        // Mode 0600 passes the permission check, so here it is the broker that refuses. That
        // counts as Offline with further attempts, not as Invalid settings.
        writePassword(rig, "wrong", 0600);
        rig.StartPublisher();
        ASSERT_TRUE(mqtttest::WaitUntil([&] { return rig.Status().FailedAttempts >= 2; }));
        EXPECT_EQ(rig.Status().State, TStatus::Offline);
        EXPECT_EQ(rig.Warnings("отказал в подключении"), 1) << rig.Status().Reason.toStdString();
    }
    {
        PublishRig rig;
        rig.WriteIni(ini);
        writePassword(rig, "right", 0600);
        rig.StartPublisher();
        ASSERT_TRUE(rig.WaitState(TStatus::Online)) << rig.Status().Reason.toStdString();
        ASSERT_TRUE(rig.Poll(0));
        ASSERT_TRUE(mqtttest::WaitUntil([&] { return rig.Status().Queued == 0; }));
    }
}

} // namespace
