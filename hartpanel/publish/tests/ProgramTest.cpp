// The hartpanel program in a folder of its own (COM1 linked to the simulator, an address book,
// mqtt.ini, no display) against a real broker: it reads mqtt.ini from the folder of its files,
// says "online", says "offline" when it ends normally, and the broker's last will says it
// when the program dies; a bad mqtt.ini is reported and the program runs on.
#include "BrokerFixture.h"
#include "SimFixture.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using mqtttest::TBroker;
using mqtttest::TSubscriber;

// Device 0 = "ЛМ-310", serial "0A1B2C", empty comment (Windows-1251, little-endian lengths).
const QByteArray kBook = QByteArray::fromHex("01000000"
                                             "00000000"
                                             "06000000CBCC2D333130"
                                             "06000000304131423243"
                                             "00000000");

class Program : public testing::Test {
protected:
    void SetUp() override {
        if (const QString why = mqtttest::MissingBroker(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(QFile::copy(QStringLiteral(HART_BIN_DIR "/hartpanel"), Path("hartpanel")));
        Write("devaddr.adr", kBook);
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1"};
        config.linkPath = Path("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
    }

    QString Path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    void Write(const QString& name, const QByteArray& bytes, mode_t mode = 0600) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        ::chmod(QFile::encodeName(Path(name)).constData(), mode);
    }

    void Start(QProcess& process) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LANG", "ru_RU.UTF-8");
        env.insert("LC_ALL", "ru_RU.UTF-8");
        env.insert("QT_LOGGING_RULES", "hart.traffic.debug=false;hart.comm.debug=false");
        process.setProcessEnvironment(env);
        process.start(Path("hartpanel"), {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    static void End(QProcess& process, int signal) {
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(30000));
    }

    QTemporaryDir folder;
    std::unique_ptr<lmsim::SimProcess> sim;
};

bool LastIs(const TSubscriber& sub, const QByteArray& payload) {
    return sub.WaitFor([&](const auto& m) { return !m.empty() && m.back().Payload == payload; });
}

TEST_F(Program, SaysOnlineAndOfflineAndLeavesItsWill) {
    TBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    TSubscriber sub(broker.Port(), "lm3/bench-pc-hartpanel/status");
    ASSERT_TRUE(sub.WaitSubscribed());
    Write("mqtt.ini", "[broker]\nhost = 127.0.0.1\nport = " + QByteArray::number(broker.Port()) +
                          "\nclient_id = bench-pc-hartpanel\n");

    QProcess first;
    Start(first);
    ASSERT_TRUE(LastIs(sub, "online")) << broker.Log().toStdString();
    End(first, SIGTERM); // ends like a closed window
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    ASSERT_TRUE(LastIs(sub, "offline"));

    QProcess second;
    Start(second);
    ASSERT_TRUE(LastIs(sub, "online"));
    End(second, SIGKILL); // no goodbye: the broker's will speaks
    ASSERT_TRUE(LastIs(sub, "offline")) << broker.Log().toStdString();
    EXPECT_EQ(sub.Messages().size(), 4u);
}

TEST_F(Program, BadSettingIsReportedAndTheProgramRunsOn) {
    Write("mqtt.ini", "[broker]\nuser = lm3\npassword_file = mqtt.pass\n");
    Write("mqtt.pass", "secret\n", 0644);
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    Start(program);
    // Still running after its start-up: the window is up.
    ASSERT_FALSE(program.waitForFinished(3000));
    End(program, SIGTERM);
    EXPECT_EQ(program.exitCode(), 0);
    const QString log = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(log.count("Публикация в MQTT выключена"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("chmod 600 " + Path("mqtt.pass"))) << log.toStdString();
    EXPECT_FALSE(QFile::exists(Path("mqtt-outbox.jsonl")));
}

// Two analysers polled at start by the session, device 0 selected: device 1's answers become
// records without anybody selecting it, so they are journalled, published and archived.
TEST_F(Program, ResumedDeviceThatIsNotSelectedKeepsItsReadings) {
    TBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    TSubscriber sub(broker.Port(), "lm3/+/measurement");
    ASSERT_TRUE(sub.WaitSubscribed());
    sim.reset();
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-310:0B2C3D:2"};
    config.linkPath = Path("COM1").toStdString();
    sim = std::make_unique<lmsim::SimProcess>(config);
    ASSERT_EQ(sim->Control("set 0B2C3D pv 3.125"), "ok");
    // Device 1 = "ЛМ-310", serial "0B2C3D", after device 0.
    Write("devaddr.adr", QByteArray::fromHex("02000000"
                                             "00000000"
                                             "06000000CBCC2D333130"
                                             "06000000304131423243"
                                             "00000000"
                                             "01000000"
                                             "06000000CBCC2D333130"
                                             "06000000304232433344"
                                             "00000000"));
    Write("hartpanel-session.ini", "[window]\nx=10\ny=10\nwidth=800\nheight=700\n"
                                   "maximized=false\ndevice=0\npage=0\nview=1\n\n"
                                   "[device0]\nperiod=1\npolling=true\n\n"
                                   "[device1]\nperiod=1\npolling=true\n");
    Write("mqtt.ini", "[broker]\nhost = 127.0.0.1\nport = " + QByteArray::number(broker.Port()) +
                          "\nclient_id = bench-pc-hartpanel\n");

    QProcess program;
    Start(program);
    ASSERT_TRUE(sub.WaitFor([](const auto& m) {
        for (const mqtttest::TMessage& message : m)
            if (message.Topic == "lm3/0B2C3D/measurement")
                return true;
        return false;
    })) << broker.Log().toStdString();
    const auto device1 = sub.Messages("lm3/0B2C3D/measurement");
    ASSERT_FALSE(device1.empty());
    EXPECT_TRUE(device1.front().Payload.contains("\"device\":1,"))
        << device1.front().Payload.data();
    EXPECT_TRUE(device1.front().Payload.contains("\"value\":3.125,"))
        << device1.front().Payload.data();
    // Journalled while the program runs (a record line of device 1).
    QFile journal(Path("hartpanel-journal.txt"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    bool device1Journalled = false;
    for (const QByteArray& line : journal.readAll().split('\n'))
        device1Journalled =
            device1Journalled || (line.startsWith("R;") && line.split(';').value(2) == "1");
    EXPECT_TRUE(device1Journalled);

    End(program, SIGTERM);
    EXPECT_EQ(program.exitCode(), 0);
    // The close wrote device 1's day file: its header and at least that reading.
    QFile day(Path(QStringLiteral("Архив/1/%1.csv")
                       .arg(QDate::currentDate().toString(QStringLiteral("d_M_yyyy")))));
    ASSERT_TRUE(day.open(QIODevice::ReadOnly)) << day.fileName().toStdString();
    EXPECT_GE(day.readAll().count("\r\n"), 2);
}

// Temperatures of the readings in an archive file (one entry per line; -1 for a failed poll,
// which has none).
std::vector<double> ArchivedTemperatures(const QString& dayFile) {
    std::vector<double> temperatures;
    QFile file(dayFile);
    if (!file.open(QIODevice::ReadOnly))
        return temperatures;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // after the header
        const QList<QByteArray> fields = lines[i].trimmed().split(';');
        if (fields.size() >= 5)
            temperatures.push_back(
                fields[4].isEmpty() ? -1 : QByteArray(fields[4]).replace(',', '.').toDouble());
    }
    return temperatures;
}

// Whether the journal holds a reading line of this temperature.
bool Journalled(const QString& journalFile, double temperature) {
    QFile file(journalFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("R;") && line.split(';').value(7).toDouble() == temperature)
            return true;
    return false;
}

// The program killed at chosen moments, run after run on one folder: at start (while it brings
// the journal back and publishes what the outbox lacks), right after a reading was journalled,
// a little later; then one run that ends normally. Every reading any run took is in the
// archive once and on the broker under one seq of its own, the seqs without gaps.
TEST_F(Program, KilledAtAnyMomentEachReadingOnceInTheArchiveAndOnTheBroker) {
    TBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    TSubscriber sub(broker.Port(), "lm3/0A1B2C/measurement");
    ASSERT_TRUE(sub.WaitSubscribed());
    Write("hartpanel-session.ini", "[window]\nx=10\ny=10\nwidth=800\nheight=700\n"
                                   "maximized=false\ndevice=0\npage=0\nview=1\n\n"
                                   "[device0]\nperiod=1\npolling=true\n");
    Write("mqtt.ini", "[broker]\nhost = 127.0.0.1\nport = " + QByteArray::number(broker.Port()) +
                          "\nclient_id = bench-pc-hartpanel\n");
    struct TKill {
        bool AfterJournalLine; // counted from the reading's journal line, else from the start
        int DelayMs;
    };
    const TKill kills[] = {{false, 0}, {false, 150}, {false, 400}, {true, 0},
                           {true, 0},  {true, 2},    {true, 10},   {false, 250},
                           {true, 40}, {true, 0},    {false, 700}, {true, 120}};
    double temperature = 30;
    std::vector<double> journalled; // readings known to have been taken
    for (const TKill& kill : kills) {
        temperature += 1; // each run's reading has its own temperature
        ASSERT_EQ(sim->Control(QStringLiteral("set 0A1B2C temp %1").arg(temperature).toStdString()),
                  "ok");
        QProcess program;
        Start(program);
        if (kill.AfterJournalLine) {
            QElapsedTimer waited;
            waited.start();
            while (!Journalled(Path("hartpanel-journal.txt"), temperature) &&
                   waited.elapsed() < 20000)
                ::usleep(500);
            journalled.push_back(temperature);
        }
        ::usleep(static_cast<useconds_t>(kill.DelayMs) * 1000);
        End(program, SIGKILL);
    }
    temperature += 1;
    ASSERT_EQ(sim->Control(QStringLiteral("set 0A1B2C temp %1").arg(temperature).toStdString()),
              "ok");
    QProcess last;
    Start(last);
    ASSERT_TRUE(sub.WaitFor([temperature](const auto& m) {
        return !m.empty() &&
               QJsonDocument::fromJson(m.back().Payload)["temperature"].toDouble() == temperature;
    }));
    End(last, SIGTERM);
    EXPECT_EQ(last.exitCode(), 0);

    std::vector<double> archived = ArchivedTemperatures(
        Path(QStringLiteral("Архив/0/%1.csv")
                 .arg(QDate::currentDate().toString(QStringLiteral("d_M_yyyy")))));
    std::sort(archived.begin(), archived.end());
    ASSERT_FALSE(archived.empty());
    const auto readings = std::upper_bound(archived.begin(), archived.end(), -1.0);
    EXPECT_EQ(std::adjacent_find(readings, archived.end()), archived.end())
        << "a reading archived twice";
    EXPECT_EQ(archived.back(), temperature);
    // The broker gets every archived reading (the last run published what the outbox lacked).
    ASSERT_TRUE(sub.WaitFor([&archived](const auto& m) { return m.size() >= archived.size(); }));
    // QoS 1 is at least once: a kill between the broker's receipt and the outbox's record of
    // it delivers that message again, with its seq and the same payload; a consumer keeps the
    // first of each seq. What must hold is one reading per seq, seqs 1..n without a gap.
    std::map<qint64, QByteArray> bySeq;
    for (const mqtttest::TMessage& m : sub.Messages()) {
        const qint64 seq = QJsonDocument::fromJson(m.Payload)["seq"].toInteger();
        const auto [kept, first] = bySeq.emplace(seq, m.Payload);
        EXPECT_TRUE(first || kept->second == m.Payload)
            << "seq " << seq << " names two readings: " << kept->second.data() << " / "
            << m.Payload.data();
    }
    std::vector<double> published;
    for (const auto& [seq, payload] : bySeq) {
        const QJsonValue t = QJsonDocument::fromJson(payload)["temperature"];
        published.push_back(t.isDouble() ? t.toDouble() : -1);
    }
    std::sort(published.begin(), published.end());
    EXPECT_EQ(published, archived);
    journalled.push_back(temperature);
    for (double t : journalled)
        EXPECT_TRUE(std::binary_search(archived.begin(), archived.end(), t)) << t;
    qint64 expected = 1;
    for (const auto& [seq, payload] : bySeq)
        EXPECT_EQ(seq, expected++);
}

} // namespace
