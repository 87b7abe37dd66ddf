// The exchange with the field device: TDataManager holds the exchange settings, the observers
// and the last request, and turns a request into a blocking call; TDataThread owns the serial
// port and the answer timer, builds and sends frames, takes answers apart and tells the
// observers.
#pragma once

#include "HartFrame.h"
#include "HartPort.h"

#include <QString>
#include <QThread>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

class QObject;
class QTimer;
class TApplication;

struct TDeviceAddress {
    bool IsShort = false;
    // A short address uses only the first byte (the polling address 0..15).
    std::array<uint8_t, 5> Address{};

    // Ten upper-case hexadecimal digits (long) or the decimal polling address (short).
    QString Text() const;
    bool IsZeroAddress() const;
};

// Exactly 10 hexadecimal digits; otherwise false and the address is left alone.
bool ParseLongAddress(const QString& text, TDeviceAddress& address);
// An integer 0..15.
bool ParseShortAddress(const QString& text, TDeviceAddress& address);

struct TAnswer {
    int Preambles = 0;
    uint8_t Delimiter = 0;
    TDeviceAddress Address; // IsShort as the last request
    uint16_t Command = 0;
    uint8_t ByteCount = 0;
    std::array<uint8_t, 2> Status{};
    std::array<uint8_t, hart::kMaxData> Data{};
    uint8_t Checksum = 0;

    // Data bytes held: min(ByteCount - 2, 26), 0 when ByteCount < 2.
    int DataLength() const;
};

// An observer of the exchange. All its calls come from the exchange thread.
class TDataObserver {
public:
    virtual ~TDataObserver() = default;
    virtual void RequestSent(uint16_t command, const uint8_t* frame, int frameLength,
                             int dataLength, bool isShort) = 0;
    virtual void AnswerReceived(const TAnswer& answer) = 0;
    virtual void AnswerTimeout() = 0;
    virtual void RequestRejected() = 0;
};

class TDataManager;

class TDataThread : public QThread {
public:
    TDataThread(TDataManager& manager, TPortFactory portFactory, int answerTimeoutMs);
    ~TDataThread() override;

    // Work items: queued to the thread, the caller returns at once.
    void PostSend(uint16_t command, const TDeviceAddress& address, int dataLength,
                  const std::array<uint8_t, hart::kMaxData>& data);
    void PostSetPort(int port);

    bool PortOpen() const { return portOpen_; }

protected:
    void run() override;

private:
    void Post(std::function<void()> item);
    void DoSend(uint16_t command, const TDeviceAddress& address, int dataLength,
                const std::array<uint8_t, hart::kMaxData>& data);
    void DoOpen(bool open);
    void DoSetPort(int port);
    void ReopenLostPort();
    void DataReceived(const QByteArray& block);
    void HangupRequested();
    void TimerElapsed();
    void EndExchange();

    TDataManager& manager_;
    TPortFactory portFactory_;
    int answerTimeoutMs_;
    QObject* context_;                // lives in the thread; queued items run through it
    std::unique_ptr<THartPort> port_; // created and used in the thread only
    QTimer* timer_ = nullptr;
    int portNumber_ = 0;
    std::atomic<bool> portOpen_ = false;
    // The serial component reported a hang-up: the next send reopens the port first.
    bool portLost_ = false;
    // A request is on the line: only its end releases the waiting console thread, so a block
    // or hang-up queued before a send item cannot end the exchange that item starts.
    bool inFlight_ = false;
};

class TDataManager {
public:
    // Reads "ShortFrame", "DefAddress", "DefShortAddress", "PreamblesCount" and the RTS and
    // DTR keys of the port (LineControl.h) from the application's options and starts the
    // exchange thread, which opens no port before the first send. Raises EProbeError when
    // "ShortFrame", "PreamblesCount" or an RTS or DTR key cannot be used. The exchange keeps
    // its options and prints its failures through the application, which must outlive it. The
    // program uses the serial component and 2000 ms; tests may give a scripted port and a
    // shorter time-out.
    explicit TDataManager(TApplication& application, TPortFactory portFactory = {},
                          int answerTimeoutMs = 2000);
    ~TDataManager();
    TDataManager(const TDataManager&) = delete;
    TDataManager& operator=(const TDataManager&) = delete;

    // The observer is called until it is removed or the manager ends; it must live that long.
    void AddObserver(TDataObserver& observer);
    // Returns once no call of the exchange thread is in the observer any more.
    void RemoveObserver(TDataObserver& observer);

    // Hands the request to the exchange thread and waits until the exchange has ended
    // (answer, time-out, hang-up or failure). dataLength is 0..26.
    void Send(uint16_t command, const TDeviceAddress& address, int dataLength, const uint8_t* data);
    void SetPort(int port);
    void SetPreambles(int count);
    void SetShortFrame(bool shortFrame);
    // With true, the addresses of requests are no longer written to "DefAddress" and
    // "DefShortAddress" (the line scan's requests are not the operator's choice).
    void SetKeepDefaultAddresses(bool keep);
    bool PortOpened() const { return thread_->PortOpen(); }

    bool ShortFrame() const;
    TDeviceAddress LongAddress() const;
    TDeviceAddress ShortAddress() const;
    int Preambles() const;
    bool LastShort() const;
    uint16_t LastCommand() const;
    std::array<uint8_t, hart::kMaxData> LastData() const;
    int LastDataLength() const;

private:
    friend class TDataThread;
    void SetDone();
    template <class F> void Notify(F call) {
        std::lock_guard guard(observersMutex_);
        for (TDataObserver* o : observers_)
            call(*o);
    }
    // Failures of the exchange thread and of its option writes: printed, the work goes on.
    void Report(const std::exception& e);
    void WriteOptionReported(const QString& key, const QString& value);

    TApplication& application_;
    std::mutex observersMutex_; // held while the observers are called
    std::vector<TDataObserver*> observers_;
    std::unique_ptr<TDataThread> thread_;

    mutable std::mutex mutex_; // guards the fields below
    std::condition_variable doneChanged_;
    bool done_ = true;
    uint16_t lastCommand_ = 0;
    TDeviceAddress longAddress_;
    TDeviceAddress shortAddress_;
    int preambles_ = 6;
    comm32::TLineControl lineControl_; // read once, before the exchange thread starts
    bool shortFrame_ = false;
    bool lastShort_ = false;
    bool keepDefaultAddresses_ = false;
    std::array<uint8_t, hart::kMaxData> lastData_{};
    int lastDataLength_ = 0;
};

// Registers an observer for its own lifetime.
class TObserverScope {
public:
    TObserverScope(TDataManager& manager, TDataObserver& observer)
        : manager_(manager), observer_(observer) {
        manager_.AddObserver(observer_);
    }
    ~TObserverScope() { manager_.RemoveObserver(observer_); }
    TObserverScope(const TObserverScope&) = delete;
    TObserverScope& operator=(const TObserverScope&) = delete;

private:
    TDataManager& manager_;
    TDataObserver& observer_;
};
