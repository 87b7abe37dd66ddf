// TLineAlarms: the TAlarmKeeper of one line, as the station owns it. Keeps the settings
// (alarms.ini), a TAlarmRules per device, the list of active alarms, today's events, and the
// events a file could not take yet (retried by Retry, in their order).
//
// After a restart Load reads the settings and the alarm files of today and the 31 days before
// (the list of active alarms is what their events leave; today's are the day's events), then
// Replay re-evaluates the day's records of each device: the records up to the device's newest event
// in the files only rebuild the rules' runs, the records after it are evaluated as if they had just
// arrived. So a record that reached the journal but whose event did not reach the file (a kill in
// between) raises its event at the restart, stamped with the record's time, and nothing is raised
// twice.
#pragma once

#include "AlarmKeeper.h"
#include "AlarmRules.h"
#include "AlarmSettings.h"
#include "FileAppend.h"

#include <QStringList>

namespace alarms {

// What the rules read of a record.
TReading ReadingOf(const TMeasItem& record);

class TLineAlarms final : public TAlarmKeeper {
public:
    // The analyser's serial as the address book holds it, for the events.
    using TSerialOf = std::function<QString(int device)>;
    TLineAlarms(const QString& filesFolder, TSerialOf serialOf);

    // Reads alarms.ini and today's alarm files; the warnings an operator is to read.
    QStringList Load(const QDate& today);
    // Re-evaluates a device's records of today, oldest first, after Load (see above).
    void Replay(int device, const std::vector<const TMeasItem*>& records);
    // Evaluates a new record of the model (the record listener); nothing before Load.
    void Feed(const TMeasItem& record);
    void Feed(int device, const QDateTime& time, const TReading& reading);
    // The events the files could not take, tried again (the station's one-second tick).
    void Retry();
    // How the alarm files are written (tests: a writer that fails).
    void SetWriteCall(fileappend::TWriteCall write) { write_ = std::move(write); }
    // Events kept in memory only, waiting for their file.
    size_t PendingCount() const { return pending_.size(); }
    // At the end of the program: the events still waiting (after one more try) appended to the
    // same files under `unsavedFolder` (its Тревоги/<device>/<d>_<m>_<yyyy>.csv). The lines to say
    // on standard error (in Russian): where they went, or the events themselves when even that
    // failed, so that none is lost without a word. Empty when nothing was waiting.
    QStringList PutAside(const QString& unsavedFolder);
    // The devices alarms.ini names.
    std::vector<int> Devices() const;
    // Active alarms of one device (raised and not cleared).
    std::vector<TActiveAlarm> ActiveOf(int device) const;

    TDeviceAlarmSettings Settings(int device) const override;
    QString SetSettings(int device, const TDeviceAlarmSettings& settings) override;
    TAlarmOptions Options() const override { return settings_.Options; }
    QString SetOptions(const TAlarmOptions& options) override;
    std::vector<TActiveAlarm> ActiveAlarms() const override { return active_; }
    const TActiveAlarm* WorstActive(int device) const override;
    std::vector<TAlarmEvent> TodayEvents() const override;
    bool Acknowledge(int device, TAlarmKind kind, const QString& user) override;
    void AddListener(TListener listener) override { listeners_.push_back(std::move(listener)); }
    QString FileError() const override { return fileError_; }

private:
    TAlarmRules& RulesOf(int device);
    void Keep(TAlarmEvent event);
    void Apply(const TAlarmEvent& event);
    void Flush();
    TActiveAlarm* Find(int device, TAlarmKind kind);

    QString filesFolder_;
    TSerialOf serialOf_;
    TAlarmSettingsFile settings_;
    std::map<int, TAlarmRules> rules_;
    std::vector<TActiveAlarm> active_;
    std::vector<TAlarmEvent> today_;
    std::vector<TAlarmEvent> pending_;
    std::map<int, QDateTime> newestInFiles_;
    std::vector<TListener> listeners_;
    fileappend::TWriteCall write_;
    QString fileError_;
    bool loaded_ = false;
};

} // namespace alarms
