// TPublisher: the publishing as the window thread sees it. It reads mqtt.ini, listens to
// every record the measurement model adds, hands a copy of each to the client's thread
// (TMqttClient) and receives that thread's state and messages back as queued events.
//
// The window only shows Status() in its status bar; messages also go to the log category
// "hart.mqtt".
#pragma once

#include "MqttClient.h"
#include "MqttSettings.h"
#include "MqttStatus.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TAddressManager;
class TMeasItem;
class TProject;

Q_DECLARE_LOGGING_CATEGORY(lcMqtt)

namespace mqtt {

class TPublisher : public QObject {
    Q_OBJECT
public:
    // Reads mqtt.ini of the folder: null when there is none. Otherwise the publisher hears
    // every record of the model (a bad setting is reported once and nothing is published).
    static std::shared_ptr<TPublisher> Create(const QString& folder, TProject& project,
                                              const TAddressManager& book);

    // Starts the client's thread when the settings are valid.
    TPublisher(const TSettingsResult& settings, const TAddressManager& book,
               QObject* parent = nullptr);
    // Says "offline" to the broker and ends the client's thread (waiting a few seconds at
    // most).
    ~TPublisher() override;

    // A record that has just joined its stream; window thread.
    void Publish(const TMeasItem& record);

    // The journal of readings feeds the publisher from now on instead of the model, so that
    // each record's seq is journalled before the outbox takes the record: Reserve, write the
    // seq down, then Post. Window thread.
    void FedByJournal() { fedByJournal_ = true; }
    // The seq the record will carry; nullopt when it is not published (publishing off or
    // failed, no address-book entry, or the outbox did not open in time).
    std::optional<uint64_t> Reserve(const TMeasItem& record);
    void Post(const TMeasItem& record, uint64_t seq);

    // An alarm event of a device and the device's active alarms after it (raised and not
    // cleared); window thread. Nothing when the device's entry has no hexadecimal serial.
    void PublishAlarm(const alarms::TAlarmEvent& event,
                      const std::vector<alarms::TActiveAlarm>& active);
    // Only the device's active alarms (retained), as at the start.
    void PublishActiveAlarms(int device, const std::vector<alarms::TActiveAlarm>& active);
    // See TMqttClient; nullopt / false when nothing is published.
    std::optional<uint64_t> DurableBelow();
    bool WaitDurable(uint64_t seq);

    const TStatus& Status() const { return status_; }

signals:
    void StatusChanged(const mqtt::TStatus& status);
    // A message for the operator (warnings are failures, each reported once).
    void Reported(const QString& text, bool warning);

private:
    void SetStatus(const TStatus& status);
    void Report(const QString& text, bool warning);

    std::optional<TReading> ReadingFor(const TMeasItem& record) const;

    const TAddressManager& book_;
    bool fedByJournal_ = false;
    TStatus status_;
    std::unique_ptr<TMqttClient> client_;
};

} // namespace mqtt
