// The real hartprobe executable driven through its standard input, talking over a
// pseudo-terminal to the analyser simulator (or, for answers no analyser gives, to a scripted
// line in this test). The program is copied into a temporary folder of its own, with the
// link COM1 (or COM2) to the pseudo-terminal and its Options.ini beside it; Protocol.xml lies
// in a separate working folder. Expected frames and check bytes are worked out by hand.
#include "SimFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace probetest;

namespace {

const QByteArray kProtocol = R"(<?xml version="1.0" encoding="UTF-8"?>
<protocol>
  <commands>
    <command><id>0</id><desc>Чтение уникального идентификатора</desc>
      <outdata>
        <p format="byte">Код расширения</p><p format="byte">Код изготовителя</p>
        <p format="byte">Тип устройства</p><p format="byte">Преамбулы</p>
        <p format="bin" length="5">Версии и флаги</p><p format="bin" length="3">Идентификатор</p>
      </outdata></command>
    <command><id>128</id><desc>Чтение параметра</desc>
      <indata><p format="byte">Номер параметра</p></indata>
      <outdata><p format="float">Значение</p></outdata></command>
    <command><id>510</id><desc>Двухбайтовая команда</desc></command>
    <command><id>17</id><desc>Запись сообщения</desc>
      <indata><p format="bin" length="24">Сообщение</p><p format="bin" length="3">Лишнее</p>
      </indata></command>
  </commands>
  <statuses>
    <status id="0">Нет ошибок</status>
    <status id="64">Требуется внимание</status>
  </statuses>
</protocol>
)";

// Replaces the time stamps, which change from run to run, by "T".
QString Untimed(const QString& text) {
    static const QRegularExpression stamp(QStringLiteral("\\d\\d:\\d\\d:\\d\\d: "));
    return QString(text).replace(stamp, QStringLiteral("T: "));
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One run of the program.
class Probe {
public:
    // childSetup runs in the child before the program starts (e.g. to set a resource limit).
    Probe(const QString& binDir, const QString& workDir,
          const std::function<void()>& childSetup = {}, const QStringList& arguments = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=false"));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(workDir);
        if (childSetup)
            process_.setChildProcessModifier(childSetup);
        process_.start(binDir + QStringLiteral("/hartprobe"), arguments);
        started_ = process_.waitForStarted(5000);
    }
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    bool Started() const { return started_; }
    void Write(const QByteArray& input) {
        process_.write(input);
        process_.waitForBytesWritten(1000);
    }
    // Waits until the output holds the text (at most ms).
    bool WaitFor(const QString& text, int ms = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (!Output().contains(text)) {
            if (timer.elapsed() > ms || process_.state() == QProcess::NotRunning)
                return Output().contains(text);
            process_.waitForReadyRead(20);
        }
        return true;
    }
    // Closes the input and waits for the end; the whole output with "T" for time stamps.
    QString Finish(int ms = 10000) {
        process_.closeWriteChannel();
        process_.waitForFinished(ms);
        return Untimed(Output());
    }
    QString Output() {
        out_ += process_.readAllStandardOutput();
        return QString::fromUtf8(out_);
    }
    QString Errors() { return QString::fromUtf8(process_.readAllStandardError()); }
    int ExitCode() const { return process_.exitCode(); }
    qint64 Pid() const { return process_.processId(); }

private:
    QProcess process_;
    QByteArray out_;
    bool started_ = false;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        QtApp();
        ASSERT_TRUE(bin.isValid() && work.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(HART_BIN_DIR "/hartprobe"), BinPath("hartprobe")));
        WriteFile(work.filePath(QStringLiteral("Protocol.xml")), kProtocol);
    }
    QString BinPath(const char* name) const { return bin.filePath(QString::fromLatin1(name)); }
    void StartSim(std::vector<std::string> faults = {}, const char* link = "COM1") {
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:0", "ЛМ-320:0B2C3D:1"};
        config.faults = std::move(faults);
        config.linkPath = BinPath(link).toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
    }
    std::vector<std::string> SimRequests() {
        std::vector<std::string> frames;
        for (const auto& f : sim->Requests())
            frames.push_back(QByteArray(reinterpret_cast<const char*>(f.data()),
                                        static_cast<qsizetype>(f.size()))
                                 .toHex()
                                 .toUpper()
                                 .toStdString());
        return frames;
    }
    QString RunWith(const QByteArray& input) {
        Probe probe(bin.path(), work.path());
        EXPECT_TRUE(probe.Started());
        probe.Write(input);
        const QString out = probe.Finish();
        EXPECT_EQ(probe.ExitCode(), 0) << probe.Errors().toStdString();
        return out;
    }
    QString Options() { return QString::fromUtf8(ReadFile(BinPath("Options.ini"))); }

    QTemporaryDir bin;
    QTemporaryDir work;
    std::unique_ptr<lmsim::SimProcess> sim;
};

