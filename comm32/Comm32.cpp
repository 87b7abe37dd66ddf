// TComm32 on POSIX termios: a non-blocking device, a reader and a writer thread that poll the
// device together with a shared stop signal (an eventfd), and a private endpoint object in the
// owner's thread that receives the workers' items as posted Qt events.
#include "Comm32.h"

#include "AccessAdvice.h"
#include "PortOwner.h"

#include "SysError.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcComm, "hart.comm")

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadBufferSize = 2048;
constexpr const char* kInvalidPortLine =
    "ERROR_INVALID_HANDLE, Likely that the Service Provider has closed the port.";

// ---------------------------------------------------------------------------------------------
// Diagnostic log: one name and one file per process, shared by every component and written by
// the owner's thread and both workers; the mutex keeps lines whole.

struct SharedLog {
    std::mutex mutex;
    QString name;
    int fd = -1;
};

SharedLog& Log() {
    static SharedLog log;
    return log;
}

void SetSharedLogName(const QString& name) {
    SharedLog& log = Log();
    std::lock_guard lock(log.mutex);
    log.name = name;
}

void OpenLogFile(const QString& name) {
    SharedLog& log = Log();
    std::lock_guard lock(log.mutex);
    if (log.fd >= 0)
        ::close(log.fd);
    log.fd =
        ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

void CloseLogFile() {
    SharedLog& log = Log();
    std::lock_guard lock(log.mutex);
    if (log.fd >= 0)
        ::close(log.fd);
    log.fd = -1;
}

// The log is a single-byte text file; every message is ASCII, anything else becomes '?'.
void LogLine(const std::string& text) {
    SharedLog& log = Log();
    std::lock_guard lock(log.mutex);
    if (log.name.isEmpty() || log.fd < 0)
        return;
    std::string line;
    line.reserve(text.size() + 2);
    for (char c : text)
        line += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    line += "\r\n";
    // A line that cannot be written is lost; the port keeps working.
    const ssize_t written = ::write(log.fd, line.data(), line.size());
    static_cast<void>(written);
}

// The English description, never a translated one: the log stays ASCII whatever the locale.
void LogError(const char* prefix, int err) {
    if (err == 0) {
        LogLine(std::string(prefix) + " Out of memory");
        return;
    }
    const char* description = strerrordesc_np(err);
    LogLine(std::string(prefix) +
            (description ? std::string(description) : "Unknown error " + std::to_string(err)));
}

// ---------------------------------------------------------------------------------------------
// Items for the owner's thread.

QEvent::Type DataEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type HangupEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class DataEvent : public QEvent {
public:
    explicit DataEvent(QByteArray bytes) : QEvent(DataEventType()), data(std::move(bytes)) {}
    QByteArray data;
};

// A chunk whose text (up to its first zero byte) starts with "Comm Event" is a modem's status
// report, not line data.
bool IsCommEventText(const QByteArray& chunk) {
    static constexpr char kMarker[] = "Comm Event";
    constexpr qsizetype kMarkerLength = sizeof(kMarker) - 1;
    const qsizetype zero = chunk.indexOf('\0');
    const qsizetype textLength = zero < 0 ? chunk.size() : zero;
    return textLength >= kMarkerLength &&
           std::memcmp(chunk.constData(), kMarker, kMarkerLength) == 0;
}

// ---------------------------------------------------------------------------------------------
// Worker side.

// What both workers get of the component: the device, the stop signal and the endpoint.
struct PortLink {
    int fd = -1;
    int stopFd = -1;
    QObject* endpoint = nullptr;
};

struct WriteQueue {
    std::mutex mutex;
    std::deque<QByteArray> items;
    int wakeFd = -1; // eventfd, raised once per queued block
    std::atomic<bool> ended{false};
    // The line is gone (the reader or a write found it so): nothing queued could be written
    // any more, so the writer ends and the component accepts no further block.
    std::atomic<bool> lineGone{false};

    void MarkLineGone() {
        lineGone = true;
        eventfd_write(wakeFd, 1);
    }
};

// Lets ClosePort wait for a worker a limited time before it says so in the log.
struct WorkerExit {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;

    void Set() {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [this] { return done; });
    }
};

