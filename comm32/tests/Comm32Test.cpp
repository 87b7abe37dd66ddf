// The serial component over pseudo-terminals: opening, chunking, writing, closing, hang-ups.
#include "Comm32.h"
#include "Comm32TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <poll.h>
#include <termios.h>

using namespace comm32test;

namespace {

// ClosePort must not hang on a pending read or write; a second is far more than it needs and
// far less than "waits for ever".
constexpr int kCloseLimitMs = 1000;

QByteArray Pattern(int size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed) % 251);
    return bytes;
}

TEST(Comm32, NewComponentIsClosedAndSendsNothing) {
    TComm32 comm;
    EXPECT_FALSE(comm.IsOpen());
    const uint8_t byte = 0x55;
    EXPECT_FALSE(comm.SendData(&byte, 1));
}

// A speed never set keeps what the device has; the stop bits become one. (A pseudo-terminal
// always keeps 8 data bits and no parity: those settings are checked on the termios values.)
TEST(Comm32, UnsetSpeedKeepsTheDevicesOwn) {
    PtyPeer peer;
    // The device as another program left it: 9600 bit/s, two stop bits.
    termios before{};
    ASSERT_EQ(tcgetattr(peer.MasterFd(), &before), 0);
    cfsetispeed(&before, B9600);
    cfsetospeed(&before, B9600);
    before.c_cflag |= CSTOPB;
    ASSERT_EQ(tcsetattr(peer.MasterFd(), TCSANOW, &before), 0);

    TComm32 comm;
    comm.SetCommPort(peer.SlavePath());
    ASSERT_EQ(OpenError(comm), QString());
    termios tio{};
    ASSERT_EQ(tcgetattr(peer.MasterFd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
}

// A component never given a port name opens COM2: its failed opening names that device.
TEST(Comm32, UnnamedComponentOpensComTwo) {
    TComm32 comm;
    const QString error = OpenError(comm);
    if (error.isEmpty())
        GTEST_SKIP() << "COM2 of this machine opens";
    EXPECT_TRUE(
        error.section(QLatin1Char('\n'), 1, 1)
            .startsWith(TComm32::ResolvePortName(QStringLiteral("COM2")) + QStringLiteral(": ")))
        << error.toStdString();
}

struct OpenErrorCase {
    const char* name;
    std::function<QString(const QTemporaryDir&)> path;
    uint32_t baudRate;
    const char* message;
};

class OpenErrors : public testing::TestWithParam<OpenErrorCase> {};

TEST_P(OpenErrors, RaiseAndStayClosed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile regular(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    PtyPeer peer;

    TComm32 comm;
    const QString device = GetParam().path ? GetParam().path(dir) : peer.SlavePath();
    comm.SetCommPort(device);
    comm.SetBaudRate(GetParam().baudRate);
    comm.SetBits(8);
    // The component's text first, then the device and the reason on a line of their own.
    const QStringList lines = OpenError(comm).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8(GetParam().message));
    EXPECT_TRUE(lines[1].startsWith(device + QStringLiteral(": ")) &&
                lines[1].size() > device.size() + 2)
        << lines[1].toStdString();
    EXPECT_FALSE(comm.IsOpen());
    const uint8_t byte = 1;
    EXPECT_FALSE(comm.SendData(&byte, 1));
    comm.ClosePort();
}

INSTANTIATE_TEST_SUITE_P(
    Comm32, OpenErrors,
    testing::Values(
        OpenErrorCase{"MissingDevice",
                      [](const QTemporaryDir& d) { return d.filePath(QStringLiteral("ttyNone")); },
                      1200, "Ошибка открытия порта"},
        OpenErrorCase{"RegularFile",
                      [](const QTemporaryDir& d) { return d.filePath(QStringLiteral("plain")); },
                      1200, "Неверный указатель. "},
        OpenErrorCase{"Directory", [](const QTemporaryDir& d) { return d.path(); }, 1200,
                      "Ошибка открытия порта"},
        // A character device that is no serial line.
        OpenErrorCase{"NotATerminal",
                      [](const QTemporaryDir&) { return QStringLiteral("/dev/null"); }, 1200,
                      "Ошибка открытия порта"},
        // A line speed the driver has no setting for must not open at some other speed.
        OpenErrorCase{"UnsupportedSpeed", nullptr, 1234, "Ошибка открытия порта"}),
    [](const testing::TestParamInfo<OpenErrorCase>& info) { return info.param.name; });

class Comm32Port : public testing::Test {
protected:
    PtyPeer peer;
    TComm32 comm;
    Recorder received;

    void SetUp() override { received.Attach(comm); }

    // One byte each way proves the port works.
    void ExpectExchange(TComm32& port, Recorder& recorder) {
        const size_t before = recorder.chunks.size();
        peer.Write("\x42");
        ASSERT_TRUE(WaitFor([&] { return recorder.chunks.size() > before; }, 2000));
        EXPECT_EQ(recorder.chunks.back(), QByteArray("\x42"));
        const uint8_t out[] = {0x82, 0x00};
        ASSERT_TRUE(port.SendData(out, sizeof out));
        EXPECT_EQ(peer.Read(2, 2000), QByteArray("\x82\x00", 2));
    }
};

TEST_F(Comm32Port, OpenTwiceRaisesAndKeepsThePortWorking) {
    OpenOn(comm, peer, 30);
    EXPECT_EQ(OpenError(comm), QStringLiteral("Порт уже открыт"));
    EXPECT_TRUE(comm.IsOpen());
    ExpectExchange(comm, received);
}

TEST_F(Comm32Port, SecondComponentCannotOpenTheSameDevice) {
    OpenOn(comm, peer, 30);
    TComm32 other;
    other.SetCommPort(peer.SlavePath());
    other.SetBaudRate(1200);
    other.SetBits(8);
    const QStringList lines = OpenError(other).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("Ошибка открытия порта"));
    EXPECT_TRUE(lines.value(1).startsWith(peer.SlavePath() + QStringLiteral(": ")))
        << lines.join(" | ").toStdString();
    EXPECT_FALSE(other.IsOpen());
    ExpectExchange(comm, received);

    comm.ClosePort();
    Recorder otherReceived;
    otherReceived.Attach(other);
    EXPECT_TRUE(OpenError(other).isEmpty());
    ExpectExchange(other, otherReceived);
}

TEST_F(Comm32Port, CloseTwiceAndSendAfterCloseAreHarmless) {
    comm.ClosePort();
    OpenOn(comm, peer, 30);
    comm.ClosePort();
    comm.ClosePort();
    EXPECT_FALSE(comm.IsOpen());
    const uint8_t byte = 7;
    EXPECT_FALSE(comm.SendData(&byte, 1));
}

TEST_F(Comm32Port, ReopenAfterClose) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        OpenOn(comm, peer, 30);
        ExpectExchange(comm, received);
        comm.ClosePort();
        EXPECT_FALSE(comm.IsOpen());
    }
}

