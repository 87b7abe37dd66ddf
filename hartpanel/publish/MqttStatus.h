// The state of the publishing as the status bar shows it.
#pragma once

#include <QString>

namespace mqtt {

struct TStatus {
    enum TState {
        Off,     // no mqtt.ini
        Invalid, // a setting (or the journal) is unusable: nothing is published
        Offline, // no connection to the broker (yet)
        Online,  // connected
    };
    TState State = Off;
    qint64 Queued = 0;      // records waiting in the journal for the broker's acknowledgement
    qint64 Dropped = 0;     // oldest records dropped because the journal was full
    QString Reason;         // why there is no connection, or what is wrong with the settings
    QString Broker;         // host:port
    int FailedAttempts = 0; // connection attempts that failed since the last connection

    bool operator==(const TStatus&) const = default;
};

// "MQTT: подключено", "MQTT: нет связи, в очереди N", "MQTT: ошибка настроек"; empty when off.
QString StatusText(const TStatus& status);
// The details: broker, queue, dropped records, the reason.
QString StatusToolTip(const TStatus& status);

} // namespace mqtt
