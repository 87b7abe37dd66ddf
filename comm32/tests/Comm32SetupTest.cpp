// Line settings the component requests, and the device a port name resolves to.
#include "Comm32.h"
#include "Comm32TestSupport.h"
#include "HartLine.h"
#include "Termios.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace comm32test;

namespace {

// What a device may report before opening: a cooked terminal at 9600 baud, 7 bits, two stop
// bits and hardware flow control.
termios CookedLine() {
    termios tio{};
    tio.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | INPCK | BRKINT | PARMRK;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    tio.c_cflag = CS7 | CSTOPB | CRTSCTS | HUPCL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 5;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    return tio;
}

struct LineCase {
    const char* name;
    uint32_t baudRate;
    uint32_t bits;
    speed_t speed;
    tcflag_t size;
};

class LineSettings : public testing::TestWithParam<LineCase> {};

TEST_P(LineSettings, OddParityOneStopBitRaw) {
    const LineCase& c = GetParam();
    termios tio = CookedLine();
    ASSERT_TRUE(comm32::FillLineSettings(tio, c.baudRate, c.bits));
    EXPECT_EQ(cfgetispeed(&tio), c.speed);
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB | PARODD));
    EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS | CMSPAR), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP | INPCK | BRKINT | PARMRK), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    // Modem control is left as the device has it: the component drives no line itself.
    EXPECT_EQ(tio.c_cflag & HUPCL, static_cast<tcflag_t>(HUPCL));
}

INSTANTIATE_TEST_SUITE_P(
    Comm32, LineSettings,
    testing::Values(LineCase{"Hart", 1200, 8, B1200, CS8},
                    // Only the low byte of Bits counts.
                    LineCase{"BitsHighBytesIgnored", 1200, 0x0108, B1200, CS8},
                    LineCase{"SevenBits", 9600, 7, B9600, CS7},
                    LineCase{"FastLine", 115200, 5, B115200, CS5},
                    // Zero means "not set": the device's own speed and size stay.
                    LineCase{"SpeedNotSet", 0, 8, B9600, CS8},
                    LineCase{"BitsNotSet", 2400, 0, B2400, CS7}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(Comm32LineSettings, RejectsWhatTheLineCannotTake) {
    const struct {
        uint32_t baudRate;
        uint32_t bits;
    } cases[] = {{1234, 8}, {1200, 4}, {1200, 9}, {1200, 0x10}, {4000000000u, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baudRate << " baud, bits " << c.bits);
        termios tio = CookedLine();
        const termios before = tio;
        EXPECT_FALSE(comm32::FillLineSettings(tio, c.baudRate, c.bits));
        EXPECT_EQ(memcmp(&tio, &before, sizeof tio), 0) << "settings changed on rejection";
    }
}

TEST(Comm32LineSettings, StopBits) {
    const struct {
        uint32_t stopBits;
        bool accepted;
        tcflag_t cstopb;
    } cases[] = {{0, true, 0}, {1, true, 0}, {2, true, CSTOPB}, {3, false, 0}, {8, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stopBits << " stop bits");
        termios tio = CookedLine(); // two stop bits before
        const termios before = tio;
        ASSERT_EQ(comm32::FillLineSettings(tio, 1200, 8, c.stopBits), c.accepted);
        if (c.accepted)
            EXPECT_EQ(tio.c_cflag & CSTOPB, c.cstopb);
        else
            EXPECT_EQ(memcmp(&tio, &before, sizeof tio), 0) << "settings changed on rejection";
    }
}

// The device as another program left it: 9600 bit/s, two stop bits.
void LeaveCooked(const PtyPeer& peer) {
    termios tio{};
    ASSERT_EQ(tcgetattr(peer.MasterFd(), &tio), 0);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag |= CSTOPB;
    ASSERT_EQ(tcsetattr(peer.MasterFd(), TCSANOW, &tio), 0);
}

// The settings the line has once the component opened it, read from its other side. A
// pseudo-terminal keeps no parity and always 8 data bits: those are checked on the termios
// values above.
termios LineAsOpened(const PtyPeer& peer) {
    termios tio{};
    EXPECT_EQ(tcgetattr(peer.MasterFd(), &tio), 0);
    return tio;
}

TEST(Comm32LineSettings, StopBitsReachTheLine) {
    const struct {
        uint32_t stopBits;
        tcflag_t cstopb;
    } cases[] = {{1, 0}, {2, CSTOPB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stopBits << " stop bits");
        PtyPeer peer;
        LeaveCooked(peer);
        TComm32 comm;
        comm.SetCommPort(peer.SlavePath());
        comm.SetBaudRate(2400);
        comm.SetBits(8);
        comm.SetStopBits(c.stopBits);
        ASSERT_EQ(OpenError(comm), QString());
        const termios tio = LineAsOpened(peer);
        EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B2400));
        EXPECT_EQ(tio.c_cflag & CSTOPB, c.cstopb);
    }
}