TEST_F(Comm32Port, NothingOfAClosedLineReachesTheOwnerAfterReopen) {
    // A chunk collected but not yet delivered when the port closes is dropped with it.
    OpenOn(comm, peer, 30);
    peer.Write("old");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // collected and posted
    comm.ClosePort();
    // Bytes that arrive while the port is closed wait in the driver; the next open drops them.
    peer.Write("stale");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    OpenOn(comm, peer, 30);
    peer.Write("\x42");
    ASSERT_TRUE(WaitFor([&] { return !received.chunks.empty(); }, 2000));
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(received.chunks, std::vector<QByteArray>{QByteArray("\x42")});
}

TEST_F(Comm32Port, OpensThroughAConfiguredLineAndDestructorCloses) {
    {
        TComm32 scoped;
        OpenOn(scoped, peer, 30);
        // The master side reports the slave's settings. Parity cannot be read back from a
        // pseudo-terminal; the requested settings are checked in Comm32SetupTest.
        termios tio{};
        ASSERT_EQ(tcgetattr(peer.MasterFd(), &tio), 0);
        EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B1200));
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    }
    // Destroying the open component released the device.
    OpenOn(comm, peer, 30);
    ExpectExchange(comm, received);
}

struct ChunkCase {
    const char* name;
    int readInterval;
    std::vector<QByteArray> pieces; // written one byte every byteGapMs
    int byteGapMs;
    int pieceGapMs;                 // silence between pieces
    std::vector<QByteArray> chunks; // expected deliveries
};

class Chunking : public testing::TestWithParam<ChunkCase> {};

TEST_P(Chunking, SilenceEndsAChunk) {
    const ChunkCase& c = GetParam();
    PtyPeer peer;
    TComm32 comm;
    Recorder received;
    received.Attach(comm);
    OpenOn(comm, peer, c.readInterval);
    for (size_t i = 0; i < c.pieces.size(); ++i) {
        if (i > 0)
            RunFor(c.pieceGapMs);
        WritePaced(peer, c.pieces[i], c.byteGapMs);
    }
    WaitFor([&] { return received.chunks.size() >= c.chunks.size(); }, 3000);
    // Let a chunk wrongly split off arrive too.
    RunFor(2 * c.readInterval);
    EXPECT_EQ(received.chunks, c.chunks);
    EXPECT_EQ(received.hangups, 0);
    EXPECT_TRUE(received.onOwnerThread);
}

