// Helpers of the hartprobe tests: an application object whose output is captured, a scripted
// serial port for the exchange thread, and an observer that records the events.
#pragma once

#include "App.h"
#include "DataExchange.h"
#include "ProbeError.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace probetest {

// The default locale is process-wide and applies only to QLocale objects default-constructed
// afterwards, so call this before the code under test builds any. Nothing here restores the old
// one.
inline void PinRussian() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

// Everything printed, as UTF-8 text.
struct Captured {
    std::mutex mutex;
    // Guarded by mutex: TestApp's sink appends under it, so a test may call Text while another
    // thread prints.
    QByteArray bytes;
    QString Text() {
        std::lock_guard guard(mutex);
        // The whole buffer is decoded on each call, so a two-byte Cyrillic letter split over two
        // prints reads correctly once both halves are in.
        return QString::fromUtf8(bytes);
    }
};

// An application object on a temporary Options.ini, reading the given input lines.
struct TestApp {
    QTemporaryDir dir;
    Captured out;
    std::unique_ptr<TApplication> app;
    FILE* input = nullptr;
    // fmemopen reads this buffer in place, so it has to stay unchanged until the stream is closed.
    QByteArray inputBytes;

    explicit TestApp(const QByteArray& inputText = QByteArray()) : inputBytes(inputText) {
        // An empty input takes a null buffer of size 1, because a size of 0 may be refused by
        // fmemopen.
        input = fmemopen(inputBytes.isEmpty() ? nullptr : inputBytes.data(),
                         inputBytes.isEmpty() ? 1 : static_cast<size_t>(inputBytes.size()), "r");
        // The sink captures this, so the application writes into out and must be gone before out
        // is.
        app = std::make_unique<TApplication>(
            OptionsPath(),
            [this](const QByteArray& b) {
                std::lock_guard guard(out.mutex);
                out.bytes += b;
            },
            std::make_unique<TStreamInput>(input));
    }
    ~TestApp() {
        // The application goes first: it was given the stream as its input, and closing that
        // earlier would leave it with a dead FILE.
        app.reset();
        if (input)
            fclose(input);
    }
    QString OptionsPath() const { return dir.filePath(QStringLiteral("Options.ini")); }
};

// Data and Hangup post a callback after the frame is accepted. Silent accepts it and posts
// nothing, just like an empty reply queue.
enum class ReplyKind { Data, Hangup, Silent };
struct Reply {
    ReplyKind kind = ReplyKind::Silent;
    QByteArray bytes;
};

// What the scripted port saw and what it answers; shared with the test thread.
struct PortScript {
    // Guards the fields below. FakePort holds the script by reference, so the script must outlive
    // the ports built on it.
    std::mutex mutex;
    std::vector<QByteArray> sent;
    std::deque<Reply> replies;
    QStringList names;
    int opens = 0;
    int closes = 0;
    bool failOpen = false;
    bool refuseWrite = false;
    // The port constructed last, usable only while it lives. The elaborated type also declares
    // FakePort, which is defined further down.
    class FakePort* port = nullptr;
};