void PostHangup(const PortLink& link) {
    QCoreApplication::postEvent(link.endpoint, new QEvent(HangupEventType()));
}

void PostChunk(const PortLink& link, const char* bytes, int count) {
    LogLine("Got something from Comm port!!!");
    QCoreApplication::postEvent(link.endpoint, new DataEvent(QByteArray(bytes, count)));
}

bool IsStopSet(int stopFd) {
    pollfd fd{stopFd, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

// Whether the device reports the line hung up (the other end of a pseudo-terminal closed, a
// USB adapter unplugged); with the modem lines ignored nothing else raises these.
bool IsLineHungUp(int fd) {
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Errors that mean the device itself is gone (unplugged adapter, closed pseudo-terminal).
bool IsPortGoneError(int err) {
    return err == EIO || err == ENXIO || err == ENODEV || err == EBADF;
}

// Real-time scheduling where the process may use it, so that chunks are collected promptly;
// without the privilege the thread simply keeps the normal priority.
void RaisePriority(int stepsAboveMinimum) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + stepsAboveMinimum;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

enum class Wait { Ready, Stop, Timeout, Failed };

// Waits for events on the device or the stop signal; timeoutMs -1 waits without limit.
Wait WaitPort(const PortLink& link, short events, int timeoutMs, short* revents) {
    pollfd fds[2] = {{link.stopFd, POLLIN, 0}, {link.fd, events, 0}};
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int timeout = timeoutMs;
        if (timeoutMs > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            timeout = std::max<int>(0, static_cast<int>(left.count()));
        }
        const int r = ::poll(fds, 2, timeout);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return Wait::Failed;
        }
        if (r == 0)
            return Wait::Timeout;
        if (fds[0].revents != 0)
            return Wait::Stop;
        *revents = fds[1].revents;
        return Wait::Ready;
    }
}

enum class ChunkEnd { Complete, Stop, PortGone, WaitFailed, ReadError };

// Reads one chunk after the first byte has been signalled: it ends after readInterval ms
// without a further byte or when the buffer is full.
ChunkEnd ReadChunk(const PortLink& link, int readInterval, char* buffer, int* count, int* err,
                   bool hungUp) {
    *count = 0;
    for (;;) {
        const ssize_t r = ::read(link.fd, buffer + *count, kReadBufferSize - *count);
        if (r > 0) {
            *count += static_cast<int>(r);
            if (*count == kReadBufferSize)
                return ChunkEnd::Complete;
            continue;
        }
        if (r == 0)
            return ChunkEnd::PortGone;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            *err = errno;
            return IsPortGoneError(errno) ? ChunkEnd::PortGone : ChunkEnd::ReadError;
        }
        // Nothing more right now. A hang-up that leaves nothing to read ends the port; waiting
        // on it again would return at once for ever.
        if (hungUp)
            return *count > 0 ? ChunkEnd::Complete : ChunkEnd::PortGone;
        if (*count == 0)
            return ChunkEnd::Complete;
        short revents = 0;
        switch (WaitPort(link, POLLIN, std::max(0, readInterval), &revents)) {
        case Wait::Timeout:
            return ChunkEnd::Complete;
        case Wait::Stop:
            return ChunkEnd::Stop;
        case Wait::Failed:
            *err = errno;
            return ChunkEnd::WaitFailed;
        case Wait::Ready:
            if (revents & POLLNVAL)
                return ChunkEnd::PortGone;
            hungUp = (revents & (POLLHUP | POLLERR)) != 0;
            break;
        }
    }
}

