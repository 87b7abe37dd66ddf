// The transaction engine of hartpanel: one exchange with one analyser at a time over the
// serial component, answers and failures handed to the registered observers.
//
// Everything runs on the thread that created the engine (the window thread). Waiting for an
// answer runs that thread's event loop, so timers, operator input and further requests run
// inside a wait; a request made meanwhile first waits for the exchange on the line.
#pragma once

#include "HartFrame.h"
#include "LineControl.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QEventLoop;
class QTime;
class TAddressManager;
class TComm32;

// Traffic lines "Time: …; Sending: …" and "Time: …; Received: …", one per frame and chunk.
Q_DECLARE_LOGGING_CATEGORY(lcHartTraffic)

// The decoded answer of an analyser.
struct THartAnswer {
    hart::LongAddress Address{};
    uint16_t Command = 0;
    uint8_t ByteCount = 0;    // data bytes + 2
    uint8_t ResponseCode = 0; // status byte 1
    uint8_t DeviceStatus = 0; // status byte 2
    // The first DataLength() bytes are the answer's data; the rest are zero.
    std::array<uint8_t, hart::kMaxData> Data{};

    int DataLength() const { return ByteCount < 2 ? 0 : std::min(ByteCount - 2, hart::kMaxData); }
    // Status word: response code in the low byte, device status in the high byte.
    uint16_t Status() const { return static_cast<uint16_t>(ResponseCode | DeviceStatus << 8); }
};

// Receives every answer and every failure of the engine, in registration order. Observers
// live as long as the engine; it neither owns nor frees them.
class IDataObserver {
public:
    virtual ~IDataObserver() = default;
    // An answer arrived; the engine is already idle, so the observer may start a new request.
    virtual void AnswerReceived(const THartAnswer& answer) = 0;
    // The exchange on the line ended because the serial component reported a hang-up or a
    // chunk could not be taken apart. Never heard while no exchange runs.
    virtual void LinkError() = 0;
    // No answer within the time limit after the last attempt. The engine is already idle.
    virtual void AnswerTimeout() = 0;
};

// An observer that hands each answer to the handler registered for its command number;
// answers of other commands go to DefaultHandler, which ignores them.
class TDispatchingObserver : public IDataObserver {
public:
    using THandler = std::function<void(const THartAnswer&)>;

    void AnswerReceived(const THartAnswer& answer) override;

protected:
    void SetHandler(uint16_t command, THandler handler);
    virtual void DefaultHandler(const THartAnswer& answer);

private:
    std::map<uint16_t, THandler> handlers_;
};

enum TExchangeResult : uint8_t {
    erNone = 0, // nothing yet since start-up
    erAnswer = 1,
    erLinkError = 2,
    erTimeout = 3,
};

// State of the serial port as the engine last found it.
enum class TPortState : uint8_t {
    Closed, // not open: never opened, closed on purpose, or an opening failed
    Open,
    Lost, // the line hung up (device unplugged, link gone); reopened before the next frame
};

// One exchange (one attempt) as it ended, for whoever shows the state of the line.
struct TExchangeReport {
    int Device = -1; // device number of the request, -1 when sent to a bare address
    uint16_t Command = 0;
    TExchangeResult Result = erNone;
    // ms from the hand-over of the whole request to the serial component to the delivery of
    // the answer; -1 without an answer
    qint64 ResponseMs = -1;
};

// Lets a requester follow its own repeated request and end it early. Other requests (polls
// that run nested inside its wait) are not affected.
struct TRequestControl {
    // Set by the requester (from inside the wait), best through TDataManager::CancelRequest:
    // no further attempt is sent; the attempt on the line ends as usual.
    bool Cancelled = false;
    // Called before each attempt goes out: attempt 1..attempts.
    std::function<void(int attempt, int attempts)> OnAttempt;
};

// What the engine is built with. The program uses the defaults; tests shorten the times and
// point the port at a pseudo-terminal.
struct TDataManagerOptions {
    int AnswerTimeLimit = 2000; // ms from the hand-over of a frame to the serial component
    int SendPause = 100;        // ms between the end of one exchange and the next frame
    int OpenPause = 10;         // ms after an opening forced by a frame
    // Port name given to the serial component for port number n; empty means "COM<n>".
    std::function<QString(int)> PortName;
    // RTS and DTR handling of port number n, asked at each opening (so a setting changed
    // between two openings takes effect at the next); empty: the default, no modem-control call.
    std::function<comm32::TLineControl(int)> LineControl;
    // Port selected at creation and opened when OpenAtCreation is set.
    int InitialPort = 1;
    bool OpenAtCreation = true;
};

class TDataManager : public QObject {
    Q_OBJECT
public:
    // Creates the serial component, configures it, selects InitialPort and, with
    // OpenAtCreation, opens it: an ECommsError of the opening passes to the caller.
    explicit TDataManager(TDataManagerOptions options = {}, QObject* parent = nullptr);
    ~TDataManager() override;

