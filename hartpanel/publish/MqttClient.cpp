/*
 * Publishes readings and alarms to an MQTT broker through an on-disk outbox, so that a lost
 * connection delays records instead of losing them. Callers put items into an inbox under a mutex;
 * one background thread journals them, sends them with QoS 1 and strikes them off when the broker
 * acknowledges. That thread also owns the connection, except during a dial, which blocks on a
 * thread of its own. The detached threads and the client object share their state through a
 * shared_ptr. Start must come before sequence numbers can be reserved, and Stop ends the thread
 * and silences the sinks.
 */
#include "MqttClient.h"

#include "MqttErrors.h"
#include "Outbox.h"

#include <QDir>

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace mqtt {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Records in flight at once: enough to keep a broker busy, few to send again after a lost
// connection (a larger window bought no speed: the library looks acknowledgements up in a list).
constexpr int kWindow = 200;
// The delay doubles from here up to the longest: 1, 2, 4, 8, then 10 seconds between attempts. A
// successful connection sets it back.
constexpr auto kFirstRetry = 1s;
constexpr auto kLongestRetry = 10s;
// Counted from the start of the dial, so the time spent in mosquitto_connect uses up part of it.
constexpr auto kConnackLimit = 20s;
constexpr auto kStatusInterval = 250ms;
constexpr auto kDropReportInterval = 60s;
constexpr auto kGoodbyeLimit = 2s;
// A post does not interrupt mosquitto_loop, so while connected this is also about how long a new
// reading may wait before it is journalled.
constexpr int kLoopTimeoutMs = 100;

// mosquitto_lib_init is not thread-safe, and several clients may start at once; the once_flag
// makes one call serve them all.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// One mosquitto instance and what its callbacks learned. A dial runs mosquitto_connect,
// which may block in the system (name lookup, an unanswered TCP handshake), on a thread of
// its own; until it is done only that thread touches the instance.
struct TConnection {
    mosquitto* Mosq = nullptr;
    std::mutex Mutex; // guards the four fields below and LastError
    bool DialDone = false;
    // Set when the client stops during a dial. It passes the duty to destroy the instance to the
    // dial thread, so that exactly one side does it.
    bool Abandoned = false;
    int DialRc = MOSQ_ERR_SUCCESS;
    // errno belongs to the thread that made the call, so the dial thread has to save it for the
    // client's thread to read.
    int DialErrno = 0;
    std::string LastError;
    // Set by callbacks inside mosquitto_loop, on the client's thread.
    bool Answered = false;
    int AnswerCode = -1;
    bool Disconnected = false;
    int DisconnectRc = 0;
    // Message ids collected during mosquitto_loop and settled afterwards in HandleEvents.
    std::vector<int> Acknowledged;

    QString LibraryLog() {
        std::lock_guard lock(Mutex);
        return QString::fromStdString(LastError);
    }
};

// The callbacks just take notes. Acting on a refusal or a loss destroys the instance, which must
// not happen while the library is still inside one of its own calls.
void OnConnect(mosquitto*, void* obj, int code) {
    auto* c = static_cast<TConnection*>(obj);
    c->Answered = true;
    c->AnswerCode = code;
}

void OnDisconnect(mosquitto*, void* obj, int rc) {
    auto* c = static_cast<TConnection*>(obj);
    c->Disconnected = true;
    c->DisconnectRc = rc;
}

// With QoS 1 the library calls this once the broker has acknowledged the message, not when it was
// merely written to the socket.
void OnPublish(mosquitto*, void* obj, int mid) {
    static_cast<TConnection*>(obj)->Acknowledged.push_back(mid);
}

void OnLog(mosquitto*, void* obj, int level, const char* text) {
    // The level is a bit mask. Ordinary packet lines are dropped here, so they cannot overwrite
    // the error that explains a failed connection.
    if ((level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)) == 0 || !text)
        return;
    auto* c = static_cast<TConnection*>(obj);
    std::lock_guard lock(c->Mutex);
    c->LastError = text;
}

} // namespace

// Held by shared_ptr in the client object, the worker and each dial thread, so a thread that
// outlives the client still finds valid state.
struct TMqttClient::TShared {
    explicit TShared(const TSettings& s, TSinks sinks) : Settings(s), Sinks(std::move(sinks)) {}

