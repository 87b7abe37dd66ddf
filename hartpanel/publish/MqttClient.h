// TMqttClient: the publishing's own thread. It takes the records posted to it, appends them
// to the outbox journal, keeps a connection to the broker (libmosquitto) and publishes the
// journal in order, QoS 1, removing each record once the broker acknowledged it.
//
// Topics: "<prefix>/<serial>/measurement" for every record, "<prefix>/<serial>/last"
// (retained) for the newest record of each analyser, "<prefix>/<serial>/alarm" for every alarm
// event (QoS 1, through an outbox of its own in the folder "mqtt-alarms", with its own seq),
// "<prefix>/<serial>/alarms/active" (retained) for the active alarms of each analyser,
// "<prefix>/<client id>/status" (retained) "online" once connected, "offline" at a clean stop and,
// as the broker's last will, when the connection breaks off.
//
// Nothing here runs on the caller's thread except Post, which only queues. What the thread
// learns goes out through the sinks, called on that thread.
#pragma once

#include "MqttPayload.h"
#include "MqttSettings.h"
#include "MqttStatus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mqtt {

// An alarm event, the active alarms of its analyser after it, or both.
struct TAlarmPost {
    QString Serial;    // the topic's serial
    QByteArray Fields; // AlarmFields of the event, or empty
    QByteArray Active; // ActiveAlarmsPayload, or empty: not changed
};

class TMqttClient {
public:
    struct TSinks {
        // The state changed (the queue length at most a few times a second).
        std::function<void(const TStatus&)> Status;
        // A message for the log: a failure (warning) is reported once, not at every retry.
        std::function<void(const QString& text, bool warning)> Report;
    };

    TMqttClient(const TSettings& settings, TSinks sinks);
    // Stop().
    ~TMqttClient();
    TMqttClient(const TMqttClient&) = delete;
    TMqttClient& operator=(const TMqttClient&) = delete;

    // Starts the thread.
    void Start();
    // Hands a record over; any thread, returns at once. A reading with a reserved Seq keeps it.
    void Post(TReading reading);
    // Hands an alarm event over; any thread, returns at once.
    void PostAlarm(TAlarmPost alarm);

    // Records numbered ahead of their posting, so that the caller can write the seq down
    // (the journal of readings) before the outbox takes them: the seq the next reserved record
    // carries. Waits up to `waitMs` for the outbox to open; nullopt when it did not. Reserved
    // records must be posted in the order of their seqs, and no others mixed in.
    std::optional<uint64_t> Reserve(int waitMs);
    // Every record whose seq is below this is in the outbox on the disk (or acknowledged).
    // Waits up to `waitMs` for the outbox to open; nullopt when it did not. Before anything
    // was posted, this is what earlier runs left: a record with a lower seq reached the outbox.
    std::optional<uint64_t> DurableBelow(int waitMs);
    // Waits up to `waitMs` until the record of `seq` is in the outbox on the disk.
    bool WaitDurable(uint64_t seq, int waitMs);
    // Journals what was posted, tells the broker "offline", disconnects and ends the thread,
    // waiting at most `waitMs`; a connection attempt stuck in the system is left to finish
    // on its own. The sinks are not called any more. Idempotent.
    void Stop(int waitMs = 5000);

    struct TShared;

private:
    std::shared_ptr<TShared> shared_;
    bool started_ = false;
};

} // namespace mqtt
