/*
 * Gives the tests a pseudo-terminal peer, a recorder of the component's callbacks, and helpers
 * that open a port and wait. A test writes or reads on the master side while the component holds
 * the slave side. What the component delivers is posted to the owner's thread, so the recorder
 * fills only while an event loop runs there, which WaitFor, RunFor and WritePaced provide.
 */
#include "Comm32TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace comm32test {

namespace {

// Every test runs with an application object: the component posts to the owner's thread and
// resolves port names against the program's folder.
class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // QCoreApplication keeps references to argc and argv, so both are members that outlive it.
        app_ = new QCoreApplication(argc_, argv_);
    }
    void TearDown() override { delete app_; }

private:
    int argc_ = 1;
    char name_[12] = "comm32_test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication* app_ = nullptr;
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

PtyPeer::PtyPeer() {
    termios raw{};
    cfmakeraw(&raw);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, &raw, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed: " << errno;
        return;
    }
    // ttyname returns a static buffer, so the path is copied. Closing the slave afterwards leaves
    // no descriptor here that would hide the component's closing from the master.
    slavePath_ = QString::fromLocal8Bit(ttyname(slave));
    ::close(slave);
}

PtyPeer::~PtyPeer() {
    CloseMaster();
}

void PtyPeer::CloseMaster() {
    if (master_ >= 0)
        ::close(master_);
    // Lets the destructor follow an explicit CloseMaster without closing a reused descriptor
    // number.
    master_ = -1;
}

void PtyPeer::Write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t r = ::write(master_, bytes.constData() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR)
            continue;
        // A failed assertion leaves only this function; the calling test runs on.
        ASSERT_GT(r, 0) << "write to the pseudo-terminal failed: " << errno;
        done += r;
    }
}

// The deadline covers the whole call. The result can be shorter than count on a timeout, or
// longer: with three bytes waiting, Read(1, 2000) returns all three.
QByteArray PtyPeer::Read(int count, int timeoutMs) {
    QByteArray result;
    QDeadlineTimer deadline(timeoutMs);
    while (result.size() < count && !deadline.hasExpired()) {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            break;
        char buffer[4096];
        const ssize_t r = ::read(master_, buffer, sizeof buffer);
        if (r <= 0)
            break;
        result.append(buffer, r);
    }
    return result;
}

QByteArray PtyPeer::Drain(int quietMs) {
    QByteArray result;
    for (;;) {
        pollfd fd{master_, POLLIN, 0};
        // The quiet time starts anew after each read. A hang-up without data ends the loop at once
        // instead of spinning.
        if (::poll(&fd, 1, quietMs) <= 0 || !(fd.revents & POLLIN))
            return result;
        char buffer[4096];
        const ssize_t r = ::read(master_, buffer, sizeof buffer);
        if (r <= 0)
            return result;
        result.append(buffer, r);
    }
}

void Recorder::Attach(TComm32& comm) {
    QThread* owner = QThread::currentThread();
    comm.OnReceiveData = [this, owner, &comm](TComm32* sender, const uint8_t* buffer,
                                              uint16_t length) {
        // Once false, the flag stays false, so one call on a wrong thread or from another sender
        // is not forgotten.
        onOwnerThread = onOwnerThread && QThread::currentThread() == owner && sender == &comm;
        chunks.emplace_back(reinterpret_cast<const char*>(buffer), length);
    };
    comm.OnRequestHangup = [this, owner, &comm](TComm32* sender) {
        onOwnerThread = onOwnerThread && QThread::currentThread() == owner && sender == &comm;
        ++hangups;
    };
}

QByteArray Recorder::All() const {
    QByteArray all;
    for (const QByteArray& chunk : chunks)
        all += chunk;
    return all;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.callOnTimeout([&] {
        if (done())
            loop.quit();
    });
    check.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked again so that a condition met just at the timeout still counts.
    return done();
}

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void WritePaced(PtyPeer& peer, const QByteArray& bytes, int gapMs) {
    QEventLoop loop;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    qsizetype next = 0;
    pace.callOnTimeout([&] {
        // The first byte also waits one gap: five bytes at 10 ms take about 50 ms. An empty array
        // would never reach the quit, since next is already 1 at the first comparison.
        peer.Write(bytes.mid(next, 1));
        if (++next == bytes.size())
            loop.quit();
    });
    pace.start(gapMs);
    loop.exec();
}

QString OpenError(TComm32& comm) {
    try {
        comm.OpenPort();
    } catch (const ECommsError& e) {
        return e.Message();
    }
    // An empty result means that the port opened, and it stays open.
    return {};
}

void OpenOn(TComm32& comm, const PtyPeer& peer, int readInterval) {
    comm.SetCommPort(peer.SlavePath());
    comm.SetBaudRate(1200);
    comm.SetBits(8);
    comm.SetStopBits(1);
    comm.SetReadInterval(readInterval);
    ASSERT_NO_THROW(comm.OpenPort());
    ASSERT_TRUE(comm.IsOpen());
}

double ProcessCpuSeconds() {
    timespec ts{};
    // Counts the CPU time of all threads, so a spinning worker shows up while sleeping ones add
    // almost nothing.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace comm32test