const QString kIdentity310 =
    QStringLiteral("T: Данные получены: FFFFFFFFFF 06 00 00 0E 0000 FE3E010505010209000A1B2C FE\n"
                   "Статус: Нет ошибок\n"
                   "Код расширения: 254\n"
                   "Код изготовителя: 62\n"
                   "Тип устройства: 1\n"
                   "Преамбулы: 5\n"
                   "Версии и флаги: 0x0501020900\n"
                   "Идентификатор: 0x0A1B2C\n");

TEST_F(EndToEnd, ShortAndLongFramesWithTheirLines) {
    StartSim();
    const QString out = RunWith("cf s\ns 0\n\ncf l\ns 0\n3e010a1b2c\nq\n");
    EXPECT_EQ(SimRequests(), (std::vector<std::string>{"FFFFFFFFFFFF0200000002",
                                                       "FFFFFFFFFFFF823E010A1B2C000080"}));
    EXPECT_TRUE(out.contains(QStringLiteral(">Номер устройства: T: Отправка: FFFFFFFFFFFF 02 00 "
                                            "00 00 02\n") +
                             kIdentity310 + u'>'))
        << out.toStdString();
    EXPECT_TRUE(out.contains(
        QStringLiteral(">Адрес устройства: 0xT: Отправка: FFFFFFFFFFFF 82 3E010A1B2C 00 00 80\n"
                       "T: Данные получены: FFFFFFFFFF 86 3E010A1B2C 00 0E 0000 "
                       "FE3E010505010209000A1B2C 7C\nСтатус: Нет ошибок\n")));
    EXPECT_TRUE(Options().contains(QStringLiteral("DefAddress=3E010A1B2C")));
    EXPECT_TRUE(Options().contains(QStringLiteral("DefShortAddress=0")));
    EXPECT_TRUE(Options().contains(QStringLiteral("ShortFrame=False")));
}

TEST_F(EndToEnd, StatusWithFileEntryAndFloatField) {
    StartSim({"0A1B2C status 0 64"});
    const QString out = RunWith("cf s\ns 0\n0\ns 128\n1\n3\nq\n");
    // Device status 0x40 alone: the status of the file, and the fields are decoded.
    EXPECT_TRUE(out.contains(
        QStringLiteral("T: Данные получены: FFFFFFFFFF 06 00 00 0E 0040 FE3E010505010209000A1B2C "
                       "BE\nСтатус: Требуется внимание\nКод расширения: 254\n")))
        << out.toStdString();
    // Command 128 to the ЛМ-320 at polling address 1; its value is a float with a comma.
    EXPECT_TRUE(out.contains(QStringLiteral("Номер параметра: T: Отправка: FFFFFFFFFFFF 02 01 80 "
                                            "01 03 81\n")));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("\nЗначение: -?\\d+(,\\d+)?\n")).match(out).hasMatch())
        << out.toStdString();
}

