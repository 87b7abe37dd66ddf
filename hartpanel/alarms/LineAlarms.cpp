// The alarms of one line: rules per device, the active list, the files and their retry.
#include "LineAlarms.h"

#include <QDir>
#include <QFileInfo>

#include "AlarmFile.h"
#include "MeasItem.h"

#include <algorithm>
#include <iterator>

namespace alarms {

namespace {

// The files keep whole seconds; events are kept so in memory too, and records compared so
// with the files' events.
// How far back a start looks for alarms still active.

QDateTime WholeSeconds(const QDateTime& time) {
    // 07:15:02.640 becomes 07:15:02.000. Replay depends on this: otherwise the record behind an
    // event stored as 07:15:02 would look newer than the event and be fed a second time.
    return time.addMSecs(-time.time().msec());
}

} // namespace

TReading ReadingOf(const TMeasItem& record) {
    TReading reading;
    reading.Status = record.Status;
    // 0xFF equals no limit unit, so the value limits are passed over, while loop current,
    // temperature, status and failed polls are still evaluated.
    reading.UnitKind = record.UnitUnknown ? 0xFF : record.UnitKind;
    reading.Value = record.Value;
    reading.Temperature = record.Temperature;
    reading.Current = record.Current;
    reading.StateText = record.StateText;
    return reading;
}

TLineAlarms::TLineAlarms(const QString& filesFolder, TSerialOf serialOf)
    : filesFolder_(filesFolder), serialOf_(std::move(serialOf)) {
    // Settings changed before Load keep the other devices' (Load tells what is wrong).
    settings_ = ReadAlarmSettings(AlarmSettingsPath(filesFolder_), nullptr);
}

// Rebuilds the active list and today's events by running the stored events through Apply, the same
// step that live events take. Feed and Replay do nothing until this has finished once.
QStringList TLineAlarms::Load(const QDate& today) {
    QStringList warnings;
    settings_ = ReadAlarmSettings(AlarmSettingsPath(filesFolder_), &warnings);
    rules_.clear();
    active_.clear();
    today_.clear();
    newestInFiles_.clear();
    const auto byTime = [](const TAlarmEvent& a, const TAlarmEvent& b) { return a.Time < b.Time; };
    for (int device : AlarmFileDevices(filesFolder_)) {
        // An alarm raised on an earlier day may still be active: the days before today bring
        // the list, today's file also the day's events.
        std::vector<TAlarmEvent> earlier;
        // Oldest day first, today last: with today 18.12 it starts at the file of 17.11.
        for (int back = kActiveLookBackDays; back >= 0; --back) {
            const QString fileName = AlarmFilePath(filesFolder_, device, today.addDays(-back));
            TEventFile file = ReadEventFile(fileName);
            if (back > 0) {
                std::move(file.Events.begin(), file.Events.end(), std::back_inserter(earlier));
                continue;
            }
            if (!file.Error.isEmpty())
                warnings.append(file.Error);
            if (file.Unreadable > 0)
                warnings.append(QStringLiteral("Файл тревог %1: пропущено нечитаемых строк: %2.")
                                    .arg(fileName)
                                    .arg(file.Unreadable));
            for (TAlarmEvent& event : file.Events) {
                // Time of the device's latest event in today's file; Replay treats records up to
                // it as already handled.
                QDateTime& newest = newestInFiles_[device];
                if (!newest.isValid() || event.Time > newest)
                    newest = event.Time;
                today_.push_back(std::move(event));
            }
        }
        // Stable, because times are whole seconds: an alarm raised and cleared within one second
        // keeps its file order and ends cleared.
        std::stable_sort(earlier.begin(), earlier.end(), byTime);
        for (const TAlarmEvent& event : earlier)
            Apply(event);
    }
    std::stable_sort(today_.begin(), today_.end(), byTime);
    // Applied only after the earlier days of every device, so that this morning's clearing finds
    // the alarm raised yesterday.
    for (const TAlarmEvent& event : today_)
        Apply(event);
    loaded_ = true;
    return warnings;
}

// Takes records oldest first and catches up on those that came after the last stored event. With
// that event at 07:15:02, records of 07:14:58 and 07:15:02.640 only advance the run counters,
// their transitions being dropped, and one of 07:15:10 goes through Feed and can create events.
void TLineAlarms::Replay(int device, const std::vector<const TMeasItem*>& records) {
    if (!loaded_)
        return;
    const auto found = settings_.Devices.find(device);
    if (found == settings_.Devices.end() || !found->second.Enabled)
        return;
    const auto newest = newestInFiles_.find(device);
    TAlarmRules rules(found->second);
    size_t next = 0;
    if (newest != newestInFiles_.end()) {
        // What the files already hold: the runs towards the delay only.
        for (; next < records.size() && WholeSeconds(records[next]->Time) <= newest->second; ++next)
            rules.Evaluate(ReadingOf(*records[next]));
    }
    // The warmed-up rules may disagree with the files about what is active, for example after an
    // alarm was cleared by a change of settings. The active list wins; SetActive leaves the runs,
    // so with Delay 3 and two readings already past the limit the next one raises.
    for (int i = 0; i < kAlarmKindCount; ++i)
        rules.SetActive(static_cast<TAlarmKind>(i), false);
    for (const TActiveAlarm& alarm : active_)
        if (alarm.Device == device && alarm.Active)
            rules.SetActive(alarm.Kind, true);
    // Must come before the feeding below: Feed takes its rules from RulesOf, which would otherwise
    // use the older ones or build new ones without the runs.
    rules_.insert_or_assign(device, std::move(rules));
    for (; next < records.size(); ++next)
        Feed(*records[next]);
}

TAlarmRules& TLineAlarms::RulesOf(int device) {
    auto found = rules_.find(device);
    if (found != rules_.end())
        return found->second;
    const auto settings = settings_.Devices.find(device);
    TAlarmRules rules(settings == settings_.Devices.end() ? TDeviceAlarmSettings{}
                                                          : settings->second);
    // Rules made on first use take over the alarms already active, so a restored alarm is not
    // raised twice and can still be cleared.
    for (const TActiveAlarm& alarm : active_)
        if (alarm.Device == device && alarm.Active)
            rules.SetActive(alarm.Kind, true);
    return rules_.emplace(device, std::move(rules)).first->second;
}

void TLineAlarms::Feed(const TMeasItem& record) {
    // The device number comes from the stream; a record without one belongs to no device.
    if (!record.Stream)
        return;
    Feed(record.Stream->DeviceNumber, record.Time, ReadingOf(record));
}

// Passes a reading through the device's rules and makes each transition an event with the
// reading's time. Readings of a device without settings, or with alarms switched off, stop here
// and advance no run.
void TLineAlarms::Feed(int device, const QDateTime& time, const TReading& reading) {
    if (!loaded_)
        return;
    const auto settings = settings_.Devices.find(device);
    if (settings == settings_.Devices.end() || !settings->second.Enabled)
        return;
    const std::vector<TRuleTransition> transitions = RulesOf(device).Evaluate(reading);
    for (const TRuleTransition& t : transitions) {
        TAlarmEvent event;
        event.Time = time;
        event.Device = device;
        // The serial stays empty when no lookup was given.
        event.Serial = serialOf_ ? serialOf_(device) : QString();
        event.Kind = t.Kind;
        event.Transition = t.Transition;
        event.Value = t.Value;
        event.Text = t.Text;
        Keep(event);
    }
}

// The one path for new events, from Feed, SetSettings and Acknowledge. The active list is updated
// and the event queued before the listeners run, so they see the new state, and they are called
// even when the file could not be written.
void TLineAlarms::Keep(TAlarmEvent event) {
    event.Time = WholeSeconds(event.Time);
    // Earlier days' events live in their files only: a service running for months keeps one
    // day's in memory, not all of them.
    const QDate day = event.Time.date();
    // Goes by the event's day, not the clock: the first event of 19.12 removes those of 18.12.
    std::erase_if(today_, [&day](const TAlarmEvent& e) { return e.Time.date() < day; });
    today_.push_back(event);
    Apply(event);
    // Queued first and written by Flush, so an event that cannot be written now stays behind those
    // already waiting.
    pending_.push_back(event);
    Flush();
    for (const TListener& listener : listeners_)
        listener(event);
}

// There is at most one entry per device and kind. Do not hold the pointer across Apply or Keep,
// which add, erase and sort entries.
TActiveAlarm* TLineAlarms::Find(int device, TAlarmKind kind) {
    const auto found = std::find_if(active_.begin(), active_.end(), [&](const TActiveAlarm& a) {
        return a.Device == device && a.Kind == kind;
    });
    return found == active_.end() ? nullptr : &*found;
}

void TLineAlarms::Apply(const TAlarmEvent& event) {
    TActiveAlarm* alarm = Find(event.Device, event.Kind);
    switch (event.Transition) {
    case TTransition::Raised: {
        // Starts active and unacknowledged, so an acknowledgement of the previous occurrence does
        // not carry over to this one.
        TActiveAlarm raised;
        raised.Device = event.Device;
        raised.Kind = event.Kind;
        raised.Since = event.Time;
        raised.Text = event.Text;
        if (alarm) // cleared and not acknowledged yet: raised anew
            *alarm = raised;
        else
            active_.push_back(raised);
        break;
    }
    case TTransition::Cleared:
        // Without an entry, for example when the raising is older than the days Load reads,
        // clearing and acknowledging change nothing.
        if (alarm)
            alarm->Active = false;
        break;
    case TTransition::Acknowledged:
        if (alarm) {
            alarm->Acknowledged = true;
            alarm->AcknowledgedBy = event.User;
            alarm->AcknowledgedAt = event.Time;
        }
        break;
    }
    // Works in either order: acknowledged then cleared, or cleared then acknowledged, the entry
    // leaves at the second step.
    std::erase_if(active_, [](const TActiveAlarm& a) { return !a.Active && a.Acknowledged; });
    // Since changes only on raising, so an alarm raised anew moves behind those raised before it.
    std::stable_sort(
        active_.begin(), active_.end(),
        [](const TActiveAlarm& a, const TActiveAlarm& b) { return a.Since < b.Since; });
}

void TLineAlarms::Flush() {
    // In their order: a file that refuses one event holds back those after it, so no file
    // ever has an event before an earlier one.
    while (!pending_.empty()) {
        const TAlarmEvent& event = pending_.front();
        QString error;
        // The file is chosen by the event's own date: an event of 23:59 retried after midnight
        // still goes to the day it happened.
        if (!AppendEvents(AlarmFilePath(filesFolder_, event.Device, event.Time.date()), {event},
                          &error, write_)) {
            fileError_ = error;
            return;
        }
        // Removed only after a successful append; a failed one stays first in the queue for the
        // next attempt.
        pending_.erase(pending_.begin());
    }
    // Reached only with the queue empty, so an error text remains as long as any event is waiting.
    fileError_.clear();
}

// With nothing waiting this touches no file.
void TLineAlarms::Retry() {
    if (!pending_.empty())
        Flush();
}

// Tries the normal files once more, then writes what is left under unsavedFolder and returns a
// report for the user; an empty report means nothing was left over.
QStringList TLineAlarms::PutAside(const QString& unsavedFolder) {
    Retry();
    QStringList report;
    if (pending_.empty())
        return report;
    report << QStringLiteral("события тревог не записаны: %1").arg(fileError_);
    for (const TAlarmEvent& event : pending_) {
        const QString file = AlarmFilePath(unsavedFolder, event.Device, event.Time.date());
        QString error;
        // Unlike in Flush, each event is tried on its own, so one failure does not hold back the
        // rest.
        if (QDir().mkpath(QFileInfo(file).path()) && AppendEvents(file, {event}, &error, write_)) {
            // Several events saved to the same file give one line in the report.
            if (!report.contains(QStringLiteral("событие тревоги сохранено в %1").arg(file)))
                report << QStringLiteral("событие тревоги сохранено в %1").arg(file);
        } else {
            // The whole event line goes into the report, so its content can still be read there.
            report << QStringLiteral("событие тревоги потеряно: %1").arg(EventLine(event));
        }
    }
    // Emptied whatever the outcome: a second call does not save or report the same events again.
    pending_.clear();
    return report;
}

std::vector<int> TLineAlarms::Devices() const {
    std::vector<int> devices;
    for (const auto& [number, settings] : settings_.Devices)
        devices.push_back(number);
    return devices;
}

// Leaves out alarms that are cleared and only wait for acknowledgement, although they are still in
// the list.
std::vector<TActiveAlarm> TLineAlarms::ActiveOf(int device) const {
    std::vector<TActiveAlarm> result;
    for (const TActiveAlarm& alarm : active_)
        if (alarm.Device == device && alarm.Active)
            result.push_back(alarm);
    return result;
}

TDeviceAlarmSettings TLineAlarms::Settings(int device) const {
    const auto found = settings_.Devices.find(device);
    // A device without an entry gets the defaults, in which Enabled is false.
    return found == settings_.Devices.end() ? TDeviceAlarmSettings{} : found->second;
}

QString TLineAlarms::SetSettings(int device, const TDeviceAlarmSettings& settings) {
    // Changes a copy and takes it over only once the file is written, so a failed write leaves
    // settings, rules and alarms as they were.
    TAlarmSettingsFile changed = settings_;
    changed.Devices[device] = settings;
    if (QString error = WriteAlarmSettings(AlarmSettingsPath(filesFolder_), changed);
        !error.isEmpty())
        return error;
    settings_ = std::move(changed);
    TAlarmRules rules(settings);
    // Collected first, because Keep changes active_ and must not run inside the loop over it.
    std::vector<TAlarmKind> dropped;
    for (const TActiveAlarm& alarm : active_) {
        if (alarm.Device != device || !alarm.Active)
            continue;
        // A limit that only got another value keeps its alarm active, and the next readings decide
        // by the new value; the runs of all kinds start again from zero.
        if (rules.IsSet(alarm.Kind))
            rules.SetActive(alarm.Kind, true);
        else
            dropped.push_back(alarm.Kind);
    }
    // In place before the clearing events go out, so a listener that feeds a reading already meets
    // the new rules.
    rules_.insert_or_assign(device, std::move(rules));
    for (TAlarmKind kind : dropped) {
        TAlarmEvent event;
        event.Time = QDateTime::currentDateTime();
        event.Device = device;
        event.Serial = serialOf_ ? serialOf_(device) : QString();
        event.Kind = kind;
        // Cleared, not removed: an alarm nobody has acknowledged stays in the list until someone
        // does.
        event.Transition = TTransition::Cleared;
        event.Text = QStringLiteral("уставка снята");
        Keep(event);
    }
    return {};
}

// Writes before taking over, like SetSettings; the rules and active alarms are not touched.
QString TLineAlarms::SetOptions(const TAlarmOptions& options) {
    TAlarmSettingsFile changed = settings_;
    changed.Options = options;
    if (QString error = WriteAlarmSettings(AlarmSettingsPath(filesFolder_), changed);
        !error.isEmpty())
        return error;
    settings_ = std::move(changed);
    return {};
}

const TActiveAlarm* TLineAlarms::WorstActive(int device) const {
    const TActiveAlarm* worst = nullptr;
    for (const TActiveAlarm& alarm : active_) {
        if (alarm.Device != device || !alarm.Active)
            continue;
        // Relies on Critical coming after Warning in TSeverity. Strictly greater, and active_ is
        // sorted by Since, so the oldest of equally severe alarms is returned: with L since 07:00,
        // NoAnswer since 08:00 and HH since 09:00 it is NoAnswer.
        if (!worst || SeverityOf(alarm.Kind) > SeverityOf(worst->Kind))
            worst = &alarm;
    }
    return worst;
}

std::vector<TAlarmEvent> TLineAlarms::TodayEvents() const {
    const QDate today = QDate::currentDate();
    std::vector<TAlarmEvent> events;
    // Keep drops old days only when a new event arrives, so after midnight today_ may still hold
    // yesterday's; the clock decides here.
    for (const TAlarmEvent& event : today_)
        if (event.Time.date() == today)
            events.push_back(event);
    return events;
}

bool TLineAlarms::Acknowledge(int device, TAlarmKind kind, const QString& user) {
    const TActiveAlarm* alarm = Find(device, kind);
    // An alarm already cleared can still be acknowledged, and then leaves the list.
    if (!alarm || alarm->Acknowledged)
        return false;
    TAlarmEvent event;
    event.Time = QDateTime::currentDateTime();
    event.Device = device;
    event.Serial = serialOf_ ? serialOf_(device) : QString();
    event.Kind = kind;
    event.Transition = TTransition::Acknowledged;
    // Repeats the text of the raising, so the acknowledgement's line in the file says what it was
    // about.
    event.Text = alarm->Text;
    event.User = user;
    Keep(event);
    return true;
}

} // namespace alarms