TEST(Comm32LineSettings, StopBitsTheLineCannotTakeRefuseTheOpening) {
    PtyPeer peer;
    TComm32 comm;
    comm.SetCommPort(peer.SlavePath());
    comm.SetBaudRate(1200);
    comm.SetBits(8);
    comm.SetStopBits(3);
    EXPECT_EQ(OpenError(comm).section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Ошибка открытия порта"));
    EXPECT_FALSE(comm.IsOpen());
}

TEST(HartLine, OpensAt1200BitsPerSecondAndOneStopBit) {
    PtyPeer peer;
    LeaveCooked(peer);
    TComm32 comm;
    comm32::SetUpHartLine(comm);
    comm.SetCommPort(peer.SlavePath());
    ASSERT_EQ(OpenError(comm), QString());
    const termios tio = LineAsOpened(peer);
    EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B1200));
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B1200));
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
}

// A field device may pause inside an answer; a pause far shorter than the line's read
// interval does not split it.
TEST(HartLine, AnswerWithAShortPauseIsOneChunk) {
    PtyPeer peer;
    TComm32 comm;
    Recorder received;
    received.Attach(comm);
    comm32::SetUpHartLine(comm);
    comm.SetCommPort(peer.SlavePath());
    ASSERT_EQ(OpenError(comm), QString());
    peer.Write("\xFF\xFF\x86\x3E");
    RunFor(30);
    peer.Write("\x01\x0A");
    ASSERT_TRUE(WaitFor([&] { return !received.chunks.empty(); }, 3000));
    RunFor(400); // a piece split off would arrive by now
    EXPECT_EQ(received.chunks, std::vector<QByteArray>{QByteArray("\xFF\xFF\x86\x3E\x01\x0A")});
}

