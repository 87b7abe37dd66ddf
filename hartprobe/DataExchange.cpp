/*
 * Carries a request from a blocking call on the console thread to the serial line and back.
 * TDataManager::Send clears done_, queues the request on TDataThread and sleeps on doneChanged_.
 * The thread's event loop builds and sends the frame; an answer, time-out, hang-up or failed send
 * then leads to SetDone, which wakes the caller. Settings and the last request are shared under
 * mutex_, the observer list under observersMutex_. DoSend records the request before sending it,
 * because DataReceived compares the answer with that record.
 */
#include "DataExchange.h"

#include "App.h"
#include "ProbeError.h"
#include "StdObserver.h"
#include "TextConv.h"

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <pthread.h>

QString TDeviceAddress::Text() const {
    return IsShort ? QString::number(Address[0]) : probe::HexDigits(Address.data(), 5);
}

bool TDeviceAddress::IsZeroAddress() const {
    // A short address is judged by its first byte alone.
    for (size_t i = 0; i < (IsShort ? 1u : 5u); ++i)
        if (Address[i] != 0)
            return false;
    return true;
}

bool ParseLongAddress(const QString& text, TDeviceAddress& address) {
    if (text.size() != 10)
        return false;
    // isxdigit accepts only values an unsigned char can hold, so characters beyond ASCII are
    // replaced by 'x', which is no hexadecimal digit. The check must come before fromHex, which
    // skips invalid characters and would then give fewer than the five bytes read below.
    for (const QChar c : text)
        if (!isxdigit(c.unicode() < 128 ? c.unicode() : 'x'))
            return false;
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    address.IsShort = false;
    for (int i = 0; i < 5; ++i)
        address.Address[static_cast<size_t>(i)] = static_cast<uint8_t>(bytes[i]);
    return true;
}

bool ParseShortAddress(const QString& text, TDeviceAddress& address) {
    int n = 0;
    if (!probe::TryParseInt(text, n) || n < 0 || n > 15)
        return false;
    // The address is replaced as a whole, so bytes of an earlier long address do not remain.
    address = TDeviceAddress{true, {static_cast<uint8_t>(n), 0, 0, 0, 0}};
    return true;
}

int TAnswer::DataLength() const {
    // The byte count includes the two status bytes: 7 gives 5 data bytes, 1 gives -1 and is raised
    // to 0, 40 gives 38 and is cut to 26.
    return std::clamp(int(ByteCount) - 2, 0, hart::kMaxData);
}

// ---------------------------------------------------------------------------------------------

TDataThread::TDataThread(TDataManager& manager, TPortFactory portFactory, int answerTimeoutMs)
    : manager_(manager), portFactory_(std::move(portFactory)), answerTimeoutMs_(answerTimeoutMs),
      context_(new QObject) {
    // A QThread object itself belongs to the thread that created it. Moving this helper makes the
    // items queued through it run in the new thread's event loop; items posted before the loop
    // starts wait for it.
    context_->moveToThread(this);
}

TDataThread::~TDataThread() {
    // The end is queued behind the work items already posted, so a port change or an open
    // asked for just before quitting is still carried out, in order.
    Post([this] { quit(); });
    // The context may go only after run has returned, since queued items and the timer connection
    // depend on it.
    wait();
    delete context_;
}

