// The real hartpanel executable in a program folder of its own: COM1 linked to the simulator,
// an address book, no display. The test presses F3 through Qt's VNC platform (a minimal RFB
// client), ends the program with SIGTERM and reads the archive file it wrote at close.
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Address book: one entry, device 0 = "ЛМ-310", serial "0A1B2C", empty comment (Windows-1251,
// little-endian lengths).
const QByteArray kBook = QByteArray::fromHex("01000000"
                                             "00000000"
                                             "06000000CBCC2D333130"
                                             "06000000304131423243"
                                             "00000000");

// Port 0, left by the zeroed address, makes the kernel choose a free port on the loopback
// interface, and getsockname reads back which one. The socket is closed before returning so that
// the program can bind the port itself.
int FreeTcpPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

// A stream socket may return fewer bytes than asked for, so reading goes on until the whole size
// has arrived. End of stream and an error both give false; a size of 0 succeeds without reading,
// as for an empty desktop name.
bool ReadExactly(int fd, void* buffer, size_t size) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The few RFB steps needed to send keys: version, no security, client and server init.
class TRfbKeyboard {
public:
    bool Connect(int port) {
        // The program has only just been started and may not be listening yet, so a refused
        // connection is retried with a new socket, up to 100 times 100 ms apart, about ten
        // seconds.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                fd_ = s;
            else {
                ::close(s);
                std::this_thread::sleep_for(100ms);
            }
        }
        if (fd_ < 0)
            return false;
        char version[12];
        if (!ReadExactly(fd_, version, sizeof version))
            return false;
        // The array has 13 bytes with its terminating zero; only the 12 of the version message are
        // sent.
        const char reply[] = "RFB 003.003\n";
        if (::write(fd_, reply, 12) != 12)
            return false;
        uint8_t security[4]; // protocol 3.3: the server names the security type
        // The type is a big-endian 32-bit number, so its last byte is 1 when no authentication is
        // wanted. A refusal (0) or a password request (2) ends the connection attempt here.
        if (!ReadExactly(fd_, security, 4) || security[3] != 1)
            return false;
        const uint8_t shared = 1;
        if (::write(fd_, &shared, 1) != 1)
            return false;
        uint8_t init[24];
        if (!ReadExactly(fd_, init, sizeof init))
            return false;
        // The server's init message holds the screen size in 4 bytes, the pixel format in 16 and
        // then the name length, high byte first: 00 00 00 09 means 9 bytes of name follow. The
        // name is read only to complete the handshake.
        const uint32_t nameLength = init[20] << 24 | init[21] << 16 | init[22] << 8 | init[23];
        std::string name(nameLength, '\0');
        return ReadExactly(fd_, name.data(), nameLength);
    }
    // A key event is message type 4, the down flag, two padding bytes and the keysym with its high
    // byte first, so 0xFFC0 goes out as 00 00 FF C0. A full keystroke takes two calls, down and
    // then up.
    bool Key(uint32_t keysym, bool down) {
        const uint8_t msg[8] = {4,
                                static_cast<uint8_t>(down),
                                0,
                                0,
                                static_cast<uint8_t>(keysym >> 24),
                                static_cast<uint8_t>(keysym >> 16),
                                static_cast<uint8_t>(keysym >> 8),
                                static_cast<uint8_t>(keysym)};
        return ::write(fd_, msg, sizeof msg) == sizeof msg;
    }
    // A click moves the focus into the window, so its shortcuts apply.
    bool Click(int x, int y) {
        // The button mask is sent as 1 for the left button pressed, then as 0 for its release,
        // both at the same point. Coordinates are big-endian: x = 500 becomes 01 F4.
        for (uint8_t buttons : {uint8_t(1), uint8_t(0)}) {
            const uint8_t msg[6] = {5,
                                    buttons,
                                    static_cast<uint8_t>(x >> 8),
                                    static_cast<uint8_t>(x),
                                    static_cast<uint8_t>(y >> 8),
                                    static_cast<uint8_t>(y)};
            if (::write(fd_, msg, sizeof msg) != sizeof msg)
                return false;
        }
        return true;
    }
    ~TRfbKeyboard() {
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    // -1 means not connected; the retry loop and the destructor both test for it.
    int fd_ = -1;
};

// Searches the requests the simulator has received for a long-address frame with command 3. The
// delimiter 82 is followed by five address bytes, so the command lies six bytes after it. Every
// offset is tried because the number of leading FF bytes is not assumed, and i + 7 < size, unlike
// a subtraction, cannot wrap round for a short frame.
bool HasPoll(lmsim::SimProcess& sim) {
    for (const auto& frame : sim.Requests()) {
        // FF.. 82 3E 01 0A 1B 2C 03 ...
        for (size_t i = 0; i + 7 < frame.size(); ++i)
            if (frame[i] == 0x82 && frame[i + 6] == 0x03)
                return true;
    }
    return false;
}

TEST(EndToEnd, PollWithF3AndArchiveAtExit) {
    // Keys reach the offscreen program through Qt's VNC platform (package qt6-qpa-plugins).
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqvnc.so"))
        GTEST_SKIP() << "Qt's VNC platform plugin is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath("hartpanel");
    ASSERT_TRUE(QFile::copy(QStringLiteral(HART_BIN_DIR "/hartpanel"), program));
    {
        // The inner block closes the file, so the address book is completely on disk before the
        // program starts.
        QFile book(folder.filePath("devaddr.adr"));
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write(kBook);
    }
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:1"};
    config.linkPath = folder.filePath("COM1").toStdString();
    lmsim::SimProcess sim(config);
    ASSERT_EQ(sim.Control("set 0A1B2C pv 7.25"), "ok");
    ASSERT_EQ(sim.Control("set 0A1B2C temp 25"), "ok");

    const int port = FreeTcpPort();
    // Declared after the folder and the simulator, so it is destroyed before them: if an assertion
    // ends the test early, the program is killed first.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The screen size makes the click at 500, 400 land in the middle, and the port is the one the
    // keyboard client connects to.
    env.insert("QT_QPA_PLATFORM", QStringLiteral("vnc:size=1000x800:port=%1").arg(port));
    env.insert("LANG", "ru_RU.UTF-8");
    env.insert("LC_ALL", "ru_RU.UTF-8");
    env.insert("QT_LOGGING_RULES", "*=false");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(5000));

    TRfbKeyboard keyboard;
    ASSERT_TRUE(keyboard.Connect(port)) << "no VNC server from hartpanel";
    const QDate day = QDate::currentDate();
    bool polled = false;
    // The window may not take keys at once, so click and F3 are repeated up to 20 times, each
    // followed by up to half a second of watching the simulator. Failed writes are not checked
    // here; they show up as a missing poll. An extra poll does no harm, since the archive is only
    // searched for a matching line.
    for (int attempt = 0; attempt < 20 && !polled; ++attempt) {
        std::this_thread::sleep_for(250ms);
        keyboard.Click(500, 400);
        keyboard.Key(0xFFC0, true); // F3
        keyboard.Key(0xFFC0, false);
        for (int wait = 0; wait < 10 && !polled; ++wait) {
            std::this_thread::sleep_for(50ms);
            polled = HasPoll(sim);
        }
    }
    ASSERT_TRUE(polled) << "F3 sent no poll";
    // The answer is taken 150 ms after its last byte.
    std::this_thread::sleep_for(800ms);

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    // A process ended by the signal itself would count as a crash, so a normal exit with code 0
    // shows that the program handled SIGTERM and closed on its own.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    // Day and month are not padded with zeros: 3 November 2026 gives 3_11_2026.csv, in the folder
    // of device 0.
    QFile archive(folder.filePath(
        QStringLiteral("Архив/0/%1_%2_%3.csv").arg(day.day()).arg(day.month()).arg(day.year())));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly)) << archive.fileName().toStdString();
    const QByteArray bytes = archive.readAll();
    // Header, then the reading: pH 7,25, 25,0 °C, 12,29 mA, "Нет ошибок".
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("C4E0F2E03BC2F0E5ECFF3B70483B")));
    // The values set in the simulator, 7.25 and 25, come back with decimal commas. The Russian
    // text is compared as raw bytes, one per letter, while digits and separators are plain ASCII.
    EXPECT_TRUE(bytes.contains(";7,25;;25,0;12,29;" + QByteArray::fromHex("CDE5F220EEF8E8E1EEEA") +
                               ";\r\n"))
        << bytes.toStdString();
}

} // namespace