void RunReader(PortLink link, int readInterval, std::shared_ptr<WriteQueue> queue,
               std::shared_ptr<WorkerExit> exit) {
    RaisePriority(2);
    char buffer[kReadBufferSize];
    for (;;) {
        LogLine("Waiting for data from comm connection.");
        short revents = 0;
        const Wait wait = WaitPort(link, POLLIN, -1, &revents);
        if (wait == Wait::Stop) {
            qCDebug(lcComm) << "Time to Exit";
            break;
        }
        if (wait != Wait::Ready) {
            LogError("Read WAIT_FAILED: ", errno);
            queue->MarkLineGone();
            PostHangup(link);
            break;
        }
        int count = 0;
        int err = 0;
        const ChunkEnd end = revents & POLLNVAL
                                 ? ChunkEnd::PortGone
                                 : ReadChunk(link, readInterval, buffer, &count, &err,
                                             (revents & (POLLHUP | POLLERR)) != 0);
        if (end == ChunkEnd::Stop) {
            qCDebug(lcComm) << "Time to Exit";
            break;
        }
        // Bytes that came before a failure still reach the owner.
        if (count > 0)
            PostChunk(link, buffer, count);
        if (end == ChunkEnd::Complete)
            continue;
        if (end == ChunkEnd::PortGone)
            LogLine(kInvalidPortLine);
        else if (end == ChunkEnd::WaitFailed)
            LogError("Read WAIT_FAILED: ", err);
        else
            LogError("Unexpected ReadFile error: ", err);
        // Before the owner hears of it: a block it sends after the hang-up is refused.
        queue->MarkLineGone();
        PostHangup(link);
        break;
    }
    LogLine("Read thread shutting down");
    ::tcflush(link.fd, TCIFLUSH);
    exit->Set();
}

// Writes the whole block unless the stop signal comes first or the port fails.
bool WriteBlock(const PortLink& link, WriteQueue& queue, const QByteArray& block) {
    const char* next = block.constData();
    size_t left = static_cast<size_t>(block.size());
    bool hungUp = false;
    while (left > 0) {
        const ssize_t r = ::write(link.fd, next, left);
        if (r > 0) {
            next += r;
            left -= static_cast<size_t>(r);
            hungUp = false;
            continue;
        }
        const int err = r < 0 ? errno : EIO;
        if (err == EINTR)
            continue;
        if (err == EAGAIN && !hungUp) {
            short revents = 0;
            switch (WaitPort(link, POLLOUT, -1, &revents)) {
            case Wait::Stop:
                return false;
            case Wait::Ready:
                if (revents & POLLNVAL) {
                    LogLine(kInvalidPortLine);
                    queue.MarkLineGone();
                    return false;
                }
                hungUp = (revents & (POLLHUP | POLLERR)) != 0;
                continue;
            default:
                LogError("Write WAIT_FAILED: ", errno);
                PostHangup(link);
                return false;
            }
        }
        // The reader reports a vanished port to the owner; the writer only ends.
        if (err == EAGAIN || IsPortGoneError(err)) {
            LogLine(kInvalidPortLine);
            queue.MarkLineGone();
            return false;
        }
        LogError("Error to writing to CommFile", err);
        LogLine("Closing TAPI");
        PostHangup(link);
        return false;
    }
    return true;
}

// How the writer handles RTS around each block.
struct WriterLineControl {
    std::shared_ptr<comm32::IModemControl> modem;
    comm32::TRtsMode mode = comm32::TRtsMode::NotDriven;
    comm32::TLineControl control;
    std::chrono::microseconds characterTime{0};
};