void TDataThread::run() {
    // Ctrl+C belongs to the console thread (it ends a series of sends there); the serial
    // component's threads, started from here, inherit this mask.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);

    // Created here and not in the constructor, because a QTimer can be started and stopped only in
    // the thread it belongs to.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(answerTimeoutMs_);
    QObject::connect(&timer, &QTimer::timeout, context_, [this] {
        // An exception must not escape into Qt's event loop, so this handler and the ones below
        // turn it into a report.
        try {
            TimerElapsed();
        } catch (const std::exception& e) {
            manager_.Report(e);
        }
    });
    timer_ = &timer;
    port_ = portFactory_ ? portFactory_() : CreateComm32Port(manager_.lineControl_);
    // DataReceived stops the timer and changes inFlight_ without a lock, so the port has to make
    // this call in this thread; the same holds for OnHangup.
    port_->OnData = [this](const QByteArray& block) {
        try {
            DataReceived(block);
        } catch (const std::exception& e) {
            manager_.Report(e);
        }
    };
    port_->OnHangup = [this] {
        try {
            HangupRequested();
        } catch (const std::exception& e) {
            manager_.Report(e);
        }
    };
    try {
        int port = 0;
        const QString text = manager_.application_.ReadOption(QStringLiteral("PortNum"));
        if (!probe::TryParseInt(text, port))
            throw EProbeError(
                hart::TErrorKind::Settings,
                QStringLiteral("Неверный номер порта в файле настроек: \"%1\"").arg(text));
        // The port is not open yet, so this only sets its name and writes the option.
        DoSetPort(port);
    } catch (const std::exception& e) {
        // The thread still serves requests: with the port the component starts with, until
        // "n" sets another.
        manager_.Report(e);
    }

    exec();

    // The timer is a local of run, so the pointer is cleared before it dangles. The port is closed
    // and destroyed here, in the thread that created it.
    timer_ = nullptr;
    if (portOpen_)
        port_->Close();
    port_.reset();
    // Nobody may be left waiting for an exchange that will never end.
    manager_.SetDone();
}

void TDataThread::Post(std::function<void()> item) {
    // Queued even when called from the thread itself, so items run one at a time in the order of
    // posting. Each item that can fail catches its own exceptions.
    QMetaObject::invokeMethod(context_, std::move(item), Qt::QueuedConnection);
}

void TDataThread::PostSend(uint16_t command, const TDeviceAddress& address, int dataLength,
                           const std::array<uint8_t, hart::kMaxData>& data) {
    // The item runs after PostSend has returned, so it holds copies of the arguments.
    Post([this, command, address, dataLength, data] {
        try {
            DoSend(command, address, dataLength, data);
        } catch (const std::exception& e) {
            // Most failures come before inFlight_ is set, when EndExchange would do nothing. The
            // flag is therefore cleared and SetDone called directly, or the console thread would
            // wait forever.
            inFlight_ = false;
            manager_.Report(e);
            manager_.SetDone();
        }
    });
}

void TDataThread::PostSetPort(int port) {
    Post([this, port] {
        try {
            DoSetPort(port);
        } catch (const std::exception& e) {
            // No SetDone here: nobody waits for a port change.
            manager_.Report(e);
        }
    });
}

