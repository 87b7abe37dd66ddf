/*
 * Links the measurement model and the alarms to the MQTT client. A record passes through
 * ReadingFor, which looks its device up in the address book and makes a reading of it; Publish
 * hands that to the client directly, while a journal-fed record goes through Reserve and then
 * Post. The client's status and messages come back as queued calls of SetStatus and Report, which
 * emit the signals. With invalid settings client_ stays null, and the calls that would use it do
 * nothing or return nullopt or false.
 */
#include "Publisher.h"

#include "AddressManager.h"
#include "MeasItem.h"
#include "Project.h"

Q_LOGGING_CATEGORY(lcMqtt, "hart.mqtt")

namespace mqtt {

std::shared_ptr<TPublisher> TPublisher::Create(const QString& folder, TProject& project,
                                               const TAddressManager& book) {
    const TSettingsResult settings = LoadSettings(folder);
    // Without settings there is no publisher at all; invalid ones still get an object, so that its
    // status can carry the reason.
    if (settings.Kind == TSettingsResult::Absent)
        return nullptr;
    auto publisher = std::make_shared<TPublisher>(settings, book);
    if (settings.Kind == TSettingsResult::Valid)
        project.AddRecordListener(
            [weak = std::weak_ptr<TPublisher>(publisher)](const TMeasItem& record) {
                // The weak pointer keeps the model's listener from prolonging the publisher's
                // life. The flag is read for each record, so FedByJournal() works after Create too
                // and a record is not posted by both routes.
                if (const std::shared_ptr<TPublisher> p = weak.lock(); p && !p->fedByJournal_)
                    p->Publish(record);
            });
    return publisher;
}

TPublisher::TPublisher(const TSettingsResult& settings, const TAddressManager& book,
                       QObject* parent)
    : QObject(parent), book_(book) {
    if (settings.Kind != TSettingsResult::Valid) {
        status_.State = TStatus::Invalid;
        status_.Reason = settings.Error;
        // Queued, so whoever connects to Reported right after the creation hears it too.
        QMetaObject::invokeMethod(
            this,
            [this, text = QStringLiteral("Публикация в MQTT выключена: %1").arg(settings.Error)] {
                Report(text, true);
            },
            Qt::QueuedConnection);
        return;
    }
    const TSettings& s = settings.Settings;
    status_.State = TStatus::Offline;
    status_.Broker = QStringLiteral("%1:%2").arg(s.Host).arg(s.Port);
    // The sinks run on the client's thread: they only post to this object's thread, and
    // ~TMqttClient clears them before this object goes.
    TMqttClient::TSinks sinks;
    // The status is copied into the queued call, because that call runs after the sink has
    // returned.
    sinks.Status = [this](const TStatus& status) {
        QMetaObject::invokeMethod(
            this, [this, status] { SetStatus(status); }, Qt::QueuedConnection);
    };
    sinks.Report = [this](const QString& text, bool warning) {
        QMetaObject::invokeMethod(
            this, [this, text, warning] { Report(text, warning); }, Qt::QueuedConnection);
    };
    client_ = std::make_unique<TMqttClient>(s, std::move(sinks));
    // Started last, when the sinks are in place and status_ already holds the Offline that later
    // changes are compared with.
    client_->Start();
}

TPublisher::~TPublisher() {
    // The sinks capture this, so the client has to end while the rest of the object still exists.
    client_.reset();
}

namespace {

// How long the window waits for the outbox: to open at start, to have a record on the disk.
constexpr int kOutboxWaitMs = 5000;

} // namespace

std::optional<TReading> TPublisher::ReadingFor(const TMeasItem& record) const {
    // Testing client_ here lets a caller that got a reading use client_ without a check of its
    // own.
    if (!client_ || !record.Stream)
        return std::nullopt;
    const TAddressItem* entry = book_.FindItem(record.Stream->DeviceNumber);
    return entry ? ReadingOf(record, *entry) : std::nullopt;
}

void TPublisher::Publish(const TMeasItem& record) {
    if (std::optional<TReading> reading = ReadingFor(record))
        client_->Post(std::move(*reading));
}

std::optional<uint64_t> TPublisher::Reserve(const TMeasItem& record) {
    // The reading is made only as a test: a record that Post would pass over must not take a seq.
    return ReadingFor(record) ? client_->Reserve(kOutboxWaitMs) : std::nullopt;
}

void TPublisher::Post(const TMeasItem& record, uint64_t seq) {
    if (std::optional<TReading> reading = ReadingFor(record)) {
        reading->Seq = seq;
        client_->Post(std::move(*reading));
    }
}

std::optional<uint64_t> TPublisher::DurableBelow() {
    return client_ ? client_->DurableBelow(kOutboxWaitMs) : std::nullopt;
}

bool TPublisher::WaitDurable(uint64_t seq) {
    return client_ && client_->WaitDurable(seq, kOutboxWaitMs);
}

void TPublisher::SetStatus(const TStatus& status) {
    if (status == status_)
        return;
    // Stored before the signal, so a slot that calls Status() sees the new value.
    status_ = status;
    emit StatusChanged(status_);
}

void TPublisher::Report(const QString& text, bool warning) {
    if (warning)
        qCWarning(lcMqtt).noquote() << text;
    else
        qCInfo(lcMqtt).noquote() << text;
    emit Reported(text, warning);
}

void TPublisher::PublishAlarm(const alarms::TAlarmEvent& event,
                              const std::vector<alarms::TActiveAlarm>& active) {
    const TAddressItem* entry = book_.FindItem(event.Device);
    // An empty serial covers both a device without an entry and an entry that yields no topic
    // serial.
    const QString serial = entry ? TopicSerial(entry->SerialNumber) : QString();
    if (!client_ || serial.isEmpty())
        return;
    client_->PostAlarm({serial, AlarmFields(event, serial), ActiveAlarmsPayload(active)});
}

void TPublisher::PublishActiveAlarms(int device, const std::vector<alarms::TActiveAlarm>& active) {
    const TAddressItem* entry = book_.FindItem(device);
    const QString serial = entry ? TopicSerial(entry->SerialNumber) : QString();
    if (!client_ || serial.isEmpty())
        return;
    // Empty event fields leave only the list of active alarms to send.
    client_->PostAlarm({serial, {}, ActiveAlarmsPayload(active)});
}

} // namespace mqtt
