// The hartlogger program as systemd runs it: in a folder of its own (logger.ini, devaddr.adr,
// mqtt.ini), against lmsim on a pseudo-terminal and Debian's mosquitto on loopback, with a
// notify socket the test opens itself. Readings reach the archive and the broker; a kill -9
// loses none and repeats none; SIGHUP takes a changed address book; a bad setting stops the
// start with the file and line named; two lines run side by side.
#include "BrokerFixture.h"
#include "SimFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using mqtttest::TBroker;
using mqtttest::TSubscriber;

// Address-book entries (Windows-1251, little-endian lengths): number, "ЛМ-310", serial, "".
QByteArray Entry(int number, const char* serial) {
    // Builds one entry. The length before the serial is fixed at 6, so a serial must have six
    // characters, as "0A1B2C" has; a different one would need its own length bytes, or the rest of
    // the book would be read from the wrong place.
    QByteArray bytes = QByteArray::fromHex("00000000");
    // Sets the lowest of the four bytes, which is enough for numbers up to 255.
    bytes[0] = static_cast<char>(number);
    return bytes + QByteArray::fromHex("06000000CBCC2D333130") + QByteArray::fromHex("06000000") +
           QByteArray(serial) + QByteArray::fromHex("00000000");
}

// The number of entries in four bytes, then the entries in the order given. Only the lowest byte
// of the count is set, as in Entry().
QByteArray Book(const std::vector<std::pair<int, const char*>>& entries) {
    QByteArray bytes = QByteArray::fromHex("00000000");
    bytes[0] = static_cast<char>(entries.size());
    for (const auto& [number, serial] : entries)
        bytes += Entry(number, serial);
    return bytes;
}

// A datagram socket in a temporary folder, as systemd's NOTIFY_SOCKET.
class TNotifySocket {
public:
    // Has to be bound before the service starts, as a message sent to a path without a socket is
    // lost. The constructor cannot return a failure, so a test asks Bound() first.
    explicit TNotifySocket(const QString& path) : path_(path) {
        // SOCK_CLOEXEC keeps this descriptor out of the hartlogger process the test starts.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // sun_path is a short fixed array. At most its size less one is copied, and the zeroed
        // structure supplies the end of the name. The path must fit, since a cut name would not be
        // the one Path() hands to the service.
        std::memcpy(address.sun_path, name.constData(),
                    std::min<size_t>(name.size(), sizeof(address.sun_path) - 1));
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~TNotifySocket() { ::close(fd_); }
    bool Bound() const { return bound_; }
    QString Path() const { return path_; }
    // Waits for a datagram holding `line` as one of its lines; every datagram read is kept.
    bool WaitFor(const QByteArray& line, int timeoutMs = 20000) {
        // The datagrams kept are searched before each wait, so a line that arrived while another
        // was awaited still counts: WATCHDOG=1 may come during the wait for READY=1. A turn is
        // counted as 100 ms even when a datagram ends it sooner, so many datagrams shorten the
        // wait.
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            // Whole lines are compared, so READY=1 is found although the same datagram carries a
            // STATUS= line after it.
            for (const QByteArray& got : received_)
                if (got.split('\n').contains(line))
                    return true;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[4096];
                // One recv() takes one datagram; what exceeds the buffer is dropped by the system.
                const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                if (n > 0)
                    received_.append(QByteArray(buffer, static_cast<int>(n)));
            }
        }
        return false;
    }
    QByteArray All() const { return received_.join("|"); }

private:
    QString path_;
    int fd_ = -1;
    bool bound_ = false;
    QList<QByteArray> received_;
};