void TDataThread::DoSend(uint16_t command, const TDeviceAddress& address, int dataLength,
                         const std::array<uint8_t, hart::kMaxData>& data) {
    // The port opens with the first send and stays open afterwards; both ways of opening it leave
    // 50 ms before the first byte.
    if (!portOpen_) {
        DoOpen(true);
        QThread::msleep(50);
    } else if (portLost_) {
        ReopenLostPort();
    }
    // The length bounds the span over data below, so it must not exceed the array.
    dataLength = std::clamp(dataLength, 0, hart::kMaxData);
    const int preambles = manager_.Preambles();
    // The serial component takes blocks of up to 65535 bytes; a larger frame is refused before
    // it is built, so a huge preamble count costs no memory.
    const size_t length =
        hart::RequestLength(preambles, address.IsShort, command, static_cast<size_t>(dataLength));
    if (length > 0xFFFF)
        throw EProbeError(hart::TErrorKind::Settings,
                          QStringLiteral("Кадр запроса слишком длинный (%1 байт)").arg(length));
    hart::FrameAddress frameAddress{address.IsShort, address.Address};
    const std::vector<uint8_t> frame = hart::BuildRequest(
        preambles, frameAddress, command, std::span(data.data(), static_cast<size_t>(dataLength)));
    bool keepDefaults = false;
    {
        // Recorded before the send, so a request the port then refuses can still be repeated with
        // "r". The flag is copied out so that the option is written after the lock is released.
        std::lock_guard guard(manager_.mutex_);
        keepDefaults = manager_.keepDefaultAddresses_;
        // The answer is compared with these addresses.
        if (address.IsShort)
            manager_.shortAddress_ = address;
        else
            manager_.longAddress_ = address;
        manager_.lastShort_ = address.IsShort;
        manager_.lastCommand_ = command;
        manager_.lastDataLength_ = dataLength;
        manager_.lastData_ = data;
    }
    if (!keepDefaults)
        manager_.WriteOptionReported(address.IsShort ? QStringLiteral("DefShortAddress")
                                                     : QStringLiteral("DefAddress"),
                                     address.Text());
    const QByteArray bytes(reinterpret_cast<const char*>(frame.data()),
                           static_cast<qsizetype>(frame.size()));
    if (!port_->Send(bytes))
        throw EProbeError(hart::TErrorKind::Port,
                          QStringLiteral("Не удалось записать данные в порт"));
    // The frame pointer is valid only during the call, so an observer that needs the bytes later
    // must copy them.
    manager_.Notify([&](TDataObserver& o) {
        o.RequestSent(command, frame.data(), static_cast<int>(frame.size()), dataLength,
                      address.IsShort);
    });
    // Started after the observers have returned, so the time they take does not shorten the wait
    // for the answer.
    timer_->start();
    inFlight_ = true;
}

void TDataThread::EndExchange() {
    // Each exchange releases the caller once: a block that comes after the time-out is still shown
    // to the observers but ends nothing.
    if (!inFlight_)
        return;
    inFlight_ = false;
    manager_.SetDone();
}

void TDataThread::DoOpen(bool open) {
    if (open == portOpen_)
        return;
    portOpen_ = open;
    // Opening and closing both settle an earlier hang-up.
    portLost_ = false;
    if (open)
        port_->Open();
    else
        port_->Close();
}

// After a hang-up the serial component's reader has ended and the line it had is gone: the
// port is closed and opened again (the device may be back, e.g. a modem plugged in again). If
// that fails, the error ends this send and the next send tries again.
void TDataThread::ReopenLostPort() {
    port_->Close();
    port_->Open();
    // Cleared only when Open has returned; if it throws, the flag stays set, which is what makes
    // the next send try again.
    portLost_ = false;
    QThread::msleep(50);
}

void TDataThread::DoSetPort(int port) {
    // An unchanged number neither interrupts the line nor rewrites the option.
    if (port == portNumber_)
        return;
    portNumber_ = port;
    // The name changes while the port is closed. An open COM3 is closed, renamed to COM5 and
    // opened again; a port not yet open stays closed until the first send.
    const bool wasOpen = portOpen_;
    DoOpen(false);
    port_->SetPortName(QStringLiteral("COM%1").arg(port));
    DoOpen(wasOpen);
    manager_.application_.WriteOption(QStringLiteral("PortNum"), QString::number(port));
}

void TDataThread::DataReceived(const QByteArray& block) {
    TDeviceAddress expected;
    hart::AnswerOptions options;
    {
        // Only the copy is made under the lock; decoding and the observers' calls run without it.
        std::lock_guard guard(manager_.mutex_);
        options.shortAddress = manager_.lastShort_;
        expected = manager_.lastShort_ ? manager_.shortAddress_ : manager_.longAddress_;
    }
    options.zeroAddressMatchesAny = true;
    options.readCheckByte = true;
    hart::Answer read;
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.constData());
    // Nothing is kept from one block to the next, so the port has to deliver a whole answer in one
    // block.
    if (hart::ReadAnswer(std::span(bytes, static_cast<size_t>(block.size())), options,
                         expected.Address, read) != hart::ReadResult::Ok)
        // The exchange goes on: it ends with the time-out unless a usable answer follows.
        throw EProbeError(
            hart::TErrorKind::Protocol,
            QStringLiteral("%1: Поступившие данные не распознаны: %2")
                .arg(TStdDataObserver::TimeStamp(), probe::HexDigits(bytes, int(block.size()))));
    TAnswer answer;
    answer.Preambles = read.preambles;
    answer.Delimiter = read.delimiter;
    answer.Address.IsShort = options.shortAddress;
    answer.Address.Address = read.address;
    answer.Command = read.command;
    answer.ByteCount = read.byteCount;
    answer.Status = {read.status1, read.status2};
    answer.Data = read.data;
    answer.Checksum = read.checkByte;
    timer_->stop();
    // The observers finish before EndExchange wakes the console thread, so what they print comes
    // before the next prompt.
    manager_.Notify([&](TDataObserver& o) { o.AnswerReceived(answer); });
    EndExchange();
}