    const TSettings Settings;
    std::mutex Mutex; // guards the inbox and the flags
    // One condition variable serves several kinds of waiters, such as the worker, Reserve,
    // WaitDurable and Stop. Hence notify_all throughout: notify_one could wake a waiter whose
    // condition has not changed.
    std::condition_variable Wake;
    std::vector<TReading> Inbox;
    std::vector<TAlarmPost> AlarmInbox;
    bool StopRequested = false;
    bool Finished = false;
    bool DialFinished = false;
    // The outbox: opened (or failed to), the next seq to reserve, and the seq below which
    // every record is on the disk.
    bool OutboxOpened = false;
    bool OutboxFailed = false;
    uint64_t NextReserved = 0;
    // An exclusive bound: 41 means that the records up to 40 are on the disk.
    uint64_t DurableBelow = 0;

    // Waits until the outbox opened or failed; whether it opened.
    bool WaitOpened(std::unique_lock<std::mutex>& lock, int waitMs) {
        // The mutex is released while waiting. A time limit, a failed opening and a finished
        // thread all end the wait with false.
        Wake.wait_for(lock, std::chrono::milliseconds(waitMs),
                      [this] { return OutboxOpened || OutboxFailed || Finished; });
        return OutboxOpened;
    }

    // Separate from Mutex so that a sink may call Post without deadlock. A sink must not call
    // Stop, which locks this same non-recursive mutex.
    std::mutex SinkMutex; // held while a sink runs; Stop clears them under it
    TSinks Sinks;

    void Status(const TStatus& status) {
        std::lock_guard lock(SinkMutex);
        if (Sinks.Status)
            Sinks.Status(status);
    }
    void Report(const QString& text, bool warning) {
        std::lock_guard lock(SinkMutex);
        if (Sinks.Report)
            Sinks.Report(text, warning);
    }
};

namespace {

// Everything the client's thread does.
class TWorker {
public:
    // s_ refers into *shared_, so shared_ has to stay declared before it: members are initialised
    // in the order of their declaration.
    explicit TWorker(std::shared_ptr<TMqttClient::TShared> shared)
        : shared_(std::move(shared)), s_(shared_->Settings),
          broker_(QStringLiteral("%1:%2").arg(s_.Host).arg(s_.Port)),
          statusTopic_(s_.StatusTopic().toUtf8()), prefix_(s_.Prefix.toUtf8() + '/') {}