// One line: its simulator, its folder and the hartlogger process of it.
struct TLine {
    // The simulator is made together with the line because Settings() needs its port path.
    explicit TLine(const std::vector<std::string>& analysers) {
        lmsim::SimConfig config;
        config.analysers = analysers;
        sim = std::make_unique<lmsim::SimProcess>(config);
    }
    QString Path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    // Replaces the whole file, which is what the reload test relies on. The file is closed on
    // return, so the bytes are out before the service is started or signalled. A failed ASSERT
    // leaves only this function; the test is marked as failed but goes on.
    void Write(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void Settings(const QByteArray& devices) const {
        Write("logger.ini",
              "[line]\nport = " + QByteArray(sim->PortPath().c_str()) + "\n\n" + devices);
    }
    // Lines that share a broker need different client ids: an MQTT broker closes the older
    // connection when another client comes with the same id.
    void Broker(int port, const QByteArray& clientId) const {
        Write("mqtt.ini", "[broker]\nhost = 127.0.0.1\nport = " + QByteArray::number(port) +
                              "\nclient_id = " + clientId + "\n");
    }
    // May be called again after End(): a new process takes the place of the old one while the
    // folder stays, which is how the tests restart a service on its own files.
    void Start(const QString& notifySocket = {}) {
        process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set rather than inherited, so that messages and Cyrillic file names do not depend on the
        // locale the tests are run in.
        env.insert("LANG", "ru_RU.UTF-8");
        env.insert("LC_ALL", "ru_RU.UTF-8");
        if (!notifySocket.isEmpty()) {
            env.insert("NOTIFY_SOCKET", notifySocket);
            // The interval in microseconds, as systemd passes it: 0.4 s, so that a keep-alive is
            // due long before WaitFor() gives up after 20 s.
            env.insert("WATCHDOG_USEC", "400000");
        }
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(HART_BIN_DIR "/hartlogger"), {"--folder", folder.path()});
        ASSERT_TRUE(process->waitForStarted(10000));
    }
    // Returns the exit code after a normal end and the negated signal otherwise, so a kill -9
    // gives -9 and cannot be confused with an exit code. It is the signal sent here, not one read
    // back from the process.
    int End(int signal) {
        ::kill(static_cast<pid_t>(process->processId()), signal);
        EXPECT_TRUE(process->waitForFinished(30000));
        // Added to what earlier runs left, so after a restart the log holds the messages of all
        // runs ended so far.
        log += QString::fromUtf8(process->readAllStandardError());
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -signal;
    }
    // Today's archive lines of a device (after the header).
    QList<QByteArray> DayLines(int device) const {
        // d and M carry no leading zero: March is 3 and not 03 in the file name.
        QFile day(Path(QStringLiteral("Архив/%1/%2.csv")
                           .arg(device)
                           .arg(QDate::currentDate().toString(QStringLiteral("d_M_yyyy")))));
        // A file that is not there counts as no lines, so the failure shows in the caller's check
        // of the number.
        if (!day.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = day.readAll().split('\n');
        // split() gives at least one element even for an empty file, so there is a first one to
        // remove.
        lines.removeFirst();
        lines.removeAll(QByteArray());
        return lines;
    }

    // Members are destroyed from the last to the first: the process ends before its simulator, and
    // the folder goes after both.
    QTemporaryDir folder;
    std::unique_ptr<lmsim::SimProcess> sim;
    std::unique_ptr<QProcess> process;
    QString log;
};

// Today's lines of a device's alarm file, once it has at least `count` of them (or what it
// has after 30 s).
QList<QByteArray> AlarmLines(const TLine& line, int device, int count) {
    // Unlike DayLines(), no header is taken off here: the first line of the file is already an
    // alarm.
    const QString name =
        line.Path(QStringLiteral("Тревоги/%1/%2.csv")
                      .arg(device)
                      .arg(QDate::currentDate().toString(QStringLiteral("d_M_yyyy"))));
    QList<QByteArray> lines;
    for (int waited = 0; waited <= 30000; waited += 100) {
        QFile file(name);
        // The file is read anew on each turn; without this the lines of earlier turns would be
        // counted again.
        lines.clear();
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& l : file.readAll().split('\n'))
                if (!l.trimmed().isEmpty())
                    lines.append(l.trimmed());
        if (lines.size() >= count)
            break;
        ::usleep(100000);
    }
    // May hold fewer lines than asked for when the time ran out, or more, so the callers compare
    // the size themselves.
    return lines;
}

