// The hartpanel program in a folder of its own (COM1 linked to the simulator, an address book,
// mqtt.ini, no display) against a real broker: it reads mqtt.ini from the folder of its files,
// says "online", says "offline" when it ends normally, and the broker's last will says it
// when the program dies; a bad mqtt.ini is reported and the program runs on.
#include "BrokerFixture.h"
#include "SimFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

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

} // namespace
