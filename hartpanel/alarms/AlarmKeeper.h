// TAlarmKeeper: the alarms of one line. The station feeds it every record the model adds
// (readings and failed polls), within the handling of the answer that brought it: no timer of
// its own. For each device it evaluates the rules (AlarmRules), appends every event to the
// device's daily alarm file, publishes it when MQTT is on, and keeps the list the window shows.
//
// Window-free: Qt Core only; everything runs on the thread that created the station.
#pragma once

#include "AlarmTypes.h"

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TMeasItem;

namespace alarms {

class TAlarmKeeper {
public:
    virtual ~TAlarmKeeper() = default;

    // --- Settings (the files folder's alarms.ini) ---
    virtual TDeviceAlarmSettings Settings(int device) const = 0;
    // Keeps the settings of the device and writes the file whole; empty, or the Russian reason
    // the file could not be written (the settings in use stay the old ones then). A device's
    // state restarts with new settings: its active alarms of kinds no longer set are cleared.
    virtual QString SetSettings(int device, const TDeviceAlarmSettings& settings) = 0;
    virtual TAlarmOptions Options() const = 0;
    virtual QString SetOptions(const TAlarmOptions& options) = 0;

    // --- What the window shows ---
    // Raised and not cleared, or cleared and not acknowledged; every device, oldest first.
    virtual std::vector<TActiveAlarm> ActiveAlarms() const = 0;
    // The most severe active (not cleared) alarm of the device, if any.
    virtual const TActiveAlarm* WorstActive(int device) const = 0;
    // Today's events of every device, oldest first (read back from today's files at start).
    virtual std::vector<TAlarmEvent> TodayEvents() const = 0;

    // The operator acknowledges; `user` is the login name. Recorded as an event like the
    // others. False when there is no such alarm in the list or it is acknowledged already.
    virtual bool Acknowledge(int device, TAlarmKind kind, const QString& user) = 0;

    // Called with every event after it was kept (raised, cleared, acknowledged).
    using TListener = std::function<void(const TAlarmEvent& event)>;
    virtual void AddListener(TListener listener) = 0;

    // A file could not be written: the reason (Russian), or empty when it is written again.
    // The events it could not take are kept and retried; none is lost while the program runs.
    virtual QString FileError() const = 0;
};

// The daily alarm file of a device: <filesFolder>/Тревоги/<device>/<d>_<m>_<yyyy>.csv
QString AlarmFilePath(const QString& filesFolder, int device, const QDate& date);

} // namespace alarms
