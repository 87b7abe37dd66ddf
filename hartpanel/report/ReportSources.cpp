/*
 * Reads the alarm files and the change record of a device and maps their entries to the report's
 * own line types. Alarm files are read day by day, while the change record is asked for the whole
 * range at once. Problems met while listing go to the caller's warnings, and the lines that could
 * be read are still returned.
 */
#include "ReportSources.h"

#include "AlarmFile.h"
#include "AlarmKeeper.h"
#include "ChangeLog.h"

#include <set>

namespace report {

namespace {

// Anything other than a raise or a clear ends as Acknowledged, which the alarm time calculation
// skips.
TAlarmLine::TWhat WhatOf(alarms::TTransition transition) {
    switch (transition) {
    case alarms::TTransition::Raised:
        return TAlarmLine::TWhat::Raised;
    case alarms::TTransition::Cleared:
        return TAlarmLine::TWhat::Cleared;
    case alarms::TTransition::Acknowledged:
        break;
    }
    return TAlarmLine::TWhat::Acknowledged;
}

} // namespace

std::vector<TAlarmLine> AlarmLines(const QString& filesFolder, int device, const QDate& from,
                                   const QDate& to, QStringList* warnings) {
    std::vector<TAlarmLine> lines;
    int unreadable = 0;
    // Both end days are included. The validity test also ends the loop for an invalid date, which
    // addDays would keep returning unchanged.
    for (QDate day = from; day.isValid() && day <= to; day = day.addDays(1)) {
        const alarms::TEventFile file =
            alarms::ReadEventFile(alarms::AlarmFilePath(filesFolder, device, day));
        if (!file.Error.isEmpty())
            warnings->append(file.Error);
        // Summed over the days, so the report gets one line with the total, not one per file.
        unreadable += file.Unreadable;
        for (const alarms::TAlarmEvent& e : file.Events) {
            TAlarmLine line;
            line.Time = e.Time;
            // The same conversion as in ActiveAtStart; SecondsInAlarm pairs events with the active
            // kinds by this number.
            line.Kind = int(e.Kind);
            line.What = WhatOf(e.Transition);
            line.KindText = alarms::KindName(e.Kind);
            line.WhatText = alarms::TransitionName(e.Transition);
            line.Text = e.Text;
            line.User = e.User;
            lines.push_back(std::move(line));
        }
    }
    if (unreadable > 0)
        warnings->append(QStringLiteral("Пропущено строк файлов тревог: %1").arg(unreadable));
    return lines;
}

// Replays the earlier days in order and keeps a set of open kinds: raise 2, raise 5, clear 2
// leaves {5}. The day itself is not read, since its events belong to the period. Acknowledging
// doesn't close an alarm.
std::vector<int> ActiveAtStart(const QString& filesFolder, int device, const QDate& day) {
    std::set<int> active;
    for (QDate d = day.addDays(-alarms::kActiveLookBackDays); d < day; d = d.addDays(1))
        for (const alarms::TAlarmEvent& e :
             alarms::ReadEventFile(alarms::AlarmFilePath(filesFolder, device, d)).Events) {
            if (e.Transition == alarms::TTransition::Raised)
                active.insert(int(e.Kind));
            else if (e.Transition == alarms::TTransition::Cleared)
                active.erase(int(e.Kind));
        }
    return {active.begin(), active.end()};
}

std::vector<TChangeLine> ChangeLines(const QString& filesFolder, int device, const QDate& from,
                                     const QDate& to, QStringList* warnings) {
    changes::TChangeLines read;
    QString error;
    // A failed read gives one warning and no lines at all.
    if (!changes::Read(filesFolder, device, from, to, &read, &error)) {
        warnings->append(error);
        return {};
    }
    if (read.Unreadable > 0)
        warnings->append(
            QStringLiteral("Пропущено строк журнала изменений: %1").arg(read.Unreadable));
    std::vector<TChangeLine> lines;
    for (const changes::TChangeRecord& r : read.Records) {
        QString outcome = changes::OutcomeText(r.Outcome);
        if (!r.Reply.isEmpty())
            outcome += QStringLiteral(": ") + r.Reply;
        // An empty earlier value is shown as "not read", except for OtherMaster, where the cell
        // stays empty.
        const bool notRead = r.Before.isEmpty() && r.Outcome != changes::TOutcome::OtherMaster;
        // Filled by position, in the field order of TChangeLine; five of the fields are strings,
        // so swapped ones would still compile.
        lines.push_back({r.Time, r.User, r.Setting, notRead ? changes::NotReadText() : r.Before,
                         r.Sent, outcome});
    }
    return lines;
}

} // namespace report