TEST_F(EndToEnd, TimeOutHangUpAndUnrecognisedBlocks) {
    StartSim({"0B2C3D other-address"});
    const QString out = RunWith("cf s\ns 0\n1\ns 0\n7\nq\n");
    // Polling address 1 answered from polling address 2: not recognised, then the time-out.
    EXPECT_TRUE(out.contains(QStringLiteral("T: Отправка: FFFFFFFFFFFF 02 01 00 00 03\n"
                                            "Ошибка: T: Поступившие данные не распознаны: "
                                            "FFFFFFFFFF0602000E0000FE3E010505010309000B2C3D")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("T: Превышен интервал ожидания ответа\n>")));
    // Nobody at polling address 7: the time-out alone.
    EXPECT_TRUE(out.contains(QStringLiteral("T: Отправка: FFFFFFFFFFFF 02 07 00 00 05\n"
                                            "T: Превышен интервал ожидания ответа\n>")));

    sim->Control("fault 0A1B2C hangup");
    const QString hangup = RunWith("cf s\ns 0\n0\nq\n");
    EXPECT_TRUE(hangup.contains(QStringLiteral("T: Отправка: FFFFFFFFFFFF 02 00 00 00 02\n"
                                               "T: Запрос не обработан\n>")))
        << hangup.toStdString();
}

TEST_F(EndToEnd, ByteCountTwoAndRepetitions) {
    StartSim({"0A1B2C bytecount 2"});
    const QString out = RunWith("cf s\ns 0 3 0\n0\ns 0 0 1\n0\nq\n");
    EXPECT_EQ(out.count(QStringLiteral("T: Данные получены: FFFFFFFFFF 06 00 00 02 0000 04\n"
                                       "Статус: Нет ошибок\nКод расширения: нет данных\n")),
              3)
        << out.toStdString();
    EXPECT_EQ(SimRequests().size(), 3u); // "s 0 0 1" asked for the address and sent nothing
    EXPECT_TRUE(out.endsWith(QStringLiteral(">Номер устройства: >")));
}

TEST_F(EndToEnd, RepeatAndFrameFormat) {
    StartSim();
    const QString out = RunWith("r\ncf s\ns 0\n1\ncf l\nr\nq\n");
    EXPECT_TRUE(out.contains(QStringLiteral(">Ошибка: Нет информации о последней команде\n")));
    // After "cf l" the repeat still goes to polling address 1 in a short frame.
    EXPECT_EQ(SimRequests(),
              (std::vector<std::string>{"FFFFFFFFFFFF0201000003", "FFFFFFFFFFFF0201000003"}));
    EXPECT_EQ(out.count(QStringLiteral("T: Данные получены: FFFFFFFFFF 06 01 00 0E 0000 "
                                       "FE3E010505010309000B2C3D D9\n")),
              2);
}

TEST_F(EndToEnd, ArgumentRulesOfPortPreamblesAndLog) {
    StartSim({}, "COM2");
    const QByteArray input = "  p 5\np -1\np x\np 3\nn\nn 2\nf traffic.log\ncf s\ns 0\n\n"
                             "cf\ncf X\nf\ns 0\n\nq\n";
    const QString out = RunWith(input);
    EXPECT_EQ(out.count(QStringLiteral("Ошибка: Параметры не верны\n")), 6) << out.toStdString();
    EXPECT_EQ(SimRequests(), (std::vector<std::string>{"FFFFFF0200000002", "FFFFFF0200000002"}));
    const QString ini = Options();
    EXPECT_TRUE(ini.contains(QStringLiteral("PortNum=2")));
    EXPECT_TRUE(ini.contains(QStringLiteral("PreamblesCount=3")));
    EXPECT_TRUE(ini.contains(QStringLiteral("LogFile=\n")));
    // The log has what was printed for the exchange and the errors between "f traffic.log"
    // and "f", in Windows-1251 with LF line ends, and nothing of the prompts: request, answer,
    // status, six field lines and two error lines.
    const QByteArray log = ReadFile(work.filePath(QStringLiteral("traffic.log")));
    EXPECT_TRUE(log.contains(": \xce\xf2\xef\xf0\xe0\xe2\xea\xe0: FFFFFF 02 00 00 00 02\n"))
        << log.toHex().toStdString(); // "Отправка"
    // "Статус: Нет ошибок"
    EXPECT_TRUE(
        log.contains("\n\xd1\xf2\xe0\xf2\xf3\xf1: \xcd\xe5\xf2 \xee\xf8\xe8\xe1\xee\xea\n"));
    // "Ошибка: Параметры не верны", twice
    EXPECT_EQ(log.count("\n\xce\xf8\xe8\xe1\xea\xe0: \xcf\xe0\xf0\xe0\xec\xe5\xf2\xf0\xfb "
                        "\xed\xe5 \xe2\xe5\xf0\xed\xfb\n"),
              2);
    EXPECT_FALSE(log.contains(">"));
    EXPECT_FALSE(log.contains("\r"));
    EXPECT_EQ(log.count('\n'), 11);
}

