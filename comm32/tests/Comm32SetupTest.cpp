// Line settings the component requests, and the device a port name resolves to.
#include "Comm32.h"
#include "Comm32TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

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
    ASSERT_TRUE(comm.OpenPort());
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
    EXPECT_EQ(OpenError(comm), QStringLiteral("Ошибка открытия порта"));
    EXPECT_FALSE(comm.IsOpen());
}

} // namespace