void RunWriter(PortLink link, std::shared_ptr<WriteQueue> queue, WriterLineControl line,
               std::shared_ptr<WorkerExit> exit) {
    RaisePriority(1);
    // A modem-control call that fails once fails for every block: it is logged once.
    bool failureLogged = false;
    const comm32::TModemFailure failed = [&failureLogged](const char* what) {
        if (!failureLogged)
            LogError(what, errno);
        failureLogged = true;
    };
    while (!queue->lineGone) {
        QByteArray block;
        bool haveBlock = false;
        {
            std::lock_guard lock(queue->mutex);
            if (!queue->items.empty()) {
                block = std::move(queue->items.front());
                queue->items.pop_front();
                haveBlock = true;
            }
        }
        if (haveBlock) {
            if (IsStopSet(link.stopFd))
                break;
            LogLine("Writing to comm port");
            if (!comm32::WriteUnderLineControl(
                    *line.modem, link.fd, line.mode, line.control, line.characterTime,
                    [&] { return WriteBlock(link, *queue, block); }, failed))
                break;
            continue;
        }
        pollfd fds[2] = {{link.stopFd, POLLIN, 0}, {queue->wakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            LogError("Write WAIT_FAILED: ", errno);
            PostHangup(link);
            break;
        }
        if (fds[0].revents != 0)
            break;
        eventfd_t posted = 0;
        eventfd_read(queue->wakeFd, &posted);
    }
    queue->ended = true;
    LogLine("Write thread shutting down");
    ::tcflush(link.fd, TCOFLUSH);
    exit->Set();
}

// ---------------------------------------------------------------------------------------------

// glibc reads the settings back after setting them and reports EINVAL when the parity bit did
// not stick; a pseudo-terminal has no parity and always drops it. Everything else must stick.
bool ApplyLineSettings(int fd, const termios& wanted) {
    if (::tcsetattr(fd, TCSANOW, &wanted) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    termios actual{};
    if (::tcgetattr(fd, &actual) != 0)
        return false;
    constexpr tcflag_t kParity = PARENB;
    return (actual.c_cflag & ~kParity) == (wanted.c_cflag & ~kParity) &&
           actual.c_iflag == wanted.c_iflag && actual.c_oflag == wanted.c_oflag &&
           actual.c_lflag == wanted.c_lflag && cfgetispeed(&actual) == cfgetispeed(&wanted) &&
           cfgetospeed(&actual) == cfgetospeed(&wanted);
}

QString ProgramFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

std::mutex linkFolderLock;
QString linkFolder;
// The COMn links through which a port name resolved in this run: such a link stays the port
// while it is missing (a simulator restarting, udev recreating it on replug).
QSet<QString> seenLinks;

constexpr struct {
    uint32_t rate;
    speed_t speed;
} kSpeeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
               {150, B150},       {200, B200},       {300, B300},       {600, B600},
               {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
               {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
               {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

// The line time of one character with the settings in force (for the RTS keying).
std::chrono::microseconds CharacterTimeOf(const termios& tio) {
    const speed_t speed = cfgetospeed(&tio);
    const auto* found = std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                                     [&](const auto& s) { return s.speed == speed; });
    const tcflag_t size = tio.c_cflag & CSIZE;
    const uint32_t bits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    return comm32::CharacterTime(found == std::end(kSpeeds) ? 0 : found->rate, bits);
}

} // namespace

namespace comm32 {

QString OpenFailureText(const QString& first, const QString& path, int err, const QString& reason) {
    const QByteArray encoded = QFile::encodeName(path);
    QString device = path;
    struct stat st {};
    if (::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(encoded.constData(), target, sizeof target);
        if (n > 0 && static_cast<size_t>(n) < sizeof target)
            device += QStringLiteral(" → ") + QFile::decodeName(QByteArray(target, n));
    }
    QString text = first;
    text += QLatin1Char('\n') + device + QStringLiteral(": ") +
            (reason.isEmpty() ? syserror::Describe(err) : reason);
    if (err == EACCES || err == EPERM)
        text += QLatin1Char('\n') + AccessAdvice(DeviceAccessOf(encoded), CurrentUserAccess());
    if (err == EBUSY || err == EWOULDBLOCK) {
        // Exclusive mode (EBUSY), the advisory lock (EWOULDBLOCK) or a lock file: the holder,
        // when its lock file names it.
        const QString owner = DescribePortOwner(path);
        if (!owner.isEmpty())
            text += QLatin1Char('\n') + owner;
    }
    return text;
}

bool FillLineSettings(termios& tio, uint32_t baudRate, uint32_t bits) {
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};

    termios result = tio;
    if (baudRate != 0) {
        const auto* found = std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                                         [&](const auto& s) { return s.rate == baudRate; });
        if (found == std::end(kSpeeds))
            return false;
        cfsetispeed(&result, found->speed);
        cfsetospeed(&result, found->speed);
    }
    const uint32_t size = bits & 0xFF;
    if (size != 0) {
        if (size < 5 || size > 8)
            return false;
        result.c_cflag = (result.c_cflag & ~CSIZE) | kSizes[size - 5];
    }
    // Transparent 8-bit data: no character is interpreted, translated, echoed or checked, and
    // a break is not turned into a byte.
    result.c_iflag &= ~(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXOFF |
                        IXANY | INPCK | IMAXBEL);
    result.c_iflag |= IGNBRK;
    result.c_oflag &= ~OPOST;
    result.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    result.c_cflag &= ~(CSTOPB | CRTSCTS | CMSPAR);
    result.c_cflag |= PARENB | PARODD | CLOCAL | CREAD;
    result.c_cc[VMIN] = 1;
    result.c_cc[VTIME] = 0;
    tio = result;
    return true;
}

} // namespace comm32

// ---------------------------------------------------------------------------------------------
// Owner side.

class TComm32Endpoint : public QObject {
public:
    explicit TComm32Endpoint(TComm32* owner) : QObject(owner), owner_(owner) {}

    bool event(QEvent* e) override {
        if (e->type() == DataEventType()) {
            const QByteArray& chunk = static_cast<DataEvent*>(e)->data;
            // A copy of the handler: it may replace itself while it runs.
            const TComm32::TReceiveDataEvent handler = owner_->OnReceiveData;
            if (!IsCommEventText(chunk) && handler)
                handler(owner_, reinterpret_cast<const uint8_t*>(chunk.constData()),
                        static_cast<uint16_t>(chunk.size()));
            return true;
        }
        if (e->type() == HangupEventType()) {
            const TComm32::TNotifyEvent handler = owner_->OnRequestHangup;
            if (handler)
                handler(owner_);
            return true;
        }
        return QObject::event(e);
    }

private:
    TComm32* owner_;
};

class TComm32::Impl {
public:
    TComm32Endpoint* endpoint = nullptr;
    int fd = -1;
    int stopFd = -1;
    std::shared_ptr<WriteQueue> queue;
    std::thread reader;
    std::thread writer;
    std::shared_ptr<WorkerExit> readerExit;
    std::shared_ptr<WorkerExit> writerExit;
    std::shared_ptr<comm32::IModemControl> modem;
    comm32::TRtsMode rtsMode = comm32::TRtsMode::NotDriven; // in force while open
    QString lockFile; // the lock file this component made; empty: none
};

TComm32::TComm32(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>()) {
    // A child, so that it follows the component into another thread.
    d_->endpoint = new TComm32Endpoint(this);
    DataEventType();
    HangupEventType();
    SetSharedLogName(QString());
}

TComm32::~TComm32() {
    ClosePort();
    delete d_->endpoint;
}

void TComm32::ReleaseLock() {
    if (!d_->lockFile.isEmpty())
        comm32::ReleaseLockFile(d_->lockFile);
    d_->lockFile.clear();
}

void TComm32::SetCommsLogFileName(const QString& name) {
    logFileName_ = name;
    SetSharedLogName(name);
}

bool TComm32::IsOpen() const {
    return d_->fd >= 0;
}

bool TComm32::OpenPort() {
    if (IsOpen())
        throw ECommsError(QStringLiteral("Порт уже открыт"));
    if (!logFileName_.isEmpty())
        OpenLogFile(logFileName_);

    const QString device = ResolvePortName(commPort_);
    const QByteArray path = QFile::encodeName(device);
    const QString cannotOpen = QStringLiteral("Ошибка открытия порта");
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ECommsError(comm32::OpenFailureText(cannotOpen, device, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        throw ECommsError(comm32::OpenFailureText(QStringLiteral("Неверный указатель. "), device, 0,
                                                  QStringLiteral("не символьное устройство")));
    }
    // TIOCEXCL keeps other users out, the advisory lock also a second open by root.
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int err = errno;
        ::close(fd);
        throw ECommsError(comm32::OpenFailureText(cannotOpen, device, err));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        throw ECommsError(comm32::OpenFailureText(
            cannotOpen, device, err,
            err == EWOULDBLOCK ? QStringLiteral("порт занят другой программой") : QString()));
    }
    ::ioctl(fd, TIOCEXCL);
    errno = 0;
    if (!comm32::FillLineSettings(tio, baudRate_, bits_) || !ApplyLineSettings(fd, tio)) {
        const int err = errno == 0 ? EINVAL : errno;
        LogError("Unable to SetCommState: ", err);
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        throw ECommsError(comm32::OpenFailureText(
            cannotOpen, device, err,
            QStringLiteral("устройство не принимает параметры линии (%1 бит/с, %2 бит данных)")
                .arg(baudRate_)
                .arg(bits_ & 0xFF)));
    }
    // A program that keeps its ports by lock files only (no exclusive mode, no advisory lock)
    // still holds the line. This process holds the device itself now, so a lock file of its
    // own is one left over.
    pid_t holder = 0;
    const comm32::TLockOutcome lock = comm32::TakePortLock(device, true, &holder);
    if (lock == comm32::TLockOutcome::HeldByLive) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        throw ECommsError(comm32::OpenFailureText(cannotOpen, device, EBUSY));
    }
    d_->lockFile = lock == comm32::TLockOutcome::Taken ? comm32::LockFilePath(device) : QString();
    // Bytes that waited in the driver before this open belong to no exchange of this owner.
    ::tcflush(fd, TCIFLUSH);
    d_->fd = fd;

    LogLine("Line control: " + comm32::DescribeLineControl(lineControl_));
    d_->modem = modem_ ? modem_ : comm32::SystemModemControl();
    d_->rtsMode = comm32::ApplyLineControlAtOpen(*d_->modem, fd, lineControl_,
                                                 [](const char* what) { LogError(what, errno); });
    WriterLineControl writerLine{d_->modem, d_->rtsMode, lineControl_, CharacterTimeOf(tio)};

    d_->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto queue = std::make_shared<WriteQueue>();
    queue->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d_->stopFd < 0 || queue->wakeFd < 0) {
        LogError("Unable to CreateEvent: ", errno);
        if (queue->wakeFd >= 0)
            ::close(queue->wakeFd);
        if (d_->stopFd >= 0)
            ::close(d_->stopFd);
        d_->stopFd = -1;
        ReleaseLock();
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        d_->fd = -1;
        return false;
    }
    d_->queue = queue;

    const PortLink link{fd, d_->stopFd, d_->endpoint};
    d_->readerExit = std::make_shared<WorkerExit>();
    try {
        d_->reader = std::thread(RunReader, link, readInterval_, queue, d_->readerExit);
    } catch (const std::system_error&) {
        LogLine("Unable to create Read thread");
        throw ECommsError(QStringLiteral("Unable to create Read thread"));
    }
    d_->writerExit = std::make_shared<WorkerExit>();
    try {
        d_->writer = std::thread(RunWriter, link, queue, std::move(writerLine), d_->writerExit);
    } catch (const std::system_error&) {
        LogLine("Unable to create Write thread");
        throw ECommsError(QStringLiteral("Unable to create Write thread"));
    }
    return true;
}