TEST_F(EndToEnd, OptionsAbsentAndPresent) {
    StartSim();
    const QString listed = RunWith("l\n?\nq\n");
    EXPECT_EQ(Options(), QStringLiteral("[common]\nPortNum=1\n"));
    EXPECT_TRUE(listed.contains(QStringLiteral(">Команды протокола:\n"
                                               "0: Чтение уникального идентификатора\n"
                                               "128: Чтение параметра\n"
                                               "510: Двухбайтовая команда\n"
                                               "17: Запись сообщения\n>? - Справка\n")))
        << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral(
        "\ns <номер команды> [<кол-во повторов> <период, с>] - Отправка команды\n")));

    WriteFile(BinPath("Options.ini"), "[common]\nPortNum=1\nPreamblesCount=2\nShortFrame=True\n"
                                      "DefShortAddress=1\nDefAddress=3E010B2C3D\nLogFile=\n");
    const QString out = RunWith("s 0\n\nq\n");
    EXPECT_EQ(SimRequests(), (std::vector<std::string>{"FFFF0201000003"}));
    EXPECT_TRUE(out.contains(QStringLiteral("FFFFFFFFFF 06 01 00 0E 0000")));
}

TEST_F(EndToEnd, RtsAndDtrKeysOfTheOptionsFile) {
    StartSim();
    // Keying on a pseudo-terminal, which has no RTS: the modem-control calls fail and the
    // exchange goes on as without them. The keys are read, never written back.
    const QByteArray keyed = "[common]\nPortNum=1\nShortFrame=True\nDefShortAddress=0\n"
                             "RtsControl=keyed\nRtsDelayBefore=5\nRtsDelayAfter=2\n"
                             "DtrControl=High\n";
    WriteFile(BinPath("Options.ini"), keyed);
    const QString out = RunWith("s 0\n\nq\n");
    EXPECT_EQ(SimRequests(), (std::vector<std::string>{"FFFFFFFFFFFF0200000002"}));
    EXPECT_TRUE(out.contains(kIdentity310)) << out.toStdString();
    EXPECT_EQ(ReadFile(BinPath("Options.ini")), keyed);

    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"RtsControl=On", "Неверное значение RtsControl в файле настроек: \"On\" (None, Keyed или "
                          "RS485)"},
        {"RtsDelayAfter=-3", "Неверное значение RtsDelayAfter в файле настроек: \"-3\" (мс, от 0 "
                             "до 1000)"},
        {"DtrControl=Low", "Неверное значение DtrControl в файле настроек: \"Low\" (Driver или "
                           "High)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(BinPath("Options.ini"), QByteArray("[common]\nPortNum=1\n") + c.line + "\n");
        Probe probe(bin.path(), work.path());
        ASSERT_TRUE(probe.Started());
        probe.Write("q\n");
        probe.Finish();
        EXPECT_EQ(probe.ExitCode(), 1);
        EXPECT_TRUE(probe.Errors().contains(QString::fromUtf8(c.error)))
            << probe.Errors().toStdString();
    }
}

TEST_F(EndToEnd, ProtocolFileProblemsEndTheProgram) {
    const struct {
        const char* content; // nullptr: no file
    } cases[] = {{nullptr},
                 {"<protocol><commands>"},
                 {"<p><commands><c><id>x</id><desc>d</desc></c></commands></p>"}};
    for (const auto& c : cases) {
        QFile::remove(work.filePath(QStringLiteral("Protocol.xml")));
        if (c.content)
            WriteFile(work.filePath(QStringLiteral("Protocol.xml")), c.content);
        Probe probe(bin.path(), work.path());
        ASSERT_TRUE(probe.Started());
        probe.Write("q\n");
        const QString out = probe.Finish();
        EXPECT_EQ(probe.ExitCode(), 1);
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        EXPECT_TRUE(probe.Errors().contains(QStringLiteral("EProtocolError")));
    }
}