    void Run() {
        status_.Broker = broker_;
        status_.State = TStatus::Offline;
        // Without an outbox nothing may be published. The thread reports the reason once and then
        // stays until a stop, since WaitDurable and Stop look at Finished.
        if (!outbox_.Open(s_.Folder, s_.OutboxLimit)) {
            {
                std::lock_guard lock(shared_->Mutex);
                shared_->OutboxFailed = true;
            }
            shared_->Wake.notify_all();
            status_.State = TStatus::Invalid;
            status_.Reason = outbox_.Error();
            shared_->Report(QStringLiteral("Публикация в MQTT выключена: %1").arg(status_.Reason),
                            true);
            EmitStatus(true);
            WaitForStop();
            return;
        }
        if (outbox_.SkippedLines() > 0)
            shared_->Report(QStringLiteral("MQTT: в журнале отправки пропущено повреждённых "
                                           "строк: %1")
                                .arg(outbox_.SkippedLines()),
                            true);
        {
            // What was read back from the journal is on the disk already. If the next seq is 101,
            // records up to 100 are durable and the first reservation gets 101.
            std::lock_guard lock(shared_->Mutex);
            shared_->OutboxOpened = true;
            shared_->NextReserved = outbox_.NextSeq();
            shared_->DurableBelow = outbox_.NextSeq();
        }
        shared_->Wake.notify_all();
        // Seeds the newest payload per serial, so that after a restart the first connection can
        // publish "/last" before a new reading arrives.
        for (TOutMessage& m : outbox_.NewestPerSerial())
            last_[m.Serial] = std::move(m.Payload);
        // Alarm events have an outbox of their own: their seqs never mix with the readings'.
        alarmsOpen_ = alarmOutbox_.Open(QDir(s_.Folder).filePath(QStringLiteral("mqtt-alarms")),
                                        s_.OutboxLimit);
        // Not fatal: readings go on, and the list of active alarms is still published because it
        // does not pass through this outbox.
        if (!alarmsOpen_)
            shared_->Report(
                QStringLiteral("Тревоги не публикуются в MQTT: %1").arg(alarmOutbox_.Error()),
                true);
        ReportDrops();
        EmitStatus(true);

        // Journalling comes first in each round, so a record is handed to the outbox before it can
        // be sent. A stop leaves the loop after the batch taken with it has been journalled.
        while (!TakeInbox()) {
            // nextAttempt_ starts at the clock's epoch, so the first dial is not delayed. The
            // conditions below test conn_ afresh because BeginDial may leave it null and CheckDial
            // may drop it.
            if (!conn_ && Clock::now() >= nextAttempt_)
                BeginDial();
            if (conn_ && dialing_)
                CheckDial();
            if (conn_ && !dialing_)
                Serve();
            else
                Wait();
            if (!outbox_.Maintain(false))
                ReportOnce(outbox_.Error());
            if (alarmsOpen_ && !alarmOutbox_.Maintain(false))
                ReportOnce(alarmOutbox_.Error());
            ReportDrops();
            EmitStatus(false);
        }
        Finish();
    }

private:
    // Journals what was posted; true once a stop was asked for.
    bool TakeInbox() {
        std::vector<TReading> batch;
        std::vector<TAlarmPost> alarms;
        bool stop;
        {
            // Swapping keeps the lock short, as the disk is written outside it. The stop flag is
            // read under the same lock: posts are refused once it is set, so the batch taken
            // together with a stop is the last.
            std::lock_guard lock(shared_->Mutex);
            batch.swap(shared_->Inbox);
            alarms.swap(shared_->AlarmInbox);
            stop = shared_->StopRequested;
        }
        if (!alarms.empty())
            TakeAlarms(alarms);
        if (batch.empty())
            return stop;
        std::vector<TOutMessage> records;
        records.reserve(batch.size());
        uint64_t seq = outbox_.NextSeq();
        std::map<QByteArray, QByteArray> newest;
        for (const TReading& reading : batch) {
            TOutMessage m;
            // A reserved seq is kept (it was written down); the seqs stay without gaps, since
            // reserved records come in the order of their seqs.
            m.Seq = reading.Seq >= seq ? reading.Seq : seq;
            // With 10 as the next seq, a reading that carries 10 keeps it, and a following one
            // that carries a smaller number gets 11.
            seq = m.Seq + 1;
            m.Serial = reading.Serial.toUtf8();
            // Built after the seq is settled, because the payload is made with that number.
            m.Payload = Payload(reading, s_.ClientId, m.Seq);
            // A later reading of the same serial replaces the earlier one, so a batch causes at
            // most one "/last" message per serial.
            newest[m.Serial] = m.Payload;
            records.push_back(std::move(m));
        }
        const bool written = outbox_.Append(records);
        if (!written)
            ReportOnce(outbox_.Error());
        {
            // Records held in memory for want of a disk are not on it; nor is anything after
            // them until a restart.
            std::lock_guard lock(shared_->Mutex);
            // Once set, the flag stays. Later appends may succeed, but raising the bound past the
            // held records would claim that those are on the disk too.
            heldInMemory_ = heldInMemory_ || !written;
            if (!heldInMemory_)
                shared_->DurableBelow = outbox_.NextSeq();
        }
        shared_->Wake.notify_all();
        for (auto& [serial, payload] : newest) {
            // Remembered even when offline, for Online to publish. If a publish below loses the
            // connection, online_ turns false and the remaining serials are just remembered.
            last_[serial] = payload;
            if (online_)
                PublishLast(serial, payload);
        }
        return stop;
    }

    void TakeAlarms(const std::vector<TAlarmPost>& alarms) {
        std::vector<TOutMessage> events;
        uint64_t seq = alarmOutbox_.NextSeq();
        for (const TAlarmPost& alarm : alarms) {
            const QByteArray serial = alarm.Serial.toUtf8();
            // A post can carry two things. An event is journalled and sent like a reading; the
            // active list is a state, where the latest replaces the one before, so it is kept in
            // memory and not journalled.
            if (!alarm.Fields.isEmpty() && alarmsOpen_) {
                TOutMessage m;
                m.Seq = seq++;
                m.Serial = serial;
                m.Payload = AlarmPayload(alarm.Fields, s_.ClientId, m.Seq);
                events.push_back(std::move(m));
            }
            if (!alarm.Active.isEmpty()) {
                active_[serial] = alarm.Active;
                if (online_)
                    Publish(Topic(serial, "/alarms/active"), alarm.Active, true);
            }
        }
        if (!events.empty() && !alarmOutbox_.Append(events))
            ReportOnce(alarmOutbox_.Error());
    }