INSTANTIATE_TEST_SUITE_P(
    Comm32, Chunking,
    testing::Values(
        ChunkCase{"BurstWithShortGapsIsOneChunk",
                  200,
                  {"\xFF\xFF\x86\x01\x02"},
                  10,
                  0,
                  {"\xFF\xFF\x86\x01\x02"}},
        // The intervals are wide so that a loaded machine's scheduling delays cannot split a
        // burst; the gaps between pieces are several intervals long.
        ChunkCase{
            "GapLongerThanIntervalSplits", 150, {"first", "second"}, 2, 600, {"first", "second"}},
        ChunkCase{"ThreeAnswersThreeChunks", 150, {"a", "bc", "def"}, 2, 600, {"a", "bc", "def"}}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return info.param.name; });

TEST_F(Comm32Port, LongBurstArrivesInChunksOfAtMost2048InOrder) {
    OpenOn(comm, peer, 150);
    const QByteArray sent = Pattern(5000, 3);
    peer.Write(sent);
    ASSERT_TRUE(WaitFor([&] { return received.Bytes() >= sent.size(); }, 5000));
    EXPECT_EQ(received.All(), sent);
    // The bytes came faster than the silence interval, so only the buffer size splits them.
    EXPECT_GE(received.chunks.size(), 3u);
    for (const QByteArray& chunk : received.chunks)
        EXPECT_LE(chunk.size(), 2048);
    EXPECT_TRUE(received.onOwnerThread);
}

// Without a silence interval a chunk is what has arrived, never a wait for a full buffer.
TEST_F(Comm32Port, ZeroIntervalDeliversWhatHasArrived) {
    OpenOn(comm, peer, 0);
    peer.Write("abc");
    ASSERT_TRUE(WaitFor([&] { return received.Bytes() >= 3; }, 2000));
    EXPECT_EQ(received.All(), QByteArray("abc"));
}

TEST_F(Comm32Port, BlocksQueuedBackToBackArriveInOrderAndComplete) {
    OpenOn(comm, peer, 30);
    const QByteArray first = Pattern(6000, 1);
    const QByteArray second = Pattern(6000, 100);
    // Queued while the peer reads nothing, so the first block waits for room in the line.
    ASSERT_TRUE(comm.SendData(reinterpret_cast<const uint8_t*>(first.constData()), first.size()));
    ASSERT_TRUE(comm.SendData(reinterpret_cast<const uint8_t*>(second.constData()), second.size()));
    EXPECT_EQ(peer.Read(12000, 5000), first + second);
}

TEST_F(Comm32Port, EmptyBlockIsAcceptedAndSendsNothing) {
    OpenOn(comm, peer, 30);
    EXPECT_TRUE(comm.SendData(nullptr, 0));
    const uint8_t marker = 0x5A;
    ASSERT_TRUE(comm.SendData(&marker, 1));
    EXPECT_EQ(peer.Read(1, 2000), QByteArray("\x5A"));
    EXPECT_FALSE(comm.SendData(nullptr, 5));
}

struct CommEventCase {
    const char* name;
    QByteArray chunk;
    bool delivered;
};

class CommEventChunks : public testing::TestWithParam<CommEventCase> {};

TEST_P(CommEventChunks, StatusTextIsDropped) {
    constexpr int kInterval = 40;
    PtyPeer peer;
    TComm32 comm;
    Recorder received;
    received.Attach(comm);
    OpenOn(comm, peer, kInterval);
    peer.Write(GetParam().chunk);
    RunFor(6 * kInterval);
    // A following answer shows that the chunk before it has been handled.
    peer.Write("next");
    ASSERT_TRUE(WaitFor(
        [&] { return !received.chunks.empty() && received.chunks.back() == "next"; }, 3000));
    std::vector<QByteArray> expected;
    if (GetParam().delivered)
        expected.push_back(GetParam().chunk);
    expected.push_back("next");
    EXPECT_EQ(received.chunks, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Comm32, CommEventChunks,
    testing::Values(CommEventCase{"Exact", "Comm Event", false},
                    CommEventCase{"WithText", "Comm Event 12", false},
                    CommEventCase{"ZeroAfterMarker", QByteArray("Comm Event\0\x01\x02", 13), false},
                    CommEventCase{"OneLetterShort", "Comm Even", true},
                    CommEventCase{"OtherTenthByte", "Comm EvenX", true},
                    CommEventCase{"LowerCase", "comm event", true},
                    CommEventCase{"ZeroFirst", QByteArray("\0Comm Event", 11), true},
                    CommEventCase{"ZeroInsideMarker", QByteArray("Comm Eve\0nt", 11), true}),
    [](const testing::TestParamInfo<CommEventCase>& info) { return info.param.name; });

TEST_F(Comm32Port, CloseAbortsAPendingRead) {
    OpenOn(comm, peer, 30);
    RunFor(50);
    QElapsedTimer timer;
    timer.start();
    comm.ClosePort();
    EXPECT_LT(timer.elapsed(), kCloseLimitMs);
    EXPECT_FALSE(comm.IsOpen());
    // Both threads are gone and the device closed: the peer sees the line hung up.
    pollfd fd{peer.MasterFd(), POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 0), 1);
    EXPECT_TRUE(fd.revents & POLLHUP);
}