TEST_F(EndToEnd, OverlongRequestDataIsRefused) {
    StartSim();
    const QString out =
        RunWith("cf s\ns 17\n0\n000102030405060708090A0B0C0D0E0F1011121314151617\nq\n");
    EXPECT_TRUE(out.contains(
        QStringLiteral("Ошибка: Данные запроса длиннее 26 байт; запрос не отправлен\n")))
        << out.toStdString();
    EXPECT_TRUE(SimRequests().empty());
}

TEST_F(EndToEnd, CtrlCEndsASeries) {
    StartSim();
    Probe probe(bin.path(), work.path());
    ASSERT_TRUE(probe.Started());
    probe.Write("cf s\ns 0 1000 1\n0\n");
    ASSERT_TRUE(probe.WaitFor(QStringLiteral("Статус: Нет ошибок")));
    ::kill(static_cast<pid_t>(probe.Pid()), SIGINT);
    ASSERT_TRUE(probe.WaitFor(QStringLiteral("Серия повторов прервана"), 5000))
        << probe.Output().toStdString();
    probe.Write("q\n");
    probe.Finish();
    EXPECT_EQ(probe.ExitCode(), 0);
    EXPECT_LE(SimRequests().size(), 3u);
}

// A port change typed just before quitting is still carried out. The options file is one a
// Windows tool wrote (Windows-1251 comment, CR LF): only the changed value's bytes differ.
TEST_F(EndToEnd, PortChangeBeforeQuitReachesTheOptionsFile) {
    // "; настройки обмена"
    const QByteArray before = "; \xed\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8 \xee\xe1\xec\xe5\xed\xe0\r\n"
                              "[common]\r\nPortNum=1\r\nPreamblesCount=5\r\n";
    WriteFile(BinPath("Options.ini"), before);
    RunWith("n 3\nq\n");
    QByteArray expected = before;
    expected.replace("PortNum=1", "PortNum=3");
    EXPECT_EQ(ReadFile(BinPath("Options.ini")), expected);
}

// The analyser's line hangs up instead of answering and comes back a moment later under the
// same link: the next send opens the port again and is answered.
TEST_F(EndToEnd, AfterAHangupTheNextSendReopensThePort) {
    StartSim();
    ASSERT_EQ(sim->Control("fault 0A1B2C hangup 300"), "ok");
    Probe probe(bin.path(), work.path());
    ASSERT_TRUE(probe.Started());
    probe.Write("cf s\ns 0\n0\n");
    ASSERT_TRUE(probe.WaitFor(QStringLiteral("Запрос не обработан\n>"), 10000))
        << probe.Output().toStdString();
    // The simulator links its new line at the same path.
    bool back = false;
    for (int i = 0; i < 500 && !back; ++i) {
        back = sim->Control("port").rfind("ok ", 0) == 0 && QFile::exists(BinPath("COM1"));
        if (!back)
            QThread::msleep(20);
    }
    ASSERT_TRUE(back);
    probe.Write("s 0\n0\n");
    ASSERT_TRUE(probe.WaitFor(QStringLiteral("Статус: Нет ошибок"), 10000))
        << probe.Output().toStdString();
    probe.Write("q\n");
    const QString out = probe.Finish();
    EXPECT_EQ(probe.ExitCode(), 0);
    EXPECT_FALSE(out.contains(QStringLiteral("Ошибка"))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("T: Отправка: FFFFFFFFFFFF 02 00 00 00 02\n")), 2);
    EXPECT_TRUE(
        out.contains(QStringLiteral("T: Отправка: FFFFFFFFFFFF 02 00 00 00 02\n") + kIdentity310))
        << out.toStdString();
}