// QObject serves as the context of the queued calls: they run in the thread the port lives in, and
// those still pending are dropped when it is destroyed.
class FakePort : public QObject, public THartPort {
public:
    explicit FakePort(PortScript& script) : script_(script) {
        std::lock_guard guard(script_.mutex);
        script_.port = this;
    }
    void SetPortName(const QString& name) override {
        std::lock_guard guard(script_.mutex);
        script_.names << name;
    }
    void Open() override {
        std::lock_guard guard(script_.mutex);
        if (script_.failOpen)
            throw EProbeError(hart::TErrorKind::Port, QStringLiteral("Ошибка открытия порта"));
        // Reached only by successful opens, since failOpen throws before the count.
        ++script_.opens;
    }
    void Close() override {
        std::lock_guard guard(script_.mutex);
        ++script_.closes;
    }
    bool Send(const QByteArray& frame) override {
        std::lock_guard guard(script_.mutex);
        // Recorded before the refusal check, so a refused frame still shows up in sent but uses up
        // no reply.
        script_.sent.push_back(frame);
        if (script_.refuseWrite)
            return false;
        if (script_.replies.empty())
            return true;
        // One reply is taken per accepted frame: with Silent then Data queued, the first frame
        // stays unanswered and the second gets the bytes. It is copied because pop_front destroys
        // the original.
        const Reply r = script_.replies.front();
        script_.replies.pop_front();
        // The mutex is still held here, so replies are only posted. Calling a handler directly
        // would deadlock if it came back into Send.
        if (r.kind == ReplyKind::Data)
            Deliver(r.bytes);
        else if (r.kind == ReplyKind::Hangup)
            QMetaObject::invokeMethod(
                this, [this] { OnHangup(); }, Qt::QueuedConnection);
        return true;
    }
    // A block arriving on the line, delivered by the exchange thread's event loop.
    void Deliver(const QByteArray& block) {
        // The block is captured by value because the caller's array may be gone when the event
        // loop gets to it. No lock is taken, so Send can call this while holding the mutex.
        QMetaObject::invokeMethod(
            this, [this, block] { OnData(block); }, Qt::QueuedConnection);
    }

private:
    PortScript& script_;
};

inline TPortFactory FakeFactory(PortScript& script) {
    // Each call builds a new port on the same script, so counters and remaining replies carry over
    // when the port is created again.
    return [&script] { return std::make_unique<FakePort>(script); };
}

// Records the observer events as text lines, kept for every recorder of the test.
struct RecordingObserver : TDataObserver {
    // Static state outlives the recorders and the tests, so a test calls Clear before the events
    // it wants to check.
    static inline std::mutex mutex;
    static inline QStringList events;
    static void Clear() {
        std::lock_guard guard(mutex);
        events.clear();
    }
    static QStringList Events() {
        std::lock_guard guard(mutex);
        // A copy, so the caller can walk it while another thread goes on recording.
        return events;
    }
    void RequestSent(uint16_t command, const uint8_t* frame, int frameLength, int dataLength,
                     bool isShort) override {
        std::lock_guard guard(mutex);
        // For example, command 0 with frame bytes 02 80, no data and a short address gives "sent 0
        // 0280 0 short".
        events << QStringLiteral("sent %1 %2 %3 %4")
                      .arg(command)
                      .arg(QString::fromLatin1(
                          QByteArray(reinterpret_cast<const char*>(frame), frameLength)
                              .toHex()
                              .toUpper()))
                      .arg(dataLength)
                      .arg(isShort ? QLatin1String("short") : QLatin1String("long"));
    }
    void AnswerReceived(const TAnswer& a) override {
        std::lock_guard guard(mutex);
        // The two status bytes run together in lower-case hex, while data is upper case: 0x0A and
        // 0x40 give "st=0a40".
        events << QStringLiteral("answer pre=%1 addr=%2 cmd=%3 bc=%4 st=%5%6 data=%7 cs=%8")
                      .arg(a.Preambles)
                      .arg(a.Address.Text())
                      .arg(a.Command)
                      .arg(a.ByteCount)
                      .arg(a.Status[0], 2, 16, QLatin1Char('0'))
                      .arg(a.Status[1], 2, 16, QLatin1Char('0'))
                      .arg(QString::fromLatin1(
                          QByteArray(reinterpret_cast<const char*>(a.Data.data()), a.DataLength())
                              .toHex()
                              .toUpper()))
                      .arg(a.Checksum, 2, 16, QLatin1Char('0'));
    }
    void AnswerTimeout() override {
        std::lock_guard guard(mutex);
        events << QStringLiteral("timeout");
    }
    void RequestRejected() override {
        std::lock_guard guard(mutex);
        events << QStringLiteral("rejected");
    }
};

// QCoreApplication for the tests that need Qt's event machinery (threads, timers).
inline QCoreApplication& QtApp() {
    // QCoreApplication keeps referring to argc and argv for its whole life, so they are static.
    static int argc = 1;
    static char name[] = "hartprobe_test";
    static char* argv[] = {name, nullptr};
    // Created on the first call, whose thread becomes Qt's main thread, and never deleted, so one
    // object serves the whole test process.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

} // namespace probetest