    // The address book that Request and RequestOnce read device numbers from.
    void SetAddressManager(const TAddressManager* addresses) { addresses_ = addresses; }

    // Another port number closes the port, renames it and restores the open state (an
    // ECommsError of the reopening passes to the caller); the same number does nothing.
    void SetPortNumber(int n);
    // Opens or closes the port when the value changes; Active is stored before the opening
    // is tried, so after an ECommsError it stays true with the port closed.
    void SetActive(bool value);
    // Appends an observer unless it is listed already; null is ignored.
    void AddObserver(IDataObserver* observer);
    // Takes an observer out of the list (before it is freed at shut-down).
    void RemoveObserver(IDataObserver* observer);

    // Waits until no exchange is on the line, pauses, hands the long frame to the serial
    // component and returns without waiting for the answer. The data length is 0..255.
    void SendFrame(uint16_t command, const hart::LongAddress& address, const uint8_t* data,
                   int dataLength);
    // Runs the event loop until no exchange waits. Returns at once when idle. When the
    // application quits meanwhile, the exchange is given up (no observer hears of it).
    void WaitIdle();
    // Sets control.Cancelled and wakes the waits, so that a request of that control still
    // waiting for another exchange to leave the line gives up at once (nothing sent). An
    // attempt of it already on the line ends as usual. A wait that runs further out than the
    // exchange on the line can only return after it.
    void CancelRequest(TRequestControl& control);
    // One attempt to the device's long address; true and `answer` filled when this
    // exchange ended with an answer, else `answer` is left as it was.
    bool RequestOnce(uint16_t command, int deviceNumber, const uint8_t* data, int dataLength,
                     THartAnswer& answer);
    // Up to `attempts` attempts (at least one) until an answer comes; observers hear of a
    // failure only after the last attempt. True when an answer came.
    // With a control, its OnAttempt hears of each attempt and Cancelled stops the attempts.
    bool RequestAddress(uint16_t command, const hart::LongAddress& address, const uint8_t* data,
                        int dataLength, int attempts, TRequestControl* control = nullptr);
    // RequestAddress to the long address of the device's address-book entry. A device
    // number without an entry sends nothing and gives false; a serial number that is not
    // hexadecimal raises EConvertError.
    bool Request(uint16_t command, int deviceNumber, const uint8_t* data, int dataLength,
                 int attempts, TRequestControl* control = nullptr);
    // One attempt to a frame address, a long address or a polling address in a short frame,
    // whose answer and failure go to the requester alone: no observer hears of this exchange,
    // nor of a late answer to it (the line scan asks devices that may not be in the address
    // book). It waits its turn like every request. `cancelled`, when given, is asked once the
    // line is free, just before the hand-over: true sends nothing and gives erNone. Otherwise
    // the exchange's end: erAnswer with `answer` filled, else erTimeout or erLinkError and
    // `answer` left as it was.
    TExchangeResult RequestDirect(uint16_t command, const hart::FrameAddress& address,
                                  const uint8_t* data, int dataLength, THartAnswer& answer,
                                  const std::function<bool()>& cancelled = {});

    uint16_t LastCommand() const { return lastCommand_; }
    const hart::LongAddress& ExpectedAddress() const { return expectedAddress_; }
    // Outcome of the most recent exchange (a late answer also counts).
    TExchangeResult ExchangeResult() const { return exchangeResult_; }
    int PortNumber() const { return portNumber_; }
    bool Active() const { return active_; }
    bool Idle() const { return idle_; }
    bool SuppressFailures() const { return suppressFailures_; }
    const THartAnswer& LastAnswer() const { return lastAnswer_; }
    // The answer whose observers run now. Every answer handed to the observers gets the next
    // number, counting from 1. 0 while no answer is handled, and also while a wait of the
    // engine runs the event loop inside a handling: an answer that arrives in that wait is
    // handled under its own number.
    uint64_t AnswerInHand() const { return inHand_.empty() ? 0 : inHand_.back(); }
    // Whether the handling of that answer has not ended yet (also while it waits).
    bool IsAnswerInHand(uint64_t answer) const {
        return answer != 0 && std::find(inHand_.begin(), inHand_.end(), answer) != inHand_.end();
    }
    const TDataManagerOptions& Options() const { return options_; }
    // The port as last found: open, closed or lost, and the message of the failure that
    // closed or lost it (empty when it was closed on purpose or is open).
    TPortState PortState() const { return portState_; }
    const QString& PortFailure() const { return portFailure_; }
    // The exchange that ended last; Result erNone before the first one.
    const TExchangeReport& LastExchange() const { return lastExchange_; }
    // The device number the exchange on the line is reported under (-1: a bare address);
    // meaningful while not Idle().
    int ExchangeDevice() const { return exchangeDevice_; }
    // Whether an attempt of the request with that control is on the line now.
    bool IsOnLine(const TRequestControl* control) const {
        return !idle_ && control != nullptr && exchangeControl_ == control;
    }
    TComm32& Comm() { return *comm_; }