// The largest preamble count is refused by its frame length before any frame is built: under
// a limit of the address space far below the 2 GB such a frame would take, the program still
// prints the refusal and goes on.
TEST_F(EndToEnd, HugePreambleCountIsRefusedWithoutTakingMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
    StartSim();
    Probe probe(bin.path(), work.path(), [] {
        const rlimit limit{1536ull << 20, 1536ull << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    ASSERT_TRUE(probe.Started());
    probe.Write("p 2147483647\ncf s\ns 0\n0\np 6\ns 0\n0\nq\n");
    const QString out = probe.Finish(20000);
    EXPECT_EQ(probe.ExitCode(), 0) << probe.Errors().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(
        ">Номер устройства: Ошибка: Кадр запроса слишком длинный (2147483652 байт)\n>")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(kIdentity310)) << out.toStdString();
    EXPECT_EQ(SimRequests(), (std::vector<std::string>{"FFFFFFFFFFFF0200000002"}));
#endif
}

// A line of the test's own for what no analyser sends: answers without preamble and blocks
// that come when nothing was asked.
class ScriptedLine {
public:
    explicit ScriptedLine(const QString& linkPath) {
        char name[128] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master_, &slave_, name, &raw, nullptr) != 0)
            return;
        QFile::link(QString::fromLatin1(name), linkPath);
    }
    ~ScriptedLine() {
        if (master_ >= 0)
            close(master_);
        if (slave_ >= 0)
            close(slave_);
    }
    // Waits for a request (ended by 100 ms of silence) and returns it.
    QByteArray ReadRequest(int ms = 5000) {
        QByteArray got;
        for (int waited = 0; waited < ms;) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
                char buf[256];
                const ssize_t n = read(master_, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
                continue;
            }
            waited += 100;
            if (!got.isEmpty())
                return got;
        }
        return got;
    }
    void Write(const QByteArray& bytes) {
        EXPECT_EQ(write(master_, bytes.constData(), static_cast<size_t>(bytes.size())),
                  bytes.size());
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

TEST_F(EndToEnd, AnswersNoAnalyserGives) {
    ScriptedLine line(BinPath("COM1"));
    Probe probe(bin.path(), work.path());
    ASSERT_TRUE(probe.Started());
    // The default unique address 3E00000000 in a long frame.
    probe.Write("s 0\n\n");
    EXPECT_EQ(line.ReadRequest().toHex().toUpper(), QByteArray("FFFFFFFFFFFF823E000000000000BC"));
    line.Write(QByteArray::fromHex("FFFFFFFFFF 86 3E00000000 00 03 0000 05 BE"));
    ASSERT_TRUE(probe.WaitFor(QStringLiteral("Код расширения: 5\n")));

    probe.Write("cf s\ns 0\n3\n");
    EXPECT_EQ(line.ReadRequest().toHex().toUpper(), QByteArray("FFFFFFFFFFFF0203000001"));
    line.Write(QByteArray::fromHex("06 03 00 02 0000 07")); // no preamble, wrong check byte
    ASSERT_TRUE(probe.WaitFor(QStringLiteral("Код расширения: нет данных\n")));
    // An answer nobody asked for is reported like one.
    line.Write(QByteArray::fromHex("FFFF 06 03 00 03 0040 01 47"));
    // Its lines come whenever the block does: wait for the last before typing on.
    ASSERT_TRUE(probe.WaitFor(QStringLiteral("Статус: Требуется внимание\nКод расширения: 1\n"
                                             "Код изготовителя: нет данных\n"
                                             "Тип устройства: нет данных\n"
                                             "Преамбулы: нет данных\n"
                                             "Версии и флаги: нет данных\n"
                                             "Идентификатор: нет данных\n")));
    // Command 510: two command bytes out, FE 01 back and printed as one number; response code
    // 0x40 has no entry in the file, so no text and no field lines.
    probe.Write("s 510\n\n");
    EXPECT_EQ(line.ReadRequest().toHex().toUpper(), QByteArray("FFFFFFFFFFFF0203FE0100FE"));
    line.Write(QByteArray::fromHex("FFFF 06 03 FE01 02 4000 B8"));
    ASSERT_TRUE(probe.WaitFor(QStringLiteral("Статус: 4000\n")));
    probe.Write("q\n");
    const QString out = probe.Finish();
    EXPECT_TRUE(out.contains(QStringLiteral(
        "T: Отправка: FFFFFFFFFFFF 82 3E00000000 00 00 BC\n"
        "T: Данные получены: FFFFFFFFFF 86 3E00000000 00 03 0000 05 BE\nСтатус: Нет ошибок\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("T: Отправка: FFFFFFFFFFFF 02 03 FE01 00 FE\n"
                                            "T: Данные получены: FFFF 06 03 1FE 02 4000 B8\n"
                                            "Статус: 4000\n>")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("T: Данные получены:  06 03 00 02 0000 07\nСтатус: Нет "
                                            "ошибок\nКод расширения: нет данных\n")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(
        "T: Данные получены: FFFF 06 03 00 03 0040 01 47\nСтатус: Требуется внимание\n"
        "Код расширения: 1\n")))
        << out.toStdString();
    EXPECT_EQ(probe.ExitCode(), 0);
}

// On a terminal the prompt offers its default already typed; the user edits it or accepts it.
// Up recalls the lines typed before, not a default accepted unchanged.
TEST_F(EndToEnd, TerminalOffersTheDefaultAndRecallsTypedLines) {
    StartSim();
    const QByteArray program = BinPath("hartprobe").toLocal8Bit();
    const QByteArray workDir = work.path().toLocal8Bit();
    int fd = -1;
    const pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(workDir.constData()) != 0)
            _exit(127);
        setenv("LANG", "ru_RU.UTF-8", 1);
        setenv("TERM", "xterm", 1);
        setenv("QT_LOGGING_RULES", "*=false", 1);
        execl(program.constData(), program.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    QByteArray seen;
    // Reads what the terminal shows until it holds the text count times (at most 5 s).
    auto waitForCount = [&](const QByteArray& text, int count) {
        for (int i = 0; i < 250 && seen.count(text) < count; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[512];
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0)
                    break;
                seen.append(buf, n);
            }
        }
        return seen.count(text) >= count;
    };
    auto waitFor = [&](const QByteArray& text) { return waitForCount(text, 1); };
    auto type = [&](const char* keys) {
        ASSERT_EQ(write(fd, keys, strlen(keys)), static_cast<ssize_t>(strlen(keys)));
    };
    const QByteArray answered = "Статус: Нет ошибок";
    EXPECT_TRUE(waitFor(">"));
    type("cf s\r");
    type("s 0\r");
    EXPECT_TRUE(waitFor("Номер устройства: 0")) << seen.toStdString();
    type("\x7f"
         "1\r"); // the 0 erased, 1 typed
    EXPECT_TRUE(waitForCount(answered, 1)) << seen.toStdString();
    type("s 0\r");
    EXPECT_TRUE(waitFor("Номер устройства: 1")) << seen.toStdString();
    type("\r"); // the offered 1 accepted as it stands
    EXPECT_TRUE(waitForCount(answered, 2)) << seen.toStdString();
    // Up: the last line typed, "s 0", and not the accepted 1.
    type("\x1b[A\r");
    EXPECT_TRUE(waitForCount("Номер устройства: 1", 2)) << seen.toStdString();
    type("\r");
    EXPECT_TRUE(waitForCount(answered, 3)) << seen.toStdString();
    // Up twice: the "1" typed over the offered 0 at the first address prompt, which is no
    // command.
    type("\x1b[A\x1b[A\r");
    EXPECT_TRUE(waitFor("Ошибка: Команда не опознана")) << seen.toStdString();
    type("q\r");
    int status = 0;
    for (int i = 0; i < 250 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        waitFor("never");
    close(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen.toStdString();
    EXPECT_EQ(SimRequests(),
              (std::vector<std::string>{"FFFFFFFFFFFF0201000003", "FFFFFFFFFFFF0201000003",
                                        "FFFFFFFFFFFF0201000003"}));
}

TEST_F(EndToEnd, ScanPrintsTheDevicesOnTheLineAndEnds) {
    // The demo's line with another maker's transmitter on polling address 5.
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:0", "ЛМ-320:0A1B2D:1"};
    config.extraArgs = {"--foreign", "26:06:123456:5"};
    config.linkPath = BinPath("COM1").toStdString();
    sim = std::make_unique<lmsim::SimProcess>(config);
    ASSERT_EQ(sim->Control("set 0A1B2D unit 97"), "ok"); // g/l is an ЛМ-320 unit as well

    ASSERT_TRUE(QFile::remove(work.filePath(QStringLiteral("Protocol.xml"))));

    // Thirteen silent addresses at 2 s each.
    Probe probe(bin.path(), work.path(), {}, {QStringLiteral("--scan")});
    ASSERT_TRUE(probe.Started());
    const QString out = probe.Finish(120000);
    EXPECT_EQ(probe.ExitCode(), 0) << probe.Errors().toStdString();
    const QStringList lines = out.split(u'\n');
    ASSERT_EQ(lines.size(), 7) << out.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("16 × 2 с"))) << out.toStdString();
    EXPECT_EQ(
        lines.mid(1),
        (QStringList{"Адрес опроса  Серийный номер  Тип прибора",
                     "0             0A1B2C          ЛМ-310", "1             0A1B2D          ЛМ-320",
                     "5             123456          другой прибор HART (изготовитель 0x26, "
                     "тип 0x06)",
                     "Найдено приборов: 3", ""}));

    // Command 0 to each polling address, then command 3 to the two analysers.
    const std::vector<std::string> requests = SimRequests();
    ASSERT_EQ(requests.size(), 18u);
    EXPECT_EQ(requests[0], "FFFFFFFFFFFF0200000002");
    EXPECT_EQ(requests[15], "FFFFFFFFFFFF020F00000D");
    EXPECT_EQ(requests[16], "FFFFFFFFFFFF823E010A1B2C030083");
    EXPECT_EQ(requests[17], "FFFFFFFFFFFF823E010A1B2D030082");
    // No Protocol.xml is needed, and the console's default addresses stay as they were.
    EXPECT_FALSE(Options().contains(QStringLiteral("DefShortAddress")));
}