TEST_F(Comm32Port, CloseAbortsAPendingWriteAndTheLineStaysUsable) {
    OpenOn(comm, peer, 30);
    const QByteArray big = Pattern(60000, 9);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(comm.SendData(reinterpret_cast<const uint8_t*>(big.constData()), big.size()));
    RunFor(100); // the writer is now waiting for room, the peer reads nothing
    QElapsedTimer timer;
    timer.start();
    comm.ClosePort();
    EXPECT_LT(timer.elapsed(), kCloseLimitMs);
    EXPECT_LT(peer.Drain(100).size(), 3 * big.size());

    OpenOn(comm, peer, 30);
    peer.Drain(100);
    ExpectExchange(comm, received);
}

TEST_F(Comm32Port, VanishedLineGivesOneHangupAndNoBusyLoop) {
    OpenOn(comm, peer, 30);
    peer.Write("last");
    ASSERT_TRUE(WaitFor([&] { return !received.chunks.empty(); }, 2000));
    peer.CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return received.hangups > 0; }, 2000));

    const double cpuBefore = ProcessCpuSeconds();
    RunFor(1000);
    // A thread spinning on the dead line would burn about a whole second here.
    EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.5);
    EXPECT_EQ(received.hangups, 1);
    EXPECT_EQ(received.chunks, std::vector<QByteArray>{"last"});
    EXPECT_TRUE(received.onOwnerThread);

    // Once the hang-up has reached the owner, a block for the dead line is refused, the first
    // one already, instead of being accepted and dropped; no second hang-up follows.
    const uint8_t byte = 1;
    EXPECT_FALSE(comm.SendData(&byte, 1));
    EXPECT_FALSE(comm.SendData(&byte, 1));
    RunFor(50);
    EXPECT_EQ(received.hangups, 1);
    EXPECT_TRUE(comm.IsOpen());
    comm.ClosePort();
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(Comm32Port, LineThatWentAwayRefusesBlocksBeforeItsHangupIsDelivered) {
    OpenOn(comm, peer, 30);
    const uint8_t byte = 0x5A;
    ASSERT_TRUE(comm.SendData(&byte, 1));
    ASSERT_EQ(peer.Read(1, 2000), QByteArray("\x5A"));
    peer.CloseMaster();
    // No event loop has run since: the owner has not heard of the hang-up yet.
    EXPECT_EQ(received.hangups, 0);
    EXPECT_FALSE(comm.SendData(&byte, 1));
    ASSERT_TRUE(WaitFor([&] { return received.hangups > 0; }, 2000));
    EXPECT_FALSE(comm.SendData(&byte, 1));
    RunFor(50);
    EXPECT_EQ(received.hangups, 1);
}

TEST_F(Comm32Port, ReopenAfterAHangupServesTheNewLine) {
    OpenOn(comm, peer, 30);
    peer.CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return received.hangups > 0; }, 2000));
    // The owner closes the component and opens it again on a line that is back.
    comm.ClosePort();
    PtyPeer next;
    OpenOn(comm, next, 30);
    const uint8_t out[] = {'o', 'k'};
    ASSERT_TRUE(comm.SendData(out, sizeof out));
    EXPECT_EQ(next.Read(2, 2000), QByteArray("ok"));
    next.Write("back");
    ASSERT_TRUE(WaitFor([&] { return received.Bytes() >= 4; }, 2000));
    EXPECT_EQ(received.All(), QByteArray("back"));
    EXPECT_EQ(received.hangups, 1);
}

TEST_F(Comm32Port, HandlerMayCloseThePort) {
    OpenOn(comm, peer, 30);
    comm.OnReceiveData = [&](TComm32* sender, const uint8_t*, uint16_t) {
        sender->ClosePort();
        received.chunks.push_back("closed");
    };
    peer.Write("x");
    ASSERT_TRUE(WaitFor([&] { return !received.chunks.empty(); }, 2000));
    EXPECT_FALSE(comm.IsOpen());
}

} // namespace