namespace {

void StopWorker(std::thread& thread, const std::shared_ptr<WorkerExit>& exit,
                const char* notExitingLine) {
    if (!thread.joinable())
        return;
    // The workers wait on the stop signal everywhere, so this is a diagnostic only: a thread
    // cannot be killed safely, it is waited for until it ends.
    if (!exit->WaitFor(std::chrono::milliseconds(100)))
        LogLine(notExitingLine);
    thread.join();
}

} // namespace

void TComm32::ClosePort() {
    if (!IsOpen())
        return;
    LogLine("Stopping the Comm");

    LogLine("Closing Read Thread ");
    eventfd_write(d_->stopFd, 1);
    ::tcflush(d_->fd, TCIFLUSH);
    StopWorker(d_->reader, d_->readerExit, "Read thread not exiting.  Terminating it.");

    LogLine("Closing Write Thread");
    ::tcflush(d_->fd, TCOFLUSH);
    StopWorker(d_->writer, d_->writerExit, "Write thread not exiting.  Terminating it.");

    if (d_->rtsMode == comm32::TRtsMode::Rs485)
        d_->modem->LeaveRs485(d_->fd);
    d_->rtsMode = comm32::TRtsMode::NotDriven;
    d_->modem.reset();

    ::close(d_->queue->wakeFd);
    d_->queue.reset();
    ::close(d_->stopFd);
    d_->stopFd = -1;
    // Before the device is let go: a program that opens it next must not find this lock.
    ReleaseLock();
    ::ioctl(d_->fd, TIOCNXCL);
    ::close(d_->fd); // also drops the advisory lock
    d_->fd = -1;
    // Chunks and hang-ups the workers posted but the owner's loop has not delivered yet belong
    // to the port just closed; after a reopen they would pass for the new line's.
    QCoreApplication::removePostedEvents(d_->endpoint);

    if (!logFileName_.isEmpty())
        CloseLogFile();
}