// hartpanel holds the port (exclusive mode): the scan on a terminal says so once, on a line of
// its own, and ends. Root ignores the exclusive mode, so as root hartprobe runs as nobody.
TEST_F(EndToEnd, ScanOfAPortHeldExclusivelyReportsTheOpenErrorOnce) {
    StartSim();
    ASSERT_TRUE(QFile::remove(work.filePath(QStringLiteral("Protocol.xml"))));
    const int holder = ::open(sim->PtyPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    const bool asNobody = geteuid() == 0;
    if (asNobody) {
        for (const QString& path : {bin.path(), work.path(), BinPath("hartprobe"),
                                    QString::fromStdString(sim->PtyPath())})
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0) << path.toStdString();
    }

    const QByteArray program = QFile::encodeName(BinPath("hartprobe"));
    const QByteArray workDir = QFile::encodeName(work.path());
    int fd = -1;
    const pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        if (chdir(workDir.constData()) != 0)
            _exit(127);
        setenv("LANG", "ru_RU.UTF-8", 1);
        setenv("LC_ALL", "ru_RU.UTF-8", 1);
        setenv("TERM", "xterm", 1);
        setenv("QT_LOGGING_RULES", "*=false", 1);
        execl(program.constData(), program.constData(), "--scan", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Everything the terminal shows until the program closes it (at most 20 s).
    QByteArray seen;
    for (int i = 0; i < 1000; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, n);
    }
    close(fd);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 250 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            QThread::msleep(20);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ::close(holder);
    const QString text = QString::fromUtf8(seen);
    ASSERT_TRUE(WIFEXITED(status)) << text.toStdString();
    EXPECT_EQ(WEXITSTATUS(status), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Ошибка открытия порта")), 1) << text.toStdString();
    // The error starts a line of its own: the progress before it was cleared.
    EXPECT_TRUE(
        text.contains(QStringLiteral("Адрес 0 (1 из 16)\r\033[KОшибка: Ошибка открытия порта")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("устройство занято"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Поиск не выполнен"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Адрес 1 "))) << text.toStdString();
    EXPECT_TRUE(SimRequests().empty());
}

} // namespace