// Waits until `count` messages of the topic holding `part` in their payload have arrived.
bool Published(const TSubscriber& sub, const QByteArray& topic, size_t count,
               const QByteArray& part = {}) {
    // Counts over the whole list the subscriber holds, not since the last call: a test that has
    // seen one message asks for 2 to wait for the next. An empty `part` is contained in any
    // payload, so then the topic alone decides.
    return sub.WaitFor(
        [&](const std::vector<mqtttest::TMessage>& messages) {
            return static_cast<size_t>(std::count_if(
                       messages.begin(), messages.end(), [&](const mqtttest::TMessage& m) {
                           return m.Topic == topic && m.Payload.contains(part);
                       })) >= count;
        },
        30000);
}

class Service : public testing::Test {
protected:
    void SetUp() override {
        // Without a broker on the machine the tests are skipped, not failed; after a skip or a
        // failed ASSERT here the test's body is not run.
        if (const QString why = mqtttest::MissingBroker(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    }
    // gtest makes a new fixture for each test, so no test sees the messages of another.
    TBroker broker;
};

TEST_F(Service, ReadingsReachTheArchiveAndTheBrokerAndSystemdHearsOfIt) {
    TLine line({"ЛМ-310:0A1B2C:1"});
    TSubscriber sub(broker.Port(), "lm3/0A1B2C/measurement");
    // The subscription must be in force before the service starts, or the first reading could pass
    // before anyone listens for it.
    ASSERT_TRUE(sub.WaitSubscribed());
    line.Write("devaddr.adr", Book({{0, "0A1B2C"}}));
    line.Settings("[device 0]\nperiod = 1\n");
    line.Broker(broker.Port(), "line-a");
    TNotifySocket notify(line.Path("notify"));
    ASSERT_TRUE(notify.Bound());

    line.Start(notify.Path());
    EXPECT_TRUE(notify.WaitFor("READY=1")) << notify.All().data();
    EXPECT_TRUE(notify.WaitFor("WATCHDOG=1")) << notify.All().data();
    ASSERT_TRUE(Published(sub, "lm3/0A1B2C/measurement", 1)) << broker.Log().toStdString();
    EXPECT_EQ(line.End(SIGTERM), 0) << line.log.toStdString();
    // The process has ended by now, but its datagram waits in the socket until it is read.
    EXPECT_TRUE(notify.WaitFor("STOPPING=1")) << notify.All().data();
    // One line, for the poll at the start; a second would mean a repeated reading.
    EXPECT_EQ(line.DayLines(0).size(), 1) << line.log.toStdString();
}

TEST_F(Service, KilledAndStartedAgainEachReadingOnceInTheArchiveAndOnTheBroker) {
    TLine line({"ЛМ-310:0A1B2C:1"});
    TSubscriber sub(broker.Port(), "lm3/0A1B2C/measurement");
    ASSERT_TRUE(sub.WaitSubscribed());
    line.Write("devaddr.adr", Book({{0, "0A1B2C"}}));
    line.Settings("[device 0]\nperiod = 1\npoll = yes\n");
    line.Broker(broker.Port(), "line-a");

    // The temperature marks the run: 21.5 is set for the first and 23.5 for the second, so a
    // reading can be traced to the start that took it.
    ASSERT_EQ(line.sim->Control("set 0A1B2C temp 21.5"), "ok");
    line.Start();
    ASSERT_TRUE(Published(sub, "lm3/0A1B2C/measurement", 1, "\"temperature\":21.5"))
        << broker.Log().toStdString();
    // Killed only once the broker has the reading, so the second start finds a reading that was
    // already sent.
    EXPECT_EQ(line.End(SIGKILL), -SIGKILL);
    ASSERT_EQ(line.sim->Control("set 0A1B2C temp 23.5"), "ok");
    line.Start();
    ASSERT_TRUE(Published(sub, "lm3/0A1B2C/measurement", 1, "\"temperature\":23.5"))
        << broker.Log().toStdString();
    EXPECT_EQ(line.End(SIGTERM), 0) << line.log.toStdString();

    const QList<QByteArray> lines = line.DayLines(0);
    // One line for each start. A lost reading would leave 1, a repeated one would give 3.
    ASSERT_EQ(lines.size(), 2) << line.log.toStdString();
    // The archive writes a decimal comma where the JSON payload has a point.
    EXPECT_TRUE(lines[0].contains(";21,5")) << lines[0].data();
    EXPECT_TRUE(lines[1].contains(";23,5")) << lines[1].data();
    // Two readings, seq 1 and 2. A kill between the broker's receipt and the outbox's record
    // of it sends that message again with its own seq (at least once, as MQTT's QoS 1), so the
    // seqs, not the messages, are counted.
    std::set<qint64> seqs;
    std::set<double> temperatures;
    for (const mqtttest::TMessage& m : sub.Messages("lm3/0A1B2C/measurement")) {
        const QJsonDocument payload = QJsonDocument::fromJson(m.Payload);
        seqs.insert(payload["seq"].toInteger());
        temperatures.insert(payload["temperature"].toDouble());
    }
    EXPECT_EQ(seqs, (std::set<qint64>{1, 2}));
    // Both values are exact in binary, so comparing doubles for equality is sound here.
    EXPECT_EQ(temperatures, (std::set<double>{21.5, 23.5}));
}

TEST_F(Service, ValuePastHighRaisesOnceAcrossAKillAndBackInsideClears) {
    TLine line({"ЛМ-310:0A1B2C:1"});
    TSubscriber sub(broker.Port(), "lm3/0A1B2C/measurement");
    ASSERT_TRUE(sub.WaitSubscribed());
    line.Write("devaddr.adr", Book({{0, "0A1B2C"}}));
    line.Settings("[device 0]\nperiod = 1\n");
    line.Broker(broker.Port(), "line-a");
    // pH 9.5 and 9.6 are above H = 9, while 7 is below it by far more than the deadband of 0.2, so
    // no step depends on a value at the edge.
    line.Write("alarms.ini", "[device 0]\nenabled=1\nH=9\ndeadband=0.2\nstatus=0\n");

    // Each start polls at once.
    ASSERT_EQ(line.sim->Control("set 0A1B2C pv 9.5"), "ok");
    line.Start();
    QList<QByteArray> alarms = AlarmLines(line, 0, 1);
    ASSERT_EQ(alarms.size(), 1) << line.log.toStdString();
    EXPECT_TRUE(alarms[0].contains(";0;0A1B2C;H;")) << alarms[0].data();
    // Waits for the reading to be published as well, so that the kill does not fall into the
    // middle of the first poll.
    ASSERT_TRUE(Published(sub, "lm3/0A1B2C/measurement", 1)) << broker.Log().toStdString();
    EXPECT_EQ(line.End(SIGKILL), -SIGKILL);
    EXPECT_TRUE(line.log.contains("тревога: прибор 0 (0A1B2C) H возникла: pH 9,50 выше H 9,00"))
        << line.log.toStdString();

    // Still past H after the kill: the alarm is the one of the file, not a new one.
    ASSERT_EQ(line.sim->Control("set 0A1B2C pv 9.6"), "ok");
    line.Start();
    // 2 counts the message of the first run too. With it the second run is known to have measured
    // 9.6 before it is stopped.
    ASSERT_TRUE(Published(sub, "lm3/0A1B2C/measurement", 2)) << broker.Log().toStdString();
    EXPECT_EQ(line.End(SIGTERM), 0) << line.log.toStdString();
    // Read after the process has ended, so no line can be added any more and a size of 1 means
    // that no second alarm was raised.
    EXPECT_EQ(AlarmLines(line, 0, 1).size(), 1);

    ASSERT_EQ(line.sim->Control("set 0A1B2C pv 7"), "ok");
    line.Start();
    // The second line is the end of the alarm, not a new one; the log message checked below tells
    // the two apart.
    alarms = AlarmLines(line, 0, 2);
    ASSERT_EQ(alarms.size(), 2) << line.log.toStdString();
    EXPECT_TRUE(alarms[1].contains(";0;0A1B2C;H;")) << alarms[1].data();
    EXPECT_EQ(line.End(SIGTERM), 0) << line.log.toStdString();
    EXPECT_TRUE(line.log.contains("тревога: прибор 0 (0A1B2C) H снята: pH 7,00 ниже H 9,00"))
        << line.log.toStdString();
}

TEST_F(Service, ReloadTakesAChangedAddressBookAndSettings) {
    TLine line({"ЛМ-310:0A1B2C:1", "ЛМ-310:0B2C3D:2"});
    // The + stands for one level of the topic, so one subscription hears both serials.
    TSubscriber sub(broker.Port(), "lm3/+/measurement");
    ASSERT_TRUE(sub.WaitSubscribed());
    line.Write("devaddr.adr", Book({{0, "0A1B2C"}}));
    line.Settings("[device 0]\nperiod = 1\n");
    line.Broker(broker.Port(), "line-a");
    line.Start();
    ASSERT_TRUE(Published(sub, "lm3/0A1B2C/measurement", 1)) << broker.Log().toStdString();

    // Both files are complete before the signal, so the reload does not find a device in the
    // settings that the book lacks.
    line.Write("devaddr.adr", Book({{0, "0A1B2C"}, {1, "0B2C3D"}}));
    line.Settings("[device 0]\nperiod = 1\n\n[device 1]\nperiod = 1\n");
    ::kill(static_cast<pid_t>(line.process->processId()), SIGHUP);
    ASSERT_TRUE(Published(sub, "lm3/0B2C3D/measurement", 1)) << broker.Log().toStdString();
    EXPECT_EQ(line.End(SIGTERM), 0) << line.log.toStdString();
    EXPECT_EQ(line.DayLines(1).size(), 1) << line.log.toStdString();
    // Still one line: the reload added device 1 without reading device 0 a second time.
    EXPECT_EQ(line.DayLines(0).size(), 1) << line.log.toStdString();
}

TEST_F(Service, TwoLinesSideBySideEachWithItsFolderAndClient) {
    TLine a({"ЛМ-310:0A1B2C:1"});
    TLine b({"ЛМ-310:0B2C3D:1"});
    TSubscriber sub(broker.Port(), "lm3/+/measurement");
    ASSERT_TRUE(sub.WaitSubscribed());
    // Both lines use device 0, so only the separate folders keep their archives apart and only the
    // serials their topics.
    a.Write("devaddr.adr", Book({{0, "0A1B2C"}}));
    b.Write("devaddr.adr", Book({{0, "0B2C3D"}}));
    a.Settings("[device 0]\nperiod = 1\n");
    b.Settings("[device 0]\nperiod = 1\n");
    a.Broker(broker.Port(), "line-a");
    b.Broker(broker.Port(), "line-b");
    a.Start();
    b.Start();
    ASSERT_TRUE(Published(sub, "lm3/0A1B2C/measurement", 1)) << broker.Log().toStdString();
    ASSERT_TRUE(Published(sub, "lm3/0B2C3D/measurement", 1)) << broker.Log().toStdString();
    EXPECT_EQ(a.End(SIGTERM), 0) << a.log.toStdString();
    EXPECT_EQ(b.End(SIGTERM), 0) << b.log.toStdString();
    EXPECT_EQ(a.DayLines(0).size(), 1);
    EXPECT_EQ(b.DayLines(0).size(), 1);
}

// Settings that cannot run stop the start: exit status 1, one message naming the file and the
// line, nothing polled, nothing written.
TEST(ServiceStart, BadSettingsStopItWithTheFileAndLineNamed) {
    struct TCase {
        const char* Name;
        QByteArray Devices;
        const char* Expected; // in the message
    };
    const TCase cases[] = {
        {"bad period", "[device 0]\nperiod = soon\n", "logger.ini, строка 5"},
        {"device not in the book", "[device 0]\nperiod = 1\n\n[device 5]\nperiod = 1\n",
         "logger.ini, строка 7: прибора 5 нет в адресной книге"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLine line({"ЛМ-310:0A1B2C:1"});
        line.Write("devaddr.adr", Book({{0, "0A1B2C"}}));
        line.Settings(c.Devices);
        line.Start();
        // No signal is sent: the process has to end by itself.
        ASSERT_TRUE(line.process->waitForFinished(30000));
        EXPECT_EQ(line.process->exitCode(), 1);
        const QString log = QString::fromUtf8(line.process->readAllStandardError());
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.Expected))) << log.toStdString();
        // One line break means one message, with nothing logged before or after it.
        EXPECT_EQ(log.count('\n'), 1) << log.toStdString();
        // The simulator saw no request, so the settings were refused before anything was sent on
        // the line.
        EXPECT_TRUE(line.sim->Requests().empty());
        EXPECT_FALSE(QFile::exists(line.Path("Архив")));
    }
}

} // namespace
