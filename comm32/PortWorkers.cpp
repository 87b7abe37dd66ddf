#include "PortWorkers.h"

#include "CommLog.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcComm, "hart.comm")

namespace comm32::workers {

using namespace comm32::commlog;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadBufferSize = 2048;
constexpr const char* kPortGoneLine =
    "The port is gone: hang-up, closed pseudo-terminal or unplugged adapter.";

void PostHangup(const PortLink& link) {
    QCoreApplication::postEvent(link.endpoint, new QEvent(HangupEventType()));
}

void PostChunk(const PortLink& link, const char* bytes, int count) {
    LogLine("Reader: chunk received");
    QCoreApplication::postEvent(link.endpoint, new DataEvent(QByteArray(bytes, count)));
}

bool IsStopSet(int stopFd) {
    pollfd fd{stopFd, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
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

} // namespace

void RunReader(PortLink link, int readInterval, std::shared_ptr<WriteQueue> queue,
               std::shared_ptr<WorkerExit> exit) {
    RaisePriority(2);
    char buffer[kReadBufferSize];
    for (;;) {
        LogLine("Reader: waiting for data");
        short revents = 0;
        const Wait wait = WaitPort(link, POLLIN, -1, &revents);
        if (wait == Wait::Stop) {
            qCDebug(lcComm) << "Reader: stopped by the owner";
            break;
        }
        if (wait != Wait::Ready) {
            LogError("Reader: poll failed: ", errno);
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
            qCDebug(lcComm) << "Reader: stopped by the owner";
            break;
        }
        // Bytes that came before a failure still reach the owner.
        if (count > 0)
            PostChunk(link, buffer, count);
        if (end == ChunkEnd::Complete)
            continue;
        if (end == ChunkEnd::PortGone)
            LogLine(kPortGoneLine);
        else if (end == ChunkEnd::WaitFailed)
            LogError("Reader: poll failed: ", err);
        else
            LogError("Reader: read failed: ", err);
        // Before the owner hears of it: a block it sends after the hang-up is refused.
        queue->MarkLineGone();
        PostHangup(link);
        break;
    }
    LogLine("Reader thread ended");
    ::tcflush(link.fd, TCIFLUSH);
    exit->Set();
}

namespace {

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
                    LogLine(kPortGoneLine);
                    queue.MarkLineGone();
                    return false;
                }
                hungUp = (revents & (POLLHUP | POLLERR)) != 0;
                continue;
            default:
                LogError("Writer: poll failed: ", errno);
                PostHangup(link);
                return false;
            }
        }
        // The reader reports a vanished port to the owner; the writer only ends.
        if (err == EAGAIN || IsPortGoneError(err)) {
            LogLine(kPortGoneLine);
            queue.MarkLineGone();
            return false;
        }
        LogError("Writer: write failed: ", err);
        LogLine("Writer: asking the owner to hang up");
        PostHangup(link);
        return false;
    }
    return true;
}

} // namespace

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
            LogLine("Writer: writing a block");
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
            LogError("Writer: poll failed: ", errno);
            PostHangup(link);
            break;
        }
        if (fds[0].revents != 0)
            break;
        eventfd_t posted = 0;
        eventfd_read(queue->wakeFd, &posted);
    }
    queue->ended = true;
    LogLine("Writer thread ended");
    ::tcflush(link.fd, TCOFLUSH);
    exit->Set();
}

QEvent::Type DataEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type HangupEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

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

// Whether the device reports the line hung up (the other end of a pseudo-terminal closed, a
// USB adapter unplugged); with the modem lines ignored nothing else raises these.
bool IsLineHungUp(int fd) {
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void StopWorker(std::thread& thread, const std::shared_ptr<WorkerExit>& exit,
                const char* notExitingLine) {
    if (!thread.joinable())
        return;
    if (!exit->WaitFor(std::chrono::milliseconds(100)))
        LogLine(notExitingLine);
    thread.join();
}

} // namespace comm32::workers
