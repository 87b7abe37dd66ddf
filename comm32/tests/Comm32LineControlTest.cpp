// The component's RTS and DTR handling, with a double of the modem-control calls that also
// notes how many bytes the other end of the pseudo-terminal holds at each call, so the order
// RTS up -> write -> drain -> RTS down shows for each block. A pseudo-terminal carries no RTS:
// the double stands for the modem lines, the terminal only carries the data.
#include "Comm32.h"
#include "Comm32TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace comm32test;

namespace {

using Calls = std::vector<std::string>;

class PeerWatchingModem : public comm32::IModemControl {
public:
    explicit PeerWatchingModem(int peerFd) : peerFd_(peerFd) {}

    bool rs485Offered = true;

    Calls Taken() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    bool SetRts(int, bool raised) override { return Record(raised ? "RTS up" : "RTS down"); }
    bool SetDtr(int, bool raised) override { return Record(raised ? "DTR up" : "DTR down"); }
    bool Drain(int fd) override {
        ::tcdrain(fd);
        // A pseudo-terminal hands the written bytes to its other end a moment later: the count
        // is taken once it has settled.
        int last = -1;
        for (int i = 0; i < 200; ++i) {
            const int now = Pending();
            if (now == last && now > 0)
                break;
            last = now;
            ::usleep(10000);
        }
        return Record("drain");
    }
    void Sleep(std::chrono::microseconds time) override {
        Record("sleep " + std::to_string(time.count()));
    }
    bool EnterRs485(int, int before, int after) override {
        Record("RS-485 " + std::to_string(before) + " " + std::to_string(after));
        return rs485Offered;
    }
    void LeaveRs485(int) override { Record("RS-485 left"); }

private:
    int Pending() const {
        int pending = 0;
        ::ioctl(peerFd_, FIONREAD, &pending);
        return pending;
    }
    // Each call with the bytes the peer can read at that moment.
    bool Record(const std::string& call) {
        const int pending = Pending();
        std::lock_guard lock(mutex_);
        calls_.push_back(call + " @" + std::to_string(pending));
        return true;
    }

    int peerFd_;
    std::mutex mutex_;
    Calls calls_;
};

comm32::TLineControl Control(comm32::TRtsMode rts, int before, int after, comm32::TDtrMode dtr) {
    comm32::TLineControl c;
    c.Rts = rts;
    c.DelayBeforeMs = before;
    c.DelayAfterMs = after;
    c.Dtr = dtr;
    return c;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Comm32LineControl : public testing::Test {
protected:
    void SetUp() override {
        modem = std::make_shared<PeerWatchingModem>(peer.MasterFd());
        comm.SetModemControl(modem);
        comm.SetCommsLogFileName(dir.filePath(QStringLiteral("comm.log")));
    }
    // Two blocks of three bytes, read at the other end once the double has seen `calls`
    // calls (the other end is not read meanwhile, so the double sees what arrived).
    void SendTwoBlocks(std::size_t calls) {
        const uint8_t first[] = {0x01, 0x02, 0x03};
        const uint8_t second[] = {0x04, 0x05, 0x06};
        ASSERT_TRUE(comm.SendData(first, 3));
        ASSERT_TRUE(comm.SendData(second, 3));
        for (int i = 0; i < 1000 && modem->Taken().size() < calls; ++i)
            ::usleep(10000);
        EXPECT_EQ(peer.Read(6, 3000), QByteArray("\x01\x02\x03\x04\x05\x06", 6));
    }
    QByteArray Log() { return ReadFile(dir.filePath(QStringLiteral("comm.log"))); }

    QTemporaryDir dir;
    PtyPeer peer;
    TComm32 comm;
    std::shared_ptr<PeerWatchingModem> modem;
};

TEST_F(Comm32LineControl, DefaultMakesNoModemControlCall) {
    EXPECT_EQ(comm.LineControl(), comm32::TLineControl{});
    OpenOn(comm, peer, 30);
    SendTwoBlocks(0);
    comm.ClosePort();
    EXPECT_TRUE(modem->Taken().empty());
    EXPECT_TRUE(Log().contains("Line control: RTS not driven; DTR as the driver sets it\r\n"));
}

TEST_F(Comm32LineControl, KeyedRtsAroundEachBlock) {
    comm.SetLineControl(Control(comm32::TRtsMode::Keyed, 5, 2, comm32::TDtrMode::Raised));
    OpenOn(comm, peer, 30);
    SendTwoBlocks(14);
    comm.ClosePort();
    // Opening: RTS dropped, DTR raised. Each block: RTS up with nothing written yet, the delay
    // before, the block on the line by the drain, one character's time at 1200 bit/s and the
    // delay after, RTS down.
    EXPECT_EQ(modem->Taken(),
              (Calls{"RTS down @0", "DTR up @0", "RTS up @0", "sleep 5000 @0", "drain @3",
                     "sleep 9167 @3", "sleep 2000 @3", "RTS down @3", "RTS up @3", "sleep 5000 @3",
                     "drain @6", "sleep 9167 @6", "sleep 2000 @6", "RTS down @6"}));
    EXPECT_TRUE(Log().contains("Line control: RTS keyed per block, 5 ms before, 2 ms after the "
                               "last character; DTR held raised\r\n"));
}

TEST_F(Comm32LineControl, Rs485ModeIsEnteredAndLeftAndKeysNothingItself) {
    comm.SetLineControl(Control(comm32::TRtsMode::Rs485, 3, 1, comm32::TDtrMode::Driver));
    OpenOn(comm, peer, 30);
    SendTwoBlocks(1);
    comm.ClosePort();
    // Left at closing, after the blocks were read at the other end.
    EXPECT_EQ(modem->Taken(), (Calls{"RS-485 3 1 @0", "RS-485 left @0"}));
}

TEST_F(Comm32LineControl, Rs485ModeTheDriverLacksFallsBackToKeying) {
    modem->rs485Offered = false;
    comm.SetLineControl(Control(comm32::TRtsMode::Rs485, 0, 0, comm32::TDtrMode::Driver));
    OpenOn(comm, peer, 30);
    SendTwoBlocks(2 + 2 * 5);
    comm.ClosePort();
    const Calls calls = modem->Taken();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "RS-485 0 0 @0");
    EXPECT_EQ(calls[1], "RTS down @0");
    EXPECT_EQ(calls[2], "RTS up @0");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "RS-485 left @0"), 0);
    EXPECT_TRUE(Log().contains("RS-485 mode not offered by the driver, RTS keyed per block "
                               "instead: "));
}

TEST(Comm32LineControlSystem, KeyingOnALineWithoutModemLinesStillSendsAndSaysSoOnce) {
    // The system's calls on a pseudo-terminal, which has no RTS: the blocks still go out and
    // the failure is logged once, not once per block.
    QTemporaryDir dir;
    PtyPeer peer;
    TComm32 comm;
    comm.SetCommsLogFileName(dir.filePath(QStringLiteral("comm.log")));
    comm.SetLineControl(Control(comm32::TRtsMode::Keyed, 0, 0, comm32::TDtrMode::Driver));
    OpenOn(comm, peer, 30);
    for (uint8_t b = 1; b <= 3; ++b) {
        ASSERT_TRUE(comm.SendData(&b, 1));
        EXPECT_EQ(peer.Read(1, 3000), QByteArray(1, static_cast<char>(b)));
    }
    comm.ClosePort();
    const QByteArray log = ReadFile(dir.filePath(QStringLiteral("comm.log")));
    EXPECT_EQ(log.count("Unable to raise RTS: "), 1) << log.constData();
}

} // namespace