    void Wait() {
        const auto deadline =
            conn_ ? Clock::now() + 200ms : std::min(nextAttempt_, Clock::now() + 1s);
        std::unique_lock lock(shared_->Mutex);
        shared_->Wake.wait_until(lock, deadline, [this] {
            return shared_->StopRequested || !shared_->Inbox.empty() ||
                   !shared_->AlarmInbox.empty() || shared_->DialFinished;
        });
    }

    // Used when the outbox could not be opened: there is nowhere to journal the posts, so they are
    // discarded at the stop.
    void WaitForStop() {
        std::unique_lock lock(shared_->Mutex);
        shared_->Wake.wait(lock, [this] { return shared_->StopRequested; });
        shared_->Inbox.clear();
        shared_->AlarmInbox.clear();
    }

    void BeginDial() {
        auto c = std::make_shared<TConnection>();
        // A clean session leaves nothing for the broker to remember, since resending is driven by
        // the outbox. The callbacks get the raw pointer, so the TConnection must outlive the
        // instance; conn_ and the dial thread both hold it.
        c->Mosq = mosquitto_new(s_.ClientId.toUtf8().constData(), true, c.get());
        if (!c->Mosq) {
            Retry(QStringLiteral("не удаётся создать клиента MQTT (client_id «%1»)")
                      .arg(s_.ClientId));
            return;
        }
        mosquitto_int_option(c->Mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        // The library's own limit on messages in flight, 264 for a window of 200. It leaves room
        // beyond one full window for messages such as "/last" and the status.
        mosquitto_int_option(c->Mosq, MOSQ_OPT_SEND_MAXIMUM, kWindow + 64);
        mosquitto_connect_callback_set(c->Mosq, OnConnect);
        mosquitto_disconnect_callback_set(c->Mosq, OnDisconnect);
        mosquitto_publish_callback_set(c->Mosq, OnPublish);
        mosquitto_log_callback_set(c->Mosq, OnLog);
        // Has to be set before connecting. The broker publishes this retained "offline" (7 bytes)
        // if the connection dies without a proper goodbye.
        mosquitto_will_set(c->Mosq, statusTopic_.constData(), 7, "offline", 1, true);
        // A null password means that none is sent, which differs from an empty one; HasPassword
        // keeps the two apart.
        if (!s_.User.isEmpty())
            mosquitto_username_pw_set(c->Mosq, s_.User.toUtf8().constData(),
                                      s_.HasPassword ? s_.Password.constData() : nullptr);
        if (s_.Tls()) {
            // Named variables keep the converted paths alive during the call; pointers into
            // temporaries made in earlier statements would dangle.
            const QByteArray ca = s_.CaFile.toLocal8Bit();
            const QByteArray cert = s_.CertFile.toLocal8Bit();
            const QByteArray key = s_.KeyFile.toLocal8Bit();
            const int rc = mosquitto_tls_set(c->Mosq, ca.constData(), nullptr,
                                             cert.isEmpty() ? nullptr : cert.constData(),
                                             key.isEmpty() ? nullptr : key.constData(), nullptr);
            // No dial thread exists yet and conn_ is not set, so the instance has to be destroyed
            // right here.
            if (rc != MOSQ_ERR_SUCCESS) {
                mosquitto_destroy(c->Mosq);
                Retry(QStringLiteral("не удаётся настроить TLS (ca_file, cert_file, key_file): "
                                     "%1")
                          .arg(QString::fromUtf8(mosquitto_strerror(rc))));
                return;
            }
        }
        {
            std::lock_guard lock(shared_->Mutex);
            shared_->DialFinished = false;
        }
        conn_ = c;
        dialing_ = true;
        dialStart_ = Clock::now();
        // The lambda copies what it needs and does not capture this: the worker may be gone before
        // a blocked connect returns.
        std::thread([c, shared = shared_, host = s_.Host.toUtf8(), port = s_.Port,
                     keepAlive = s_.KeepAlive] {
            const int rc = mosquitto_connect(c->Mosq, host.constData(), port, keepAlive);
            // Saved at once, before locking or another call can change it.
            const int err = errno;
            bool abandoned;
            {
                std::lock_guard lock(c->Mutex);
                c->DialRc = rc;
                c->DialErrno = err;
                c->DialDone = true;
                // Read under the same lock that sets DialDone. Finish writes Abandoned and reads
                // DialDone under it too, so one side is sure to see the other and the instance is
                // destroyed once.
                abandoned = c->Abandoned;
            }
            if (abandoned) {
                mosquitto_destroy(c->Mosq);
                c->Mosq = nullptr;
            }
            {
                std::lock_guard lock(shared->Mutex);
                shared->DialFinished = true;
            }
            shared->Wake.notify_all();
        }).detach();
    }

    void CheckDial() {
        int rc, err;
        {
            // The lock must end before Lost is reached below, because LibraryLog takes the same
            // mutex. Once DialDone is seen, the instance belongs to this thread again.
            std::lock_guard lock(conn_->Mutex);
            if (!conn_->DialDone)
                return;
            rc = conn_->DialRc;
            err = conn_->DialErrno;
        }
        dialing_ = false;
        // Success means that the connect request is on its way, not that the broker accepted it;
        // online_ waits for the answer handled in HandleEvents.
        if (rc != MOSQ_ERR_SUCCESS)
            Lost(ConnectFailureText(broker_, rc, err, conn_->LibraryLog()));
    }

    void Serve() {
        if (online_)
            Fill();
        // Fill may have lost the connection while publishing, and the loop needs a live instance.
        if (!conn_)
            return;
        errno = 0;
        const int rc = mosquitto_loop(conn_->Mosq, kLoopTimeoutMs, 1);
        const int err = errno;
        // Runs before the result is judged: acknowledgements that came in with a failing call
        // still count, and a refusal code gives a better reason than a bare socket error. If it
        // dropped the connection, the checks of conn_ below prevent a second loss.
        HandleEvents();
        if (conn_ && rc != MOSQ_ERR_SUCCESS)
            Lost(online_ ? LossText(broker_, rc, err, conn_->LibraryLog())
                         : ConnectFailureText(broker_, rc, err, conn_->LibraryLog()));
        if (conn_ && !online_ && Clock::now() - dialStart_ > kConnackLimit)
            Lost(QStringLiteral("брокер %1 не ответил на подключение").arg(broker_));
    }

    void HandleEvents() {
        const std::shared_ptr<TConnection> keep = conn_; // a loss below frees conn_
        TConnection& c = *keep;
        for (const int mid : c.Acknowledged) {
            // Alarms and readings draw their ids from one connection, so an id in flight stands in
            // at most one of the two maps.
            if (const auto alarm = alarmMids_.find(mid); alarm != alarmMids_.end()) {
                alarmOutbox_.Acknowledge(alarm->second);
                alarmMids_.erase(alarm);
                continue;
            }
            const auto it = mids_.find(mid);
            // Acknowledgements of the status, "/last" and active alarm messages end here; they are
            // not journalled and need no bookkeeping.
            if (it == mids_.end())
                continue;
            outbox_.Acknowledge(it->second);
            mids_.erase(it);
        }
        c.Acknowledged.clear();
        if (c.Answered) {
            c.Answered = false;
            if (c.AnswerCode != 0) {
                Lost(RefusalText(broker_, c.AnswerCode));
                return;
            }
            Online();
        }
        // conn_ is tested again because publishing inside Online may already have lost the
        // connection.
        if (c.Disconnected && conn_)
            Lost(online_ ? LossText(broker_, c.DisconnectRc, 0, c.LibraryLog())
                         : ConnectFailureText(broker_, MOSQ_ERR_CONN_LOST, 0, c.LibraryLog()));
    }

    void Online() {
        online_ = true;
        // The library formats a line for every packet while a log callback is set; its errors
        // matter while the connection is made (TLS), not for every record.
        mosquitto_log_callback_set(conn_->Mosq, nullptr);
        // Success makes the next loss start again with a short delay, and clearing reported_ lets
        // a returning problem be reported anew.
        retryDelay_ = kFirstRetry;
        status_.FailedAttempts = 0;
        status_.Reason.clear();
        reported_.clear();
        shared_->Report(QStringLiteral("MQTT: подключено к брокеру %1").arg(broker_), false);
        // Retained, so it replaces the "offline" a previous loss may have left at the broker.
        Publish(statusTopic_, QByteArrayLiteral("online"), true);
        // Results can be ignored: after a loss conn_ is null and the remaining calls return at
        // once.
        for (const auto& [serial, payload] : last_)
            PublishLast(serial, payload);
        for (const auto& [serial, payload] : active_)
            Publish(Topic(serial, "/alarms/active"), payload, true);
    }

    // Sends journal records while the window has room.
    void Fill() {
        // Alarm events first: few, and the operator waits for them.
        while (conn_ && alarmsOpen_ && static_cast<int>(alarmMids_.size()) < kWindow) {
            TOutMessage m;
            if (!alarmOutbox_.TakeNext(m)) {
                if (!alarmOutbox_.Error().isEmpty())
                    ReportOnce(alarmOutbox_.Error());
                // Leaves just the alarm loop, so that readings still get their turn when no alarm
                // event can be taken.
                break;
            }
            const int mid = Publish(Topic(m.Serial, "/alarm"), m.Payload, false);
            // Lost has rewound both outboxes by now, so the message just taken is offered again
            // after reconnecting.
            if (mid < 0)
                return;
            alarmMids_[mid] = m.Seq;
        }
        // Counted apart from the alarms. With 200 readings unacknowledged the loop stops until
        // HandleEvents removes an id.
        while (conn_ && static_cast<int>(mids_.size()) < kWindow) {
            TOutMessage m;
            if (!outbox_.TakeNext(m)) {
                if (!outbox_.Error().isEmpty())
                    ReportOnce(outbox_.Error());
                return;
            }
            const int mid = Publish(Topic(m.Serial, "/measurement"), m.Payload, false);
            if (mid < 0)
                return;
            mids_[mid] = m.Seq;
        }
    }

    void PublishLast(const QByteArray& serial, const QByteArray& payload) {
        // Retained, so a new subscriber gets the latest value at once instead of waiting for the
        // next reading.
        Publish(Topic(serial, "/last"), payload, true);
    }

    // The message id, or -1 when the connection is gone.
    int Publish(const QByteArray& topic, const QByteArray& payload, bool retain) {
        if (!conn_)
            return -1;
        int mid = 0;
        errno = 0;
        const int rc =
            mosquitto_publish(conn_->Mosq, &mid, topic.constData(),
                              static_cast<int>(payload.size()), payload.constData(), 1, retain);
        // A success means that the library accepted the message; delivery is known when its id
        // comes back through OnPublish. A failure is treated as the end of the connection.
        if (rc != MOSQ_ERR_SUCCESS) {
            Lost(LossText(broker_, rc, errno, conn_->LibraryLog()));
            return -1;
        }
        return mid;
    }

    QByteArray Topic(const QByteArray& serial, const char* leaf) const {
        // The leaf brings its own slash: prefix "lab", serial "17" and "/last" give "lab/17/last".
        return prefix_ + serial + leaf;
    }

    // The connection (or the attempt) is over: everything unacknowledged goes again.
    void Lost(const QString& reason) {
        if (conn_) {
            mosquitto_destroy(conn_->Mosq);
            conn_.reset();
        }
        const bool wasOnline = online_;
        online_ = dialing_ = false;
        // Ids are valid for one connection. Left in place, they could match ids of the next one
        // and strike off the wrong records. A record that arrived but was not acknowledged is sent
        // twice, so receivers must accept duplicates.
        mids_.clear();
        outbox_.Rewind();
        alarmMids_.clear();
        alarmOutbox_.Rewind();
        // Counts attempts that did not get online; the loss of an established connection does not
        // add to it.
        if (!wasOnline)
            ++status_.FailedAttempts;
        Retry(reason);
    }

    void Retry(const QString& reason) {
        // The current delay is used before it is doubled, so the first retry comes after 1 second.
        nextAttempt_ = Clock::now() + retryDelay_;
        retryDelay_ = std::min<Clock::duration>(retryDelay_ * 2, kLongestRetry);
        status_.Reason = reason;
        ReportOnce(QStringLiteral("MQTT: %1").arg(reason));
    }

    void ReportOnce(const QString& text) {
        if (text.isEmpty() || reported_.count(text))
            return;
        reported_[text] = true;
        shared_->Report(text, true);
    }

    void ReportDrops() {
        const qint64 dropped = outbox_.Dropped();
        // The first drops are reported at once, later growth at most once a minute. If 5 are
        // reported and the total then climbs to 80, the next report gives 80, not 75.
        if (dropped == reportedDrops_ ||
            (reportedDrops_ > 0 && Clock::now() - lastDropReport_ < kDropReportInterval))
            return;
        reportedDrops_ = dropped;
        lastDropReport_ = Clock::now();
        shared_->Report(QStringLiteral("MQTT: очередь отправки переполнена (предел %1 записей), "
                                       "отброшено старейших записей: %2")
                            .arg(s_.OutboxLimit)
                            .arg(dropped),
                        true);
    }

    void EmitStatus(bool force) {
        // Invalid is kept: it stands for an outbox that could not be opened, which a connection
        // cannot cure.
        status_.State = status_.State == TStatus::Invalid ? TStatus::Invalid
                        : online_                         ? TStatus::Online
                                                          : TStatus::Offline;
        status_.Queued = outbox_.Pending();
        status_.Dropped = outbox_.Dropped();
        if (status_ == emitted_)
            return;
        // A new state, and the moment the queue has drained, show at once.
        const bool stateChanged =
            status_.State != emitted_.State || (status_.Queued == 0 && emitted_.Queued != 0);
        // A change of the queue from 50 to 49 may wait for the interval, while 3 to 0 shows at
        // once. A status held back is not lost, since the main loop calls this again.
        if (!force && !stateChanged && Clock::now() - lastEmit_ < kStatusInterval)
            return;
        emitted_ = status_;
        lastEmit_ = Clock::now();
        shared_->Status(status_);
    }

    // Journals the last records, says goodbye while the broker still acknowledges what is in
    // flight, and closes the journal.
    void Finish() {
        TakeInbox();
        if (conn_ && !dialing_ && online_) {
            // A proper disconnect makes the broker discard the will, so "offline" has to be
            // published explicitly.
            const int goodbye = Publish(statusTopic_, QByteArrayLiteral("offline"), true);
            bool said = false;
            const auto deadline = Clock::now() + kGoodbyeLimit;
            while (conn_ && goodbye >= 0 && Clock::now() < deadline &&
                   !(said && mids_.empty() && alarmMids_.empty())) {
                if (mosquitto_loop(conn_->Mosq, 50, 1) != MOSQ_ERR_SUCCESS)
                    break;
                // Copied because HandleEvents empties the list, and the goodbye's id is in neither
                // map.
                const std::vector<int> acknowledged = conn_->Acknowledged;
                said = said || std::find(acknowledged.begin(), acknowledged.end(), goodbye) !=
                                   acknowledged.end();
                // With both flags cleared HandleEvents just settles acknowledgements; otherwise it
                // could report a loss and plan a retry during shutdown.
                conn_->Disconnected = false;
                conn_->Answered = false;
                HandleEvents();
            }
            if (conn_)
                mosquitto_disconnect(conn_->Mosq);
        }
        if (conn_) {
            bool destroy = true;
            if (dialing_) {
                // The lock covers setting Abandoned and reading DialDone as one step, and is
                // released before conn_ is reset, which may free the mutex itself.
                std::lock_guard lock(conn_->Mutex);
                conn_->Abandoned = true;
                destroy = conn_->DialDone;
            }
            if (destroy)
                mosquitto_destroy(conn_->Mosq);
            conn_.reset();
        }
        outbox_.Close();
        alarmOutbox_.Close();
    }

    std::shared_ptr<TMqttClient::TShared> shared_;
    const TSettings& s_;
    const QString broker_;
    const QByteArray statusTopic_;
    const QByteArray prefix_;
    TOutbox outbox_;
    TOutbox alarmOutbox_;
    bool alarmsOpen_ = false;
    bool heldInMemory_ = false; // an append failed: its records wait in memory only
    std::shared_ptr<TConnection> conn_;
    bool dialing_ = false;
    bool online_ = false;
    Clock::time_point dialStart_{};
    Clock::time_point nextAttempt_{};
    Clock::duration retryDelay_ = kFirstRetry;
    std::unordered_map<int, uint64_t> mids_;      // message id -> seq of records in flight
    std::map<QByteArray, QByteArray> last_;       // serial -> payload of its newest record
    std::unordered_map<int, uint64_t> alarmMids_; // message id -> seq of alarm events in flight
    std::map<QByteArray, QByteArray> active_;     // serial -> its active alarms
    std::map<QString, bool> reported_;
    qint64 reportedDrops_ = 0;
    Clock::time_point lastDropReport_{};
    TStatus status_;
    // The status last given to the sink; EmitStatus compares with it to skip repeats.
    TStatus emitted_;
    Clock::time_point lastEmit_{};
};

} // namespace

TMqttClient::TMqttClient(const TSettings& settings, TSinks sinks)
    : shared_(std::make_shared<TShared>(settings, std::move(sinks))) {}

TMqttClient::~TMqttClient() {
    // Waits no longer than Stop's default limit. A thread still busy then finishes by itself on
    // the shared state.
    Stop();
}

void TMqttClient::Start() {
    InitLibrary();
    std::thread([shared = shared_] {
        // The worker is a temporary, so it and its outboxes are destroyed before Finished is
        // announced.
        TWorker(shared).Run();
        {
            std::lock_guard lock(shared->Mutex);
            shared->Finished = true;
        }
        shared->Wake.notify_all();
    }).detach();
    started_ = true;
}

void TMqttClient::Post(TReading reading) {
    {
        std::lock_guard lock(shared_->Mutex);
        // A reading posted after the stop is dropped without notice. One posted before Start stays
        // in the inbox until the thread takes it.
        if (shared_->StopRequested)
            return;
        shared_->Inbox.push_back(std::move(reading));
    }
    shared_->Wake.notify_all();
}

void TMqttClient::PostAlarm(TAlarmPost alarm) {
    {
        std::lock_guard lock(shared_->Mutex);
        if (shared_->StopRequested)
            return;
        shared_->AlarmInbox.push_back(std::move(alarm));
    }
    shared_->Wake.notify_all();
}

std::optional<uint64_t> TMqttClient::Reserve(int waitMs) {
    std::unique_lock lock(shared_->Mutex);
    // Numbers continue those in the outbox, so none can be given out before it is open; the caller
    // gets nullopt on a timeout or failure.
    if (!started_ || shared_->StopRequested || !shared_->WaitOpened(lock, waitMs))
        return std::nullopt;
    // Taken under the mutex, so two callers cannot get the same number.
    return shared_->NextReserved++;
}

std::optional<uint64_t> TMqttClient::DurableBelow(int waitMs) {
    std::unique_lock lock(shared_->Mutex);
    if (!started_ || !shared_->WaitOpened(lock, waitMs))
        return std::nullopt;
    return shared_->DurableBelow;
}

bool TMqttClient::WaitDurable(uint64_t seq, int waitMs) {
    std::unique_lock lock(shared_->Mutex);
    if (!started_)
        return false;
    // Seq 40 is durable once the bound is at least 41. The bound is checked again after the wait
    // because a finished thread also ends it, possibly with the record unwritten.
    return shared_->Wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this, seq] {
        return shared_->DurableBelow > seq || shared_->Finished;
    }) && shared_->DurableBelow > seq;
}

void TMqttClient::Stop(int waitMs) {
    {
        std::unique_lock lock(shared_->Mutex);
        // Repeated calls are harmless: the flag is set once, and a later call can wait again for a
        // thread that overran the first limit.
        if (!shared_->StopRequested) {
            shared_->StopRequested = true;
            shared_->Wake.notify_all();
        }
        if (started_)
            shared_->Wake.wait_for(lock, std::chrono::milliseconds(waitMs),
                                   [this] { return shared_->Finished; });
    }
    // Waits for a sink that is running. After this no sink is called, even if the thread is still
    // finishing, so the receiver may then be destroyed.
    std::lock_guard lock(shared_->SinkMutex);
    shared_->Sinks = {};
}

} // namespace mqtt