bool TComm32::SendData(const uint8_t* buffer, uint16_t count) {
    if (!IsOpen() || !d_->writer.joinable()) {
        LogLine("Write thread not created");
        return false;
    }
    // A writer that has ended, or a line that is gone, would never send the block; saying so
    // beats a silent loss. The device itself is asked too, so a line that went away a moment
    // ago is refused before the reader has noticed it.
    if ((count > 0 && buffer == nullptr) || d_->queue->ended || d_->queue->lineGone ||
        IsLineHungUp(d_->fd)) {
        LogLine("Failed to Post to Write thread. ");
        return false;
    }
    WriteQueue& queue = *d_->queue;
    std::lock_guard lock(queue.mutex);
    queue.items.emplace_back(reinterpret_cast<const char*>(buffer), count);
    if (eventfd_write(queue.wakeFd, 1) != 0) {
        queue.items.pop_back();
        LogLine("Failed to Post to Write thread. ");
        return false;
    }
    return true;
}

void TComm32::SetLinkFolder(const QString& folder) {
    const std::lock_guard lock(linkFolderLock);
    linkFolder = folder;
}

QString TComm32::LinkFolder() {
    {
        const std::lock_guard lock(linkFolderLock);
        if (!linkFolder.isEmpty())
            return linkFolder;
    }
    return ProgramFolder();
}

QString TComm32::ResolvePortName(const QString& name) {
    if (name.startsWith(QLatin1Char('/')))
        return name;
    static const QRegularExpression comName(QStringLiteral("^COM([0-9]+)$"));
    const QRegularExpressionMatch match = comName.match(name);
    if (!match.hasMatch())
        return name;
    // A link that points nowhere is still the operator's choice: opening it then fails visibly.
    const QString link = LinkFolder() + QLatin1Char('/') + name;
    struct stat st {};
    const bool exists = ::lstat(QFile::encodeName(link).constData(), &st) == 0;
    {
        // A link seen once keeps meaning this port while it is away: falling back to a serial
        // device of the machine would send every later request to an unrelated line.
        const std::lock_guard lock(linkFolderLock);
        if (exists)
            seenLinks.insert(link);
        if (exists || seenLinks.contains(link))
            return link;
    }
    bool ok = false;
    const uint number = match.captured(1).toUInt(&ok);
    if (!ok || number == 0)
        return name;
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}
