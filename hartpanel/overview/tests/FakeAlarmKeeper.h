// A keeper of alarms for tests of what shows them: holds what the test puts in, records what the
// window asks of it, and tells its listeners of the events the test makes.
#pragma once

#include "AlarmKeeper.h"

#include <algorithm>
#include <map>
#include <vector>

// Its state lies in public fields that a test may fill or read directly. Listeners are called
// synchronously, so they have run by the time Raise or Acknowledge returns.
class TFakeAlarmKeeper : public alarms::TAlarmKeeper {
public:
    alarms::TDeviceAlarmSettings Settings(int device) const override {
        // Looked up with find, as operator[] would insert and cannot be used in a const method; a
        // device without an entry gets default settings.
        const auto it = settings.find(device);
        return it == settings.end() ? alarms::TDeviceAlarmSettings{} : it->second;
    }
    QString SetSettings(int device, const alarms::TDeviceAlarmSettings& s) override {
        // Refused before anything is stored, so the earlier settings stay as they were.
        if (!settingsError.isEmpty())
            return settingsError;
        settings[device] = s;
        return QString();
    }
    alarms::TAlarmOptions Options() const override { return options; }
    QString SetOptions(const alarms::TAlarmOptions& o) override {
        if (!settingsError.isEmpty())
            return settingsError;
        options = o;
        return QString();
    }
    std::vector<alarms::TActiveAlarm> ActiveAlarms() const override { return active; }
    // Takes the numeric order of the kinds as their severity; among equals the first in `active`
    // wins. The pointer leads into that vector, so a later Raise may invalidate it.
    const alarms::TActiveAlarm* WorstActive(int device) const override {
        const alarms::TActiveAlarm* worst = nullptr;
        for (const alarms::TActiveAlarm& a : active)
            if (a.Device == device && a.Active &&
                (!worst || static_cast<int>(a.Kind) > static_cast<int>(worst->Kind)))
                worst = &a;
        return worst;
    }
    std::vector<alarms::TAlarmEvent> TodayEvents() const override { return events; }
    bool Acknowledge(int device, alarms::TAlarmKind kind, const QString& user) override {
        // Recorded before the search, so a test sees the request even when no alarm matches and
        // the answer is false.
        acknowledged.push_back({device, kind, user});
        for (alarms::TActiveAlarm& a : active)
            if (a.Device == device && a.Kind == kind && !a.Acknowledged) {
                a.Acknowledged = true;
                a.AcknowledgedBy = user;
                alarms::TAlarmEvent e;
                e.Device = device;
                e.Kind = kind;
                e.Transition = alarms::TTransition::Acknowledged;
                e.User = user;
                // The alarm is already marked, so a listener that reads the active alarms finds it
                // acknowledged. Returning right after also keeps the loop from going on over a
                // vector that a listener may have changed.
                Tell(e);
                return true;
            }
        return false;
    }
    void AddListener(TListener listener) override { listeners.push_back(std::move(listener)); }
    QString FileError() const override { return QString(); }

    // What a test makes happen: an alarm raised on a device.
    void Raise(int device, alarms::TAlarmKind kind, const QString& text) {
        alarms::TActiveAlarm a;
        a.Device = device;
        a.Kind = kind;
        a.Since = QDateTime::currentDateTime();
        a.Text = text;
        // Added before the listeners are told, so that one asking for the device's alarms at once
        // finds this one.
        active.push_back(a);
        alarms::TAlarmEvent e;
        e.Time = a.Since;
        e.Device = device;
        e.Kind = kind;
        e.Text = text;
        Tell(e);
    }
    void Tell(const alarms::TAlarmEvent& e) {
        // Stored first, so TodayEvents already includes the event while the listeners run.
        events.push_back(e);
        for (const TListener& l : listeners)
            l(e);
    }

    struct TAcknowledgement {
        int Device;
        alarms::TAlarmKind Kind;
        QString User;
    };
    std::map<int, alarms::TDeviceAlarmSettings> settings;
    alarms::TAlarmOptions options;
    QString settingsError; // what SetSettings and SetOptions answer when set
    std::vector<alarms::TActiveAlarm> active;
    std::vector<alarms::TAlarmEvent> events;
    std::vector<TAcknowledgement> acknowledged;
    std::vector<TListener> listeners;
};
