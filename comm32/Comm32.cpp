// TComm32 on POSIX termios: a non-blocking device, a reader and a writer thread (PortWorkers)
// that poll the device together with a shared stop signal (an eventfd), and a private endpoint
// object in the owner's thread that receives the workers' items as posted Qt events. The line
// settings are in Termios, the port names in PortNames.cpp, the open failure's message in
// OpenFailure.cpp, the diagnostic log in CommLog.
#include "Comm32.h"

#include "CommLog.h"
#include "PortOwner.h"
#include "PortWorkers.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace comm32::commlog;
using namespace comm32::workers;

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
    // The troubleshooting switch: the log is on for every port the process opens.
    logFileName_ = qEnvironmentVariable("HART_SERIAL_LOG");
    SetSharedLogName(logFileName_);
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

void TComm32::OpenPort() {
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
    if (!comm32::FillLineSettings(tio, baudRate_, bits_, stopBits_) ||
        !comm32::ApplyLineSettings(fd, tio)) {
        const int err = errno == 0 ? EINVAL : errno;
        LogError("Line settings refused (tcsetattr): ", err);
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
    WriterLineControl writerLine{d_->modem, d_->rtsMode, lineControl_,
                                 comm32::CharacterTimeOf(tio)};

    d_->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto queue = std::make_shared<WriteQueue>();
    queue->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d_->stopFd < 0 || queue->wakeFd < 0) {
        const int err = errno;
        LogError("Stop signal not created (eventfd): ", err);
        if (queue->wakeFd >= 0)
            ::close(queue->wakeFd);
        if (d_->stopFd >= 0)
            ::close(d_->stopFd);
        d_->stopFd = -1;
        ReleaseLock();
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        d_->fd = -1;
        throw ECommsError(comm32::OpenFailureText(cannotOpen, device, err));
    }
    d_->queue = queue;

    const PortLink link{fd, d_->stopFd, d_->endpoint};
    d_->readerExit = std::make_shared<WorkerExit>();
    try {
        d_->reader = std::thread(RunReader, link, readInterval_, queue, d_->readerExit);
    } catch (const std::system_error&) {
        LogLine("Reader thread not started");
        ClosePort(); // the device, its lock and the stop signal go with the failed open
        throw ECommsError(QStringLiteral("Unable to create Read thread"));
    }
    d_->writerExit = std::make_shared<WorkerExit>();
    try {
        d_->writer = std::thread(RunWriter, link, queue, std::move(writerLine), d_->writerExit);
    } catch (const std::system_error&) {
        LogLine("Writer thread not started");
        ClosePort(); // stops the reader already running and lets the device go
        throw ECommsError(QStringLiteral("Unable to create Write thread"));
    }
}

void TComm32::ClosePort() {
    if (!IsOpen())
        return;
    LogLine("Closing the port");

    LogLine("Stopping the reader thread");
    eventfd_write(d_->stopFd, 1);
    ::tcflush(d_->fd, TCIFLUSH);
    StopWorker(d_->reader, d_->readerExit,
               "Reader thread still running after 100 ms; waiting for it to end");

    LogLine("Stopping the writer thread");
    ::tcflush(d_->fd, TCOFLUSH);
    StopWorker(d_->writer, d_->writerExit,
               "Writer thread still running after 100 ms; waiting for it to end");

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
        LogLine("Send refused: the port is not open");
        return false;
    }
    // A writer that has ended, or a line that is gone, would never send the block; saying so
    // beats a silent loss. The device itself is asked too, so a line that went away a moment
    // ago is refused before the reader has noticed it.
    if ((count > 0 && buffer == nullptr) || d_->queue->ended || d_->queue->lineGone ||
        IsLineHungUp(d_->fd)) {
        LogLine("Send refused: the writer has ended or the line is gone");
        return false;
    }
    WriteQueue& queue = *d_->queue;
    std::lock_guard lock(queue.mutex);
    queue.items.emplace_back(reinterpret_cast<const char*>(buffer), count);
    if (eventfd_write(queue.wakeFd, 1) != 0) {
        queue.items.pop_back();
        LogLine("Send refused: the writer has ended or the line is gone");
        return false;
    }
    return true;
}
