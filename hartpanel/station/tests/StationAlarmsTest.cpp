// The alarms of a station with no window, against the analyser simulator over a
// pseudo-terminal and Debian's mosquitto on loopback: a value stepped past H raises once, the
// day's alarm file and the broker hold the event, an acknowledgement records its user, back
// inside the deadband clears; a file that refuses its lines keeps the events until it takes
// them; a kill between the reading and its event loses neither.
#include "AlarmFile.h"
#include "AppObjects.h"
#include "BrokerFixture.h"
#include "FileTestSupport.h"
#include "LM_310.h"
#include "LineAlarms.h"
#include "Publisher.h"
#include "SimFixture.h"
#include "Station.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <memory>

using alarms::TAlarmEvent;
using alarms::TAlarmKind;
using alarms::TTransition;

namespace {

// Device 0 = "ЛМ-310", serial "0A1B2C", empty comment (Windows-1251, little-endian lengths).
const QByteArray kBook = QByteArray::fromHex("01000000"
                                             "00000000"
                                             "06000000CBCC2D333130"
                                             "06000000304131423243"
                                             "00000000");

// With H=9 and a deadband of 0.2 a raised H stays active until the value falls under 8.8. The
// tests also lean on delay=1, by which the first reading past H raises, and on noanswer=3, by
// which three failed polls do. Changing a number here means changing the values the tests poll at.
const QByteArray kAlarmsIni = "[device 0]\nenabled=1\nunit=0\nH=9\nHH=11\ndeadband=0.2\n"
                              "delay=1\nstatus=0\nnoanswer=3\n";

// QCoreApplication keeps references to argc and argv for its whole life, so all three are static.
// The default locale is set before the application exists, and the alarm texts the tests expect,
// such as "9,50", depend on its decimal comma.
QCoreApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "hartstation_alarms_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        return new QCoreApplication(argc, argv);
    }();
    return *app;
}

// True only when the whole array was accepted. The QFile closes on return, which flushes it, so
// the station can read the file straight afterwards.
bool WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Gives each test its own folders and a running simulator, but no station: a test calls Open
// itself, so it can add files such as mqtt.ini first. Open and Close may be repeated within one
// test to play a restart over the same folder.
class StationAlarms : public testing::Test {
protected:
    // The serial given to the simulator has to match the one in kBook, and the link name COM1 has
    // to fit the pattern that PortName builds in Open, or the polls would find no device.
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(folder.isValid() && unsaved.isValid());
        ASSERT_TRUE(WriteFile(folder.filePath("devaddr.adr"), kBook));
        ASSERT_TRUE(WriteFile(folder.filePath("alarms.ini"), kAlarmsIni));
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
        ASSERT_EQ(sim->Control("set 0A1B2C pv 7.25"), "ok");
        ASSERT_EQ(sim->Control("set 0A1B2C temp 25"), "ok");
    }
    void TearDown() override { Close(); }

    // The order matters: the shared objects come before the station that refers to them, and
    // publishing starts before Restore. The listener is added after Restore, so `heard` holds only
    // what happens from then on, not events that Restore itself brings about.
    void Open() {
        TDataManagerOptions link;
        link.AnswerTimeLimit = 700;
        link.SendPause = 5;
        const QString dir = folder.path();
        link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        app = std::make_unique<TAppObjects>();
        app->CreateLinkLayer(link);
        AttachAnalyserModel(*app);
        station = std::make_unique<station::TStation>(*app, folder.path(), unsaved.path());
        ASSERT_EQ(station->LoadAddressBook(), QString());
        station->StartPublishing();
        restored = station->Restore();
        station->Alarms().AddListener([this](const TAlarmEvent& e) { heard.push_back(e); });
        station->Start();
    }
    // Without Finish: what a kill leaves behind.
    void Close() {
        // The station holds a reference to the shared objects and must go first. The null check
        // lets TearDown run after a test that has already closed, or after a SetUp that failed
        // before any Open.
        station.reset();
        if (app)
            app->Shutdown();
        app.reset();
    }
    // Sets the simulated pH and polls device 0 once; whether a reading came.
    bool PollAt(const char* pv) {
        // Poll runs the exchange to its end before it returns, so the record count can be compared
        // at once. Exactly one new record must have appeared, and the last record is looked at
        // only then, since the stream may still be empty.
        EXPECT_EQ(sim->Control(std::string("set 0A1B2C pv ") + pv), "ok");
        TMeasStream& stream = station->Project()->FindOrCreateStream(0);
        const int before = stream.RecordCount();
        app->TaskList->AddTask(0, 0)->Poll();
        return stream.RecordCount() == before + 1 && !stream.LastRecord()->IsFailure();
    }
    // Reads the file from disk on every call, so a comparison with `heard` checks what was really
    // written. It also fails the test when a line cannot be parsed.
    std::vector<TAlarmEvent> InFile() const {
        const alarms::TEventFile file =
            alarms::ReadEventFile(alarms::AlarmFilePath(folder.path(), 0, QDate::currentDate()));
        EXPECT_EQ(file.Unreadable, 0);
        return file.Events;
    }
    // The write call and the pending count are reached through the concrete type. A keeper of
    // another type would make the cast throw std::bad_cast.
    alarms::TLineAlarms& Keeper() { return dynamic_cast<alarms::TLineAlarms&>(station->Alarms()); }

    // Members are destroyed in reverse order, so the folders outlast the simulator, whose link
    // lies in one of them.
    QTemporaryDir folder;
    QTemporaryDir unsaved;
    std::unique_ptr<lmsim::SimProcess> sim;
    std::unique_ptr<TAppObjects> app;
    std::unique_ptr<station::TStation> station;
    station::TStation::TRestoreReport restored;
    std::vector<TAlarmEvent> heard;
};