TEST(Comm32PortNames, ResolveWithoutLinks) {
    const struct {
        const char* name;
        const char* device;
    } cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/tmp/some/COM3", "/tmp/some/COM3"},
        {"COM93", "/dev/ttyS92"},
        {"COM1000", "/dev/ttyS999"},
        {"ttyUSB0", "ttyUSB0"},
        {"COM", "COM"},
        {"COM0", "COM0"},
        {"COMx", "COMx"},
        {"COM 2", "COM 2"},
        {"xCOM2", "xCOM2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TComm32::ResolvePortName(QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.device))
            << c.name;
}

// A COMn link next to the program is created for the test and removed afterwards.
class ProgramFolderLink : public testing::Test {
protected:
    // Numbers of their own, so that test programs running side by side in the same folder
    // never share a link.
    static int Number(int offset) { return 50000 + (getpid() % 10000) * 2 + offset; }
    static QString Name(int offset) { return QStringLiteral("COM%1").arg(Number(offset)); }

    QString Link(const QString& name, const QString& target) {
        const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
        QFile::remove(path);
        EXPECT_EQ(
            symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        links_.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const QString& path : links_)
            QFile::remove(path);
    }

private:
    QStringList links_;
};

TEST_F(ProgramFolderLink, LinkInProgramFolderWins) {
    PtyPeer peer;
    const QString link = Link(Name(0), peer.SlavePath());
    EXPECT_EQ(TComm32::ResolvePortName(Name(0)), link);
    // Another number still falls back to the serial device.
    EXPECT_EQ(TComm32::ResolvePortName(Name(1)), QStringLiteral("/dev/ttyS%1").arg(Number(1) - 1));

    TComm32 comm;
    Recorder received;
    received.Attach(comm);
    comm.SetCommPort(Name(0));
    comm.SetBaudRate(1200);
    comm.SetBits(8);
    ASSERT_NO_THROW(comm.OpenPort());
    peer.Write("via link");
    ASSERT_TRUE(WaitFor([&] { return received.Bytes() >= 8; }, 2000));
    EXPECT_EQ(received.All(), QByteArray("via link"));
}

TEST_F(ProgramFolderLink, DanglingLinkIsUsedAndFailsToOpen) {
    const QString link = Link(Name(1), QStringLiteral("/nonexistent/ttyUSB9"));
    EXPECT_EQ(TComm32::ResolvePortName(Name(1)), link);
    TComm32 comm;
    comm.SetCommPort(Name(1));
    comm.SetBaudRate(1200);
    comm.SetBits(8);
    EXPECT_EQ(OpenError(comm).section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Ошибка открытия порта"));
    EXPECT_FALSE(comm.IsOpen());
}

// COMn links in a folder set for the process, as a program points it at the user's data folder.
class LinkFolderPorts : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TComm32::SetLinkFolder(dir.path());
    }
    void TearDown() override { TComm32::SetLinkFolder(QString()); }

    // Creates or replaces the link `name` in the folder.
    QString LinkTo(const QString& name, const QString& target) {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        EXPECT_EQ(
            symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        return path;
    }
    static void Configure(TComm32& comm, const QString& name) {
        comm.SetCommPort(name);
        comm.SetBaudRate(1200);
        comm.SetBits(8);
    }
    // The error's lines: the component's text, then the device with the reason.
    static QStringList OpenErrorLines(TComm32& comm) {
        return OpenError(comm).split(QLatin1Char('\n'));
    }

    QTemporaryDir dir;
};

TEST_F(LinkFolderPorts, LinkInTheSetFolderIsThePort) {
    EXPECT_EQ(TComm32::LinkFolder(), dir.path());
    PtyPeer peer;
    const QString link = LinkTo("COM3", peer.SlavePath());
    EXPECT_EQ(TComm32::ResolvePortName("COM3"), link);
    // A number never linked still means the machine's serial device.
    EXPECT_EQ(TComm32::ResolvePortName("COM4"), QStringLiteral("/dev/ttyS3"));

    TComm32 comm;
    Recorder received;
    received.Attach(comm);
    Configure(comm, "COM3");
    ASSERT_NO_THROW(comm.OpenPort());
    peer.Write("via folder");
    ASSERT_TRUE(WaitFor([&] { return received.Bytes() >= 10; }, 2000));
    EXPECT_EQ(received.All(), QByteArray("via folder"));
}

// The link vanishes for a moment (a simulator restarting, udev recreating it on replug) while
// the owner reopens the port: the open fails and names the link, it never takes
// /dev/ttyS<n-1>, and it succeeds once the link is back.
TEST_F(LinkFolderPorts, LinkMissingDuringAReopenFailsThenRecovers) {
    auto first = std::make_unique<PtyPeer>();
    const QString link = LinkTo("COM5", first->SlavePath());
    TComm32 comm;
    Recorder received;
    received.Attach(comm);
    Configure(comm, "COM5");
    ASSERT_NO_THROW(comm.OpenPort());
    comm.ClosePort();

    ASSERT_TRUE(QFile::remove(link));
    first.reset();
    EXPECT_EQ(TComm32::ResolvePortName("COM5"), link);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QStringList lines = OpenErrorLines(comm);
        ASSERT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("Ошибка открытия порта"));
        EXPECT_TRUE(lines[1].startsWith(link + QStringLiteral(": "))) << lines[1].toStdString();
        EXPECT_FALSE(comm.IsOpen());
    }

    PtyPeer second;
    LinkTo("COM5", second.SlavePath());
    ASSERT_TRUE(OpenError(comm).isEmpty());
    second.Write("back");
    ASSERT_TRUE(WaitFor([&] { return received.Bytes() >= 4; }, 2000));
    EXPECT_EQ(received.All(), QByteArray("back"));
    const uint8_t out[] = {0x82};
    ASSERT_TRUE(comm.SendData(out, 1));
    EXPECT_EQ(second.Read(1, 2000), QByteArray("\x82"));
}