void TDataThread::HangupRequested() {
    // Only noted here; the reopening is left to the next DoSend. With the port closed there is no
    // line to lose.
    if (portOpen_)
        portLost_ = true;
    timer_->stop();
    manager_.Notify([](TDataObserver& o) { o.RequestRejected(); });
    EndExchange();
}

void TDataThread::TimerElapsed() {
    // The port is left open and not marked as lost, so the next send uses it as it is.
    timer_->stop();
    manager_.Notify([](TDataObserver& o) { o.AnswerTimeout(); });
    EndExchange();
}

// ---------------------------------------------------------------------------------------------

TDataManager::TDataManager(TApplication& application, TPortFactory portFactory, int answerTimeoutMs)
    : application_(application) {
    auto option = [this](const char* key) {
        return application_.ReadOption(QString::fromLatin1(key));
    };
    bool shortFrame = false;
    const QString shortText = option("ShortFrame");
    // Unusable values throw before the thread is started, so a failed constructor leaves no thread
    // running.
    if (!probe::TryParseBool(shortText, shortFrame))
        throw EProbeError(
            hart::TErrorKind::Settings,
            QStringLiteral("Неверное значение ShortFrame в файле настроек: \"%1\"").arg(shortText));
    const QString preamblesText = option("PreamblesCount");
    int preambles = 0;
    if (!probe::TryParseInt(preamblesText, preambles) || preambles < 0)
        throw EProbeError(hart::TErrorKind::Settings,
                          QStringLiteral("Неверное значение PreamblesCount в файле настроек: "
                                         "\"%1\"")
                              .arg(preamblesText));
    QString lineError;
    // Must be filled before the thread starts, because run reads lineControl_ without taking
    // mutex_.
    if (!comm32::ReadLineControl([&](const QString& key) { return option(qPrintable(key)); },
                                 lineControl_, &lineError))
        throw EProbeError(hart::TErrorKind::Settings, lineError);

    thread_ = std::make_unique<TDataThread>(*this, std::move(portFactory), answerTimeoutMs);
    thread_->start();

    // Has to come before the lock below: it takes mutex_ itself, and a std::mutex cannot be locked
    // twice by one thread.
    SetShortFrame(shortFrame);
    std::lock_guard guard(mutex_);
    // The defaults are set first because the parse functions leave the address alone when the
    // option cannot be used; a bad address option is thus no error, unlike the settings above.
    longAddress_ = TDeviceAddress{false, {0x3E, 0, 0, 0, 0}};
    ParseLongAddress(option("DefAddress"), longAddress_);
    done_ = true;
    shortAddress_ = TDeviceAddress{true, {}};
    ParseShortAddress(option("DefShortAddress"), shortAddress_);
    preambles_ = preambles;
}

TDataManager::~TDataManager() {
    // Ended explicitly, because the members declared after thread_, among them mutex_ and
    // doneChanged_, would otherwise be destroyed before it while the thread may still use them.
    thread_.reset();
}

void TDataManager::AddObserver(TDataObserver& observer) {
    std::lock_guard guard(observersMutex_);
    observers_.push_back(&observer);
}