// A payload that is not a JSON object gives an empty one, so the field checks then fail on empty
// values.
QJsonObject Json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

} // namespace

TEST_F(StationAlarms, PastHighRaisesOnceFileAndBrokerHoldItAcknowledgeAndClear) {
    if (const QString missing = mqtttest::MissingBroker(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    mqtttest::TBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    // Must be written after the broker has started, because its port goes into the file, and
    // before Open, because StartPublishing looks for the file.
    ASSERT_TRUE(WriteFile(folder.filePath("mqtt.ini"), "[broker]\nhost = 127.0.0.1\nport = " +
                                                           QByteArray::number(broker.Port()) +
                                                           "\nclient_id = lab1-hartpanel\n"));
    // Subscribed before the station starts, so nothing published from the first moment is missed.
    mqtttest::TSubscriber sub(broker.Port(), "lm3/0A1B2C/#");
    ASSERT_TRUE(sub.WaitSubscribed());
    Open();
    EXPECT_TRUE(restored.Warnings.isEmpty()) << restored.Warnings.join('\n').toStdString();
    // At the start the device's active list is published, empty.
    ASSERT_TRUE(sub.WaitFor([](const std::vector<mqtttest::TMessage>& m) {
        for (const auto& message : m)
            if (message.Topic == "lm3/0A1B2C/alarms/active" && message.Payload == "[]")
                return true;
        return false;
    }));

    // 7.25 is under H, 9.5 raises, and 9.6 finds the alarm already active and adds nothing. All
    // stay under HH=11, so no second kind mixes in.
    ASSERT_TRUE(PollAt("7.25"));
    EXPECT_TRUE(heard.empty());
    ASSERT_TRUE(PollAt("9.5"));
    ASSERT_TRUE(PollAt("9.6"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].Kind, TAlarmKind::High);
    EXPECT_EQ(heard[0].Transition, TTransition::Raised);
    EXPECT_EQ(heard[0].Serial, "0A1B2C");
    EXPECT_EQ(heard[0].Text, "pH 9,50 выше H 9,00");
    EXPECT_EQ(InFile(), heard);
    ASSERT_NE(station->Alarms().WorstActive(0), nullptr);

    ASSERT_TRUE(station->Alarms().Acknowledge(0, TAlarmKind::High, "ivanov"));
    ASSERT_EQ(InFile().size(), 2u);
    EXPECT_EQ(InFile()[1].Transition, TTransition::Acknowledged);
    EXPECT_EQ(InFile()[1].User, "ivanov");

    // 9 - 0.2 = 8.8, and 8.85 is still above that. The count of 2 is the raise plus the
    // acknowledgement, which listeners hear too.
    ASSERT_TRUE(PollAt("8.85")); // inside the deadband: still active
    EXPECT_EQ(heard.size(), 2u);
    ASSERT_TRUE(PollAt("7.0"));
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2].Transition, TTransition::Cleared);
    EXPECT_EQ(InFile(), heard);
    EXPECT_TRUE(station->Alarms().ActiveAlarms().empty());
    EXPECT_EQ(station->Alarms().FileError(), "");

    // The broker: the three events in order, QoS 1, and the active list that ends empty.
    ASSERT_TRUE(sub.WaitFor([](const std::vector<mqtttest::TMessage>& m) {
        int events = 0;
        for (const auto& message : m)
            events += message.Topic == "lm3/0A1B2C/alarm" ? 1 : 0;
        return events >= 3;
    })) << "alarm events did not reach the broker";
    const std::vector<mqtttest::TMessage> events = sub.Messages("lm3/0A1B2C/alarm");
    ASSERT_EQ(events.size(), 3u);
    const QJsonObject raised = Json(events[0].Payload);
    EXPECT_EQ(raised["client"].toString(), "lab1-hartpanel");
    EXPECT_EQ(raised["serial"].toString(), "0A1B2C");
    EXPECT_EQ(raised["alarm"].toString(), "H");
    EXPECT_EQ(raised["transition"].toString(), "raised");
    EXPECT_DOUBLE_EQ(raised["value"].toDouble(), 9.5);
    EXPECT_EQ(raised["text"].toString(), "pH 9,50 выше H 9,00");
    EXPECT_EQ(Json(events[1].Payload)["transition"].toString(), "acknowledged");
    EXPECT_EQ(Json(events[1].Payload)["user"].toString(), "ivanov");
    EXPECT_EQ(Json(events[2].Payload)["transition"].toString(), "cleared");
    // Only the step between neighbouring events is checked, not the number the sequence starts
    // from.
    EXPECT_EQ(Json(events[1].Payload)["seq"].toInteger(), raised["seq"].toInteger() + 1);
    const std::vector<mqtttest::TMessage> active = sub.Messages("lm3/0A1B2C/alarms/active");
    // At least three lists: the empty one at the start, one with the alarm raised, one after it
    // cleared. Index 1 is therefore the first list that holds H.
    ASSERT_GE(active.size(), 3u);
    const QJsonArray whileRaised = QJsonDocument::fromJson(active[1].Payload).array();
    ASSERT_EQ(whileRaised.size(), 1);
    EXPECT_EQ(whileRaised[0].toObject()["alarm"].toString(), "H");
    EXPECT_EQ(active.back().Payload, "[]");

    // A subscriber that comes later gets the retained list.
    mqtttest::TSubscriber late(broker.Port(), "lm3/0A1B2C/alarms/active");
    ASSERT_TRUE(late.WaitSubscribed());
    ASSERT_TRUE(late.WaitFor([](const std::vector<mqtttest::TMessage>& m) { return !m.empty(); }));
    EXPECT_TRUE(late.Messages()[0].Retained);
    EXPECT_EQ(late.Messages()[0].Payload, "[]");
}

