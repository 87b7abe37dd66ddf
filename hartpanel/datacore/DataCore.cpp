#include "DataCore.h"

#include "AddressManager.h"
#include "Comm32.h"
#include "HartLine.h"

#include <QEventLoop>
#include <QLocale>
#include <QThread>
#include <QTime>

#include <exception>

Q_LOGGING_CATEGORY(lcHartTraffic, "hart.traffic")

// --- TDispatchingObserver -------------------------------------------------------------------

void TDispatchingObserver::AnswerReceived(const THartAnswer& answer) {
    const auto it = handlers_.find(answer.Command);
    if (it != handlers_.end() && it->second)
        it->second(answer);
    else
        DefaultHandler(answer);
}

void TDispatchingObserver::SetHandler(uint16_t command, THandler handler) {
    handlers_[command] = std::move(handler);
}

void TDispatchingObserver::DefaultHandler(const THartAnswer&) {}

// --- helpers --------------------------------------------------------------------------------

QString LongTimeText(const QTime& time) {
    // The long format of some locales carries a time zone ("t"); the lines show none.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            kept += c;
    }
    return QLocale().toString(time, kept.trimmed());
}

namespace {

QString HexText(const uint8_t* bytes, std::size_t length) {
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length))
        .toHex()
        .toUpper();
}

// Puts a number on the stack of answers in hand for its lifetime, also when an exception
// passes.
class TInHand {
public:
    TInHand(std::vector<uint64_t>& stack, uint64_t answer) : stack_(stack) {
        stack_.push_back(answer);
    }
    ~TInHand() { stack_.pop_back(); }
    TInHand(const TInHand&) = delete;
    TInHand& operator=(const TInHand&) = delete;

private:
    std::vector<uint64_t>& stack_;
};

} // namespace

// --- TDataManager ---------------------------------------------------------------------------

TDataManager::TDataManager(TDataManagerOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), comm_(std::make_unique<TComm32>()) {
    comm_->OnReceiveData = [this](TComm32*, const uint8_t* buffer, uint16_t length) {
        ReceiveChunk(buffer, length);
    };
    comm_->OnRequestHangup = [this](TComm32*) {
        // The component's reader has ended: the port is reopened before the next frame.
        portLost_ = true;
        SetPortState(TPortState::Lost, QStringLiteral("линия оборвалась"));
        RequestHangup();
    };
    answerTimer_.setSingleShot(true);
    answerTimer_.setTimerType(Qt::PreciseTimer);
    answerTimer_.setInterval(options_.AnswerTimeLimit);
    connect(&answerTimer_, &QTimer::timeout, this, &TDataManager::AnswerTimerFired);
    comm32::SetUpHartLine(*comm_);
    SetPortNumber(options_.InitialPort);
    idle_ = true;
    exchangeResult_ = erNone;
    if (options_.OpenAtCreation)
        SetActive(true);
}

TDataManager::~TDataManager() {
    // The port closes with the component; nobody may be waiting any more.
    answerTimer_.stop();
    comm_->OnReceiveData = nullptr;
    comm_->OnRequestHangup = nullptr;
    comm_->ClosePort();
}

void TDataManager::SetPortNumber(int n) {
    if (n == portNumber_)
        return;
    portNumber_ = n;
    const bool wasActive = active_;
    SetActive(false);
    comm_->SetCommPort(options_.PortName ? options_.PortName(n) : QStringLiteral("COM%1").arg(n));
    // Whoever shows the port learns its new name also when it stays closed.
    emit PortStateChanged();
    SetActive(wasActive);
}

void TDataManager::SetActive(bool value) {
    if (value == active_)
        return;
    active_ = value;
    portLost_ = false;
    if (value) {
        if (!comm_->IsOpen()) {
            if (options_.LineControl)
                comm_->SetLineControl(options_.LineControl(portNumber_));
            OpenComm();
        } else {
            SetPortState(TPortState::Open, QString());
        }
    } else {
        comm_->ClosePort();
        SetPortState(TPortState::Closed, QString());
    }
}

