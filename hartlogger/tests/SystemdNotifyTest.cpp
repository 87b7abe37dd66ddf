// The messages to systemd, read from a notify socket the test opens as systemd would: a
// datagram socket in a folder of its own named by NOTIFY_SOCKET. The watchdog interval comes
// from WATCHDOG_USEC when WATCHDOG_PID names this process.
#include "SystemdNotify.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A bound AF_UNIX datagram socket, the notify socket of one test. A datagram on a local socket
// is queued before sendmsg() returns, so the messages are read without waiting.
class TNotifySocket {
public:
    // NOTIFY_SOCKET is set only once bind() has succeeded, so a test asserts Bound() before it
    // sends anything; a failed socket() or bind() leaves its reason in errno for that assertion.
    explicit TNotifySocket(const QByteArray& address) : address_(address) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // "@name" is an abstract address: a leading zero byte instead of the "@".
        std::memcpy(sa.sun_path, address.constData(), static_cast<size_t>(address.size()));
        if (address.startsWith('@'))
            sa.sun_path[0] = '\0';
        // The length covers the name's own bytes and no terminating zero. In an abstract address
        // every counted byte is part of the name, so passing sizeof sa would bind a different
        // name, padded with zeros.
        const socklen_t size =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), size) == 0;
        // The variable keeps the "@" form, since an environment string cannot hold a leading zero
        // byte.
        if (bound_)
            ::setenv("NOTIFY_SOCKET", address.constData(), 1);
    }
    // Unsetting the variable keeps later tests of this process from sending to a closed socket.
    // The file of a path address stays behind for the owner of the folder to remove.
    ~TNotifySocket() {
        ::unsetenv("NOTIFY_SOCKET");
        if (fd_ >= 0)
            ::close(fd_);
    }
    TNotifySocket(const TNotifySocket&) = delete;
    TNotifySocket& operator=(const TNotifySocket&) = delete;

    bool Bound() const { return bound_; }

    // Every datagram queued now, one string each.
    std::vector<std::string> Messages() {
        std::vector<std::string> messages;
        char buffer[4096];
        for (;;) {
            // MSG_DONTWAIT makes an empty queue return -1 rather than block, which ends the loop.
            // Each call takes one datagram, so message borders survive, and an empty one (0 bytes)
            // is kept as an empty string.
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0)
                break;
            messages.emplace_back(buffer, static_cast<size_t>(n));
        }
        return messages;
    }

private:
    QByteArray address_;
    int fd_ = -1;
    bool bound_ = false;
};

struct TCall {
    const char* Name;
    std::function<bool()> Call;
    const char* Message;
};

// A newline separates assignments in the notify protocol, so a status has to arrive on one line:
// the third row expects \n, \r\n and \r each to become a single blank.
const TCall kCalls[] = {
    {"ready", [] { return systemdnotify::Ready(QStringLiteral("опрос 2 приборов, /dev/ttyUSB0")); },
     "READY=1\nSTATUS=опрос 2 приборов, /dev/ttyUSB0"},
    {"status", [] { return systemdnotify::Status(QStringLiteral("прибор 3 не отвечает")); },
     "STATUS=прибор 3 не отвечает"},
    {"status of several lines",
     [] { return systemdnotify::Status(QStringLiteral("первая\nвторая\r\nтретья\rчетвёртая")); },
     "STATUS=первая вторая третья четвёртая"},
    {"watchdog", [] { return systemdnotify::Watchdog(); }, "WATCHDOG=1"},
    {"reloading", [] { return systemdnotify::Reloading(); }, "RELOADING=1"},
    {"stopping", [] { return systemdnotify::Stopping(); }, "STOPPING=1"},
};

// Reading after each call drains the queue, so a size of 1 shows that this call sent exactly one
// datagram. The size is asserted, not just expected, because messages[0] is read next.
void ExpectEveryMessage(TNotifySocket& socket) {
    for (const TCall& c : kCalls) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(c.Call());
        const std::vector<std::string> messages = socket.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.Message);
    }
}

TEST(SystemdNotify, EveryMessageReachesTheSocketInAFolder) {
    // Declared before the socket, so it is destroyed after it and removes the socket file with the
    // folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TNotifySocket socket(QFile::encodeName(dir.filePath("notify")));
    ASSERT_TRUE(socket.Bound()) << std::strerror(errno);
    ExpectEveryMessage(socket);
}

TEST(SystemdNotify, EveryMessageReachesAnAbstractSocket) {
    TNotifySocket socket("@hartlogger-notify-test-" + QByteArray::number(::getpid()));
    ASSERT_TRUE(socket.Bound()) << std::strerror(errno);
    ExpectEveryMessage(socket);
}

TEST(SystemdNotify, OutsideSystemdNothingIsSent) {
    ::unsetenv("NOTIFY_SOCKET");
    for (const TCall& c : kCalls) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(c.Call());
    }
}

TEST(SystemdNotify, WatchdogIntervalIsThisProcesssOnly) {
    const QByteArray self = QByteArray::number(::getpid());
    // Zero stands for no watchdog: a missing, zero or non-numeric WATCHDOG_USEC gives it, and so
    // does the pid of another process. Without a pid the interval still counts, 30000000
    // microseconds being 30s.
    const struct {
        const char* Name;
        const char* Usec; // nullptr: unset
        QByteArray Pid;   // empty: unset
        std::chrono::microseconds Expected;
    } cases[] = {
        {"WatchdogSec=30 for this process", "30000000", self, 30s},
        {"without WATCHDOG_PID", "30000000", {}, 30s},
        {"for another process", "30000000", QByteArray::number(::getpid() + 1), 0us},
        {"watchdog off", nullptr, {}, 0us},
        {"not a number", "thirty", self, 0us},
        {"zero", "0", self, 0us},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both variables are set or unset in every row, so no value carries over from the row
        // before.
        if (c.Usec)
            ::setenv("WATCHDOG_USEC", c.Usec, 1);
        else
            ::unsetenv("WATCHDOG_USEC");
        if (c.Pid.isEmpty())
            ::unsetenv("WATCHDOG_PID");
        else
            ::setenv("WATCHDOG_PID", c.Pid.constData(), 1);
        EXPECT_EQ(systemdnotify::WatchdogInterval().count(), c.Expected.count());
    }
    ::unsetenv("WATCHDOG_USEC");
    ::unsetenv("WATCHDOG_PID");
}

} // namespace