TEST_F(StationAlarms, RefusedFileKeepsTheEventUntilTheTickWritesIt) {
    Open();
    // Set after Open so that the start itself is undisturbed. From here each write to the alarm
    // file fails, while listeners and the active list still get the event.
    Keeper().SetWriteCall(filetest::FailingAfter(0));
    ASSERT_TRUE(PollAt("9.5"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(InFile().empty());
    EXPECT_TRUE(station->Alarms().FileError().contains("ENOSPC"))
        << station->Alarms().FileError().toStdString();
    // The alarm is in the list all the same.
    EXPECT_EQ(station->Alarms().ActiveAlarms().size(), 1u);
    // An empty call brings back normal writing. No poll follows, so only the retry at the top of
    // Tick can empty the pending list.
    Keeper().SetWriteCall({});
    // The station's one-second tick writes it.
    ASSERT_TRUE(mqtttest::WaitUntil([&] { return Keeper().PendingCount() == 0; }, 30000));
    // Equality also shows that the retries wrote the event once.
    EXPECT_EQ(InFile(), heard);
    EXPECT_EQ(station->Alarms().FileError(), "");
}

TEST_F(StationAlarms, KillBetweenTheReadingAndItsEventLosesNeither) {
    Open();
    ASSERT_TRUE(PollAt("7.25"));
    // The alarm file refuses the event; the journal takes the reading; then the program is
    // killed with the event in memory only.
    Keeper().SetWriteCall(filetest::FailingAfter(0));
    ASSERT_TRUE(PollAt("9.5"));
    // Copied now, because Close destroys the model that owns the record.
    const QDateTime readingTime = station->Project()->FindOrCreateStream(0).LastRecord()->Time;
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(InFile().empty());
    Close();
    heard.clear();

    // The failing write call went with the old keeper. Restore takes the 9.5 reading from the
    // journal and evaluates it again, because the alarm file ends before it, and this time the
    // event is written.
    Open();
    EXPECT_TRUE(restored.Warnings.isEmpty()) << restored.Warnings.join('\n').toStdString();
    const std::vector<TAlarmEvent> kept = InFile();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Transition, TTransition::Raised);
    // The event carries the time of the reading, not of the restart, cut to the whole second:
    // 12:00:05.340 becomes 12:00:05.000.
    EXPECT_EQ(kept[0].Time, readingTime.addMSecs(-readingTime.time().msec()));
    ASSERT_EQ(station->Alarms().ActiveAlarms().size(), 1u);
    // Once: the next reading past H and another restart add nothing.
    ASSERT_TRUE(PollAt("9.7"));
    Close();
    Open();
    // Still one event: the active alarm was read back from the file, so evaluating 9.5 and 9.7
    // raises nothing new. The clear at 7 shows that the restored alarm is live.
    EXPECT_EQ(InFile().size(), 1u);
    ASSERT_TRUE(PollAt("7"));
    ASSERT_EQ(InFile().size(), 2u);
    EXPECT_EQ(InFile()[1].Transition, TTransition::Cleared);
}

TEST_F(StationAlarms, NoAnswerAfterTheConfiguredFailedPolls) {
    Open();
    ASSERT_TRUE(PollAt("7.25"));
    ASSERT_EQ(sim->Control("fault 0A1B2C silent"), "ok");
    // Polled directly, since PollAt reports false when no reading comes. The three failures match
    // noanswer=3 and give a single event.
    for (int i = 0; i < 3; ++i)
        app->TaskList->AddTask(0, 0)->Poll();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].Kind, TAlarmKind::NoAnswer);
    ASSERT_EQ(sim->Control("fault 0A1B2C none"), "ok");
    // One good answer is enough to clear, and 7.25 is within the limits, so no other event joins
    // it.
    ASSERT_TRUE(PollAt("7.25"));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].Transition, TTransition::Cleared);
    EXPECT_EQ(InFile(), heard);
}