bool TDataManager::OpenComm() {
    try {
        if (!comm_->OpenPort()) {
            qWarning("The serial port %s did not open its stop signal",
                     qUtf8Printable(comm_->CommPort()));
            SetPortState(portLost_ ? TPortState::Lost : TPortState::Closed,
                         QStringLiteral("порт не открылся"));
            return false;
        }
    } catch (const ECommsError& e) {
        SetPortState(portLost_ ? TPortState::Lost : TPortState::Closed, e.Message());
        throw;
    }
    SetPortState(TPortState::Open, QString());
    return true;
}

void TDataManager::SetPortState(TPortState state, const QString& failure) {
    if (state == portState_ && failure == portFailure_)
        return;
    portState_ = state;
    portFailure_ = failure;
    emit PortStateChanged();
}

void TDataManager::AddObserver(IDataObserver* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TDataManager::RemoveObserver(IDataObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TDataManager::SendFrame(uint16_t command, const hart::LongAddress& address,
                             const uint8_t* data, int dataLength) {
    SendFrameInto(command, hart::FrameAddress{false, address}, data, dataLength, THandOver{});
}

bool TDataManager::SendFrameInto(uint16_t command, const hart::FrameAddress& address,
                                 const uint8_t* data, int dataLength, const THandOver& how) {
    if (!active_) {
        SetActive(true);
        QThread::msleep(static_cast<unsigned long>(std::max(options_.OpenPause, 0)));
    }
    const std::size_t length = data ? static_cast<std::size_t>(std::clamp(dataLength, 0, 255)) : 0;
    const std::vector<uint8_t> frame = hart::BuildRequest(6, address, command, {data, length});

    WaitForLine(how.control);
    // Cancelled while another exchange had the line: this one never goes out.
    if ((how.control && how.control->Cancelled) ||
        (how.cancelled && *how.cancelled && (*how.cancelled)()))
        return false;
    if (portLost_ && active_)
        ReopenLostPort();
    // The analysers need a quiet line between an answer and the next request; events wait.
    QThread::msleep(static_cast<unsigned long>(std::max(options_.SendPause, 0)));

    expectedAddress_ =
        address.isShort ? hart::LongAddress{address.bytes[0], 0, 0, 0, 0} : address.bytes;
    expectedShort_ = address.isShort;
    exchangeObserved_ = how.observed;
    suppressFailures_ = how.suppressFailures || !how.observed;
    idle_ = false;
    // Each hand-over gets the whole time limit, also when the timer of an exchange that ended
    // by a late answer or a hang-up would still be running.
    answerTimer_.start(options_.AnswerTimeLimit);
    lastCommand_ = command;
    currentSlot_ = how.slot;
    exchangeDevice_ = how.device;
    exchangeControl_ = how.control;
    handedOver_.invalidate();
    emit ExchangeStarted();

    if (!comm_->SendData(frame.data(), static_cast<uint16_t>(frame.size())))
        return true; // written nowhere: the exchange ends by the time limit
    handedOver_.start();
    WriteTraffic("Sending: ", frame.data(), frame.size());
    return true;
}

void TDataManager::ReopenLostPort() {
    comm_->ClosePort();
    try {
        if (OpenComm())
            portLost_ = false;
    } catch (const ECommsError& e) {
        // As after a failed port change: the frame is written nowhere and the exchange ends
        // by the time limit; the next frame tries again.
        qWarning("Reopening %s after a hang-up: %s", qUtf8Printable(comm_->CommPort()),
                 qUtf8Printable(e.Message()));
    }
}

void TDataManager::WaitIdle() {
    WaitForLine(nullptr);
}

void TDataManager::CancelRequest(TRequestControl& control) {
    control.Cancelled = true;
    // Each wait returns to its loop; only the one of this request, if it waits for the line,
    // stops waiting. The others wait on.
    for (QEventLoop* loop : waits_)
        loop->quit();
}

void TDataManager::WaitForLine(const TRequestControl* control) {
    waitAbandoned_ = false;
    while (!idle_ && !(control && control->Cancelled)) {
        QEventLoop loop;
        waits_.push_back(&loop);
        int code = 0;
        {
            // Whatever runs in the wait does not belong to the answer being handled.
            const TInHand none(inHand_, 0);
            code = loop.exec();
        }
        waits_.erase(std::find(waits_.begin(), waits_.end(), &loop));
        if (code == -1 && !idle_) {
            // The event loop no longer runs (the application is quitting): nothing could end
            // the exchange, and waiting on would spin. It is given up without a report.
            waitAbandoned_ = true;
            EndExchange(erTimeout, nullptr);
        }
    }
}

hart::LongAddress TDataManager::AddressOf(int deviceNumber, bool& found) const {
    const TAddressItem* item = addresses_ ? addresses_->FindItem(deviceNumber) : nullptr;
    found = item != nullptr;
    if (!item) {
        qWarning("No address-book entry for device number %d: nothing sent", deviceNumber);
        return {};
    }
    return TAddressManager::GetLongAddress(*item);
}

bool TDataManager::RequestOnce(uint16_t command, int deviceNumber, const uint8_t* data,
                               int dataLength, THartAnswer& answer) {
    bool found = false;
    const hart::LongAddress address = AddressOf(deviceNumber, found);
    if (!found)
        return false;
    TExchangeSlot slot;
    THandOver how;
    how.slot = &slot;
    how.device = deviceNumber;
    SendFrameInto(command, hart::FrameAddress{false, address}, data, dataLength, how);
    WaitIdle();
    if (currentSlot_ == &slot)
        currentSlot_ = nullptr;
    if (slot.result != erAnswer)
        return false;
    answer = slot.answer;
    return true;
}

bool TDataManager::RequestAddress(uint16_t command, const hart::LongAddress& address,
                                  const uint8_t* data, int dataLength, int attempts,
                                  TRequestControl* control) {
    return RequestAddressOf(-1, command, address, data, dataLength, attempts, control);
}

bool TDataManager::RequestAddressOf(int device, uint16_t command, const hart::LongAddress& address,
                                    const uint8_t* data, int dataLength, int attempts,
                                    TRequestControl* control) {
    // Zero attempts would repeat forever against a silent device.
    attempts = std::max(attempts, 1);
    TExchangeSlot slot;
    struct Restore {
        TDataManager* self;
        TExchangeSlot* slot;
        ~Restore() {
            self->suppressFailures_ = false;
            if (self->currentSlot_ == slot)
                self->currentSlot_ = nullptr;
        }
    } restore{this, &slot};
    for (int i = 0; i < attempts; ++i) {
        slot.result = erNone;
        if (control && control->Cancelled)
            break;
        if (control && control->OnAttempt)
            control->OnAttempt(i + 1, attempts);
        THandOver how;
        how.slot = &slot;
        how.suppressFailures = i < attempts - 1;
        how.device = device;
        how.control = control;
        if (!SendFrameInto(command, hart::FrameAddress{false, address}, data, dataLength, how))
            break;
        WaitIdle();
        if (slot.result == erAnswer || waitAbandoned_)
            break;
    }
    return slot.result == erAnswer;
}

bool TDataManager::Request(uint16_t command, int deviceNumber, const uint8_t* data, int dataLength,
                           int attempts, TRequestControl* control) {
    bool found = false;
    const hart::LongAddress address = AddressOf(deviceNumber, found);
    return found &&
           RequestAddressOf(deviceNumber, command, address, data, dataLength, attempts, control);
}

TExchangeResult TDataManager::RequestDirect(uint16_t command, const hart::FrameAddress& address,
                                            const uint8_t* data, int dataLength,
                                            THartAnswer& answer,
                                            const std::function<bool()>& cancelled) {
    TExchangeSlot slot;
    THandOver how;
    how.slot = &slot;
    how.observed = false;
    how.cancelled = &cancelled;
    const bool sent = SendFrameInto(command, address, data, dataLength, how);
    if (sent)
        WaitIdle();
    if (currentSlot_ == &slot)
        currentSlot_ = nullptr;
    if (sent)
        suppressFailures_ = false;
    if (slot.result == erAnswer)
        answer = slot.answer;
    return slot.result;
}

void TDataManager::ReceiveChunk(const uint8_t* buffer, uint16_t length) {
    WriteTraffic("Received: ", buffer, length);
    hart::Answer frame;
    hart::AnswerOptions options;
    options.shortAddress = expectedShort_;
    const hart::ReadResult read =
        hart::ReadAnswer({buffer, length}, options, expectedAddress_, frame);
    if (read == hart::ReadResult::AddressMismatch)
        return; // another device's answer: the exchange keeps waiting for its own
    if (read == hart::ReadResult::Truncated) {
        RequestHangup(); // ends the exchange on the line, if any, as a link error
        return;
    }
    THartAnswer answer;
    answer.Address = frame.address;
    answer.Command = frame.command;
    answer.ByteCount = frame.byteCount;
    answer.ResponseCode = frame.status1;
    answer.DeviceStatus = frame.status2;
    answer.Data = frame.data;
    if (!exchangeObserved_) {
        // Only the requester learns of it; a late one has nobody left to tell.
        if (!idle_)
            EndExchange(erAnswer, &answer);
        return;
    }
    EndExchange(erAnswer, &answer);
    lastAnswer_ = answer;
    const TInHand inHand(inHand_, ++answersHanded_);
    ForEachObserver([&answer](IDataObserver* o) { o->AnswerReceived(answer); });
}

void TDataManager::RequestHangup() {
    // A failure belongs to the exchange it ended. With no exchange on the line (a hang-up
    // between two polls, a stray chunk after a late answer) nothing failed: the port is
    // reopened before the next frame, and nobody is told of a failure.
    if (idle_)
        return;
    EndExchange(erLinkError, nullptr);
    if (!suppressFailures_)
        ForEachObserver([](IDataObserver* o) { o->LinkError(); });
}

void TDataManager::AnswerTimerFired() {
    if (idle_)
        return; // ended meanwhile by an answer or a hang-up
    // The exchange ends before the observers hear of it: an observer that started a request
    // from here would otherwise wait for an end that never comes.
    EndExchange(erTimeout, nullptr);
    if (!suppressFailures_)
        ForEachObserver([](IDataObserver* o) { o->AnswerTimeout(); });
}

void TDataManager::EndExchange(TExchangeResult result, const THartAnswer* answer) {
    const bool waiting = !idle_;
    answerTimer_.stop();
    exchangeResult_ = result;
    if (currentSlot_) {
        currentSlot_->result = result;
        if (answer)
            currentSlot_->answer = *answer;
        currentSlot_ = nullptr;
    }
    idle_ = true;
    exchangeControl_ = nullptr;
    for (QEventLoop* loop : waits_)
        loop->quit();
    if (waiting && !waitAbandoned_) {
        lastExchange_.Device = exchangeDevice_;
        lastExchange_.Command = lastCommand_;
        lastExchange_.Result = result;
        lastExchange_.ResponseMs =
            result == erAnswer && handedOver_.isValid() ? handedOver_.elapsed() : -1;
        emit ExchangeEnded(lastExchange_);
    }
}

template <typename F> void TDataManager::ForEachObserver(F&& call) {
    // A copy: an observer may register another one while it runs.
    const std::vector<IDataObserver*> observers = observers_;
    for (IDataObserver* o : observers) {
        try {
            call(o);
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            if (OnObserverError)
                OnObserverError(message);
            else
                qWarning("Observer failed: %s", qUtf8Printable(message));
        }
    }
}

void TDataManager::WriteTraffic(const char* word, const uint8_t* bytes, std::size_t length) const {
    qCDebug(lcHartTraffic).noquote().nospace()
        << "Time: " << LongTimeText(QTime::currentTime()) << "; " << word << HexText(bytes, length);
}