    // The serial component's events; public so that a test can feed chunks and hang-ups
    // without a line. A hang-up ends the exchange on the line as a link error; while idle it
    // changes nothing but the port state (set by the component's own hang-up event).
    void ReceiveChunk(const uint8_t* buffer, uint16_t length);
    void RequestHangup();

    // Receives what an observer throws (observers run inside the event loop, where an
    // exception must not pass). The default writes a warning; the window shows a box.
    std::function<void(const QString& message)> OnObserverError;

signals:
    // The port opened, closed, hung up or failed to open (PortState, PortFailure).
    void PortStateChanged();
    // An exchange (one attempt) ended by an answer, a link error or the time limit. Emitted
    // before the observers hear of it; a late answer after the end is not an exchange.
    void ExchangeEnded(const TExchangeReport& report);
    // A frame was handed over: an exchange is on the line (ExchangeDevice, IsOnLine).
    void ExchangeStarted();

private:
    // Where a requester learns the outcome of its own exchange, also when other exchanges
    // ran nested inside its wait.
    struct TExchangeSlot {
        TExchangeResult result = erNone;
        THartAnswer answer;
    };

    // How one hand-over is made.
    struct THandOver {
        TExchangeSlot* slot = nullptr;
        // Belongs to this exchange: set when the frame is handed over, after the wait for the
        // exchange already on the line, so a nested request never changes it for the
        // exchange it waited for.
        bool suppressFailures = false;
        // Answers go to the observers (false: to the slot alone).
        bool observed = true;
        // Asked after the wait for the line; true gives up before anything is sent.
        const std::function<bool()>* cancelled = nullptr;
        // The device number the exchange is reported under (-1: a bare address).
        int device = -1;
        // The requester's, checked after the wait for the line; a cancelled request sends
        // nothing.
        const TRequestControl* control = nullptr;
    };

    // False when the hand-over was cancelled (nothing sent, no exchange started).
    bool SendFrameInto(uint16_t command, const hart::FrameAddress& address, const uint8_t* data,
                       int dataLength, const THandOver& how);
    bool RequestAddressOf(int device, uint16_t command, const hart::LongAddress& address,
                          const uint8_t* data, int dataLength, int attempts,
                          TRequestControl* control);
    void SetPortState(TPortState state, const QString& failure);
    // Opens the component; the port state follows the outcome. An ECommsError passes on.
    bool OpenComm();
    void AnswerTimerFired();
    void ReopenLostPort();
    void EndExchange(TExchangeResult result, const THartAnswer* answer);
    // WaitIdle that also returns when the control, if any, is cancelled meanwhile.
    void WaitForLine(const TRequestControl* control);
    void WriteTraffic(const char* word, const uint8_t* bytes, std::size_t length) const;
    template <typename F> void ForEachObserver(F&& call);
    hart::LongAddress AddressOf(int deviceNumber, bool& found) const;

    TDataManagerOptions options_;
    std::unique_ptr<TComm32> comm_;
    QTimer answerTimer_;
    std::vector<IDataObserver*> observers_;
    const TAddressManager* addresses_ = nullptr;
    int portNumber_ = 0;
    hart::LongAddress expectedAddress_{}; // a short frame's polling address in byte 0
    bool expectedShort_ = false;
    bool exchangeObserved_ = true; // the answers of the last exchange go to the observers
    bool active_ = false;
    bool idle_ = true;
    TExchangeResult exchangeResult_ = erNone;
    bool suppressFailures_ = false;
    uint16_t lastCommand_ = 0;
    THartAnswer lastAnswer_;
    TExchangeSlot* currentSlot_ = nullptr;
    bool waitAbandoned_ = false;
    bool portLost_ = false; // the component reported a hang-up since the port was opened
    std::vector<QEventLoop*> waits_;
    uint64_t answersHanded_ = 0;
    // Numbers of the answers being handled, outermost first; 0 marks a wait inside one.
    std::vector<uint64_t> inHand_;
    TPortState portState_ = TPortState::Closed;
    QString portFailure_;
    TExchangeReport lastExchange_;
    int exchangeDevice_ = -1;
    const TRequestControl* exchangeControl_ = nullptr; // of the exchange on the line
    QElapsedTimer handedOver_; // valid while the frame of the exchange went out
};

// Local time as the traffic lines and the window show it: the locale's long time format
// without a time zone (14:03:27).
QString LongTimeText(const QTime& time);