// A link to a device that is gone (the modem unplugged) is the port: the open fails with the
// link, its target and the reason, and succeeds once the device is there again.
TEST_F(LinkFolderPorts, DanglingLinkFailsWithTheReasonUntilTheDeviceIsBack) {
    const QString device = dir.filePath("ttyUSB9");
    const QString link = LinkTo("COM6", device);
    EXPECT_EQ(TComm32::ResolvePortName("COM6"), link);
    TComm32 comm;
    Configure(comm, "COM6");
    const QStringList lines = OpenErrorLines(comm);
    ASSERT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Ошибка открытия порта"));
    EXPECT_TRUE(lines[1].startsWith(link)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(device + QStringLiteral(": "))) << lines[1].toStdString();
    EXPECT_FALSE(comm.IsOpen());

    // The device appears again under the name the link points at.
    PtyPeer peer;
    ASSERT_EQ(symlink(QFile::encodeName(peer.SlavePath()).constData(),
                      QFile::encodeName(device).constData()),
              0);
    EXPECT_TRUE(OpenError(comm).isEmpty());
    EXPECT_TRUE(comm.IsOpen());
}

// An open refused for lack of permission says so and what to do, below the component's text.
TEST(Comm32Access, PermissionDeniedTellsHowToGetAccess) {
    PtyPeer peer;
    const QByteArray slave = QFile::encodeName(peer.SlavePath());
    QString message;
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(slave.constData(), 0), 0);
        TComm32 comm;
        comm.SetCommPort(peer.SlavePath());
        message = OpenError(comm);
    } else {
        // Root may open anything: an ordinary user tries in a child process.
        ASSERT_EQ(chmod(slave.constData(), 0600), 0);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            TComm32 comm;
            comm.SetCommPort(peer.SlavePath());
            const QByteArray text = OpenError(comm).toUtf8();
            const bool written = ::write(pipeFds[1], text.constData(), text.size()) == text.size();
            _exit(written ? 0 : 3);
        }
        ::close(pipeFds[1]);
        QByteArray text;
        char buffer[1024];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        message = QString::fromUtf8(text);
    }
    const QStringList lines = message.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << message.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Ошибка открытия порта"));
    EXPECT_TRUE(lines[1].startsWith(peer.SlavePath() + QStringLiteral(": ")))
        << lines[1].toStdString();
    // The device's mode lets no group in (0000 for an ordinary user, 0600 owned by root for
    // root's child): no group to join, but the owner, group and mode.
    const QString mode = geteuid() != 0 ? QStringLiteral("права --------- (0000)")
                                        : QStringLiteral("права rw------- (0600)");
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Нет прав на доступ к порту.")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(mode)) << lines[2].toStdString();
    EXPECT_FALSE(lines[2].contains(QStringLiteral("usermod"))) << lines[2].toStdString();
}

} // namespace
