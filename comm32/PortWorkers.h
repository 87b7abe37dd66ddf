// The two worker threads of an open port and what they share with the port's owner: the reader
// (chunks ended by silence or a full buffer) and the writer (queued blocks written in order,
// each completely, RTS keyed around them when the line control says so). Both wait on the
// device together with a stop signal (an eventfd) and post what they find to an endpoint object
// in the owner's thread as Qt events: a chunk (DataEvent) or a request to hang up.
//
// Internal to the serial component (Comm32.cpp runs them).
#pragma once

#include "LineControl.h"

#include <QByteArray>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>

class QObject;

namespace comm32::workers {

QEvent::Type DataEventType();
QEvent::Type HangupEventType();

class DataEvent : public QEvent {
public:
    explicit DataEvent(QByteArray bytes) : QEvent(DataEventType()), data(std::move(bytes)) {}
    QByteArray data;
};

// A chunk whose text (up to its first zero byte) starts with "Comm Event" is a modem's status
// report, not line data.
bool IsCommEventText(const QByteArray& chunk);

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

// How the writer handles RTS around each block.
struct WriterLineControl {
    std::shared_ptr<comm32::IModemControl> modem;
    comm32::TRtsMode mode = comm32::TRtsMode::NotDriven;
    comm32::TLineControl control;
    std::chrono::microseconds characterTime{0};
};

void RunReader(PortLink link, int readInterval, std::shared_ptr<WriteQueue> queue,
               std::shared_ptr<WorkerExit> exit);
void RunWriter(PortLink link, std::shared_ptr<WriteQueue> queue, WriterLineControl line,
               std::shared_ptr<WorkerExit> exit);

// Whether the device reports the line hung up (the other end of a pseudo-terminal closed, a
// USB adapter unplugged); with the modem lines ignored nothing else raises these.
bool IsLineHungUp(int fd);

// Raises the stop signal's reader end for this worker and joins it; a worker that has not ended
// within 100 ms is logged (`notExitingLine`) and still waited for: a thread cannot be killed
// safely, and every wait of the workers also waits on the stop signal.
void StopWorker(std::thread& thread, const std::shared_ptr<WorkerExit>& exit,
                const char* notExitingLine);

} // namespace comm32::workers