void TDataManager::RemoveObserver(TDataObserver& observer) {
    // Notify holds this mutex during the calls, so an observer must not add or remove observers
    // from inside one of them.
    std::lock_guard guard(observersMutex_);
    std::erase(observers_, &observer);
}

void TDataManager::Report(const std::exception& e) {
    application_.ShowError(e);
}

// Option writes of the exchange must not stop it: a failure is reported and the work goes on.
void TDataManager::WriteOptionReported(const QString& key, const QString& value) {
    try {
        application_.WriteOption(key, value);
    } catch (const std::exception& e) {
        Report(e);
    }
}

// Must not be called from the exchange thread, for instance by an observer: the item it waits for
// could never run. There is a single done_ flag, so only one caller may wait at a time.
void TDataManager::Send(uint16_t command, const TDeviceAddress& address, int dataLength,
                        const uint8_t* data) {
    std::array<uint8_t, hart::kMaxData> copy{};
    dataLength = std::clamp(dataLength, 0, hart::kMaxData);
    std::copy(data, data + dataLength, copy.begin());
    std::unique_lock lock(mutex_);
    // Cleared before the item is posted. Done afterwards, it could wipe out the end of a very
    // quick exchange, and the wait would never return.
    done_ = false;
    lock.unlock();
    thread_->PostSend(command, address, dataLength, copy);
    lock.lock();
    // The condition covers an exchange that ended before the wait began as well as spurious
    // wake-ups.
    doneChanged_.wait(lock, [this] { return done_; });
}

void TDataManager::SetDone() {
    {
        std::lock_guard guard(mutex_);
        done_ = true;
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    doneChanged_.notify_all();
}

void TDataManager::SetPort(int port) {
    // Returns at once, and a failure is printed by the thread. A send asked for next is queued
    // behind the change and so uses the new port.
    thread_->PostSetPort(port);
}

void TDataManager::SetPreambles(int count) {
    {
        // The lock covers only the field and is released before the option is written. DoSend
        // reads the count when it builds a frame, so the change counts from the next request on.
        std::lock_guard guard(mutex_);
        if (count == preambles_)
            return;
        preambles_ = count;
    }
    application_.WriteOption(QStringLiteral("PreamblesCount"), QString::number(count));
}

void TDataManager::SetShortFrame(bool shortFrame) {
    {
        std::lock_guard guard(mutex_);
        // The field starts as false, so at start-up only a true setting is written back.
        if (shortFrame == shortFrame_)
            return;
        shortFrame_ = shortFrame;
    }
    application_.WriteOption(QStringLiteral("ShortFrame"),
                             shortFrame ? QStringLiteral("True") : QStringLiteral("False"));
}

void TDataManager::SetKeepDefaultAddresses(bool keep) {
    std::lock_guard guard(mutex_);
    keepDefaultAddresses_ = keep;
}

// This and the getters below return copies taken under the lock. Two calls in a row are two
// separate snapshots, which agree only while no send is being recorded between them.
bool TDataManager::ShortFrame() const {
    std::lock_guard guard(mutex_);
    return shortFrame_;
}
TDeviceAddress TDataManager::LongAddress() const {
    std::lock_guard guard(mutex_);
    return longAddress_;
}
TDeviceAddress TDataManager::ShortAddress() const {
    std::lock_guard guard(mutex_);
    return shortAddress_;
}
int TDataManager::Preambles() const {
    std::lock_guard guard(mutex_);
    return preambles_;
}
bool TDataManager::LastShort() const {
    std::lock_guard guard(mutex_);
    return lastShort_;
}
uint16_t TDataManager::LastCommand() const {
    std::lock_guard guard(mutex_);
    return lastCommand_;
}
std::array<uint8_t, hart::kMaxData> TDataManager::LastData() const {
    std::lock_guard guard(mutex_);
    return lastData_;
}
int TDataManager::LastDataLength() const {
    std::lock_guard guard(mutex_);
    return lastDataLength_;
}
