// The alarm settings of a files folder: alarms.ini, a small INI file of our own (UTF-8):
//
//   [options]
//   sound=0
//   [device 3]
//   enabled=1
//   unit=0            ; unit kind of the limits: 0 pH, 1 mV, 2 pNa, 3 mg/l, 5 mA
//   LL=               ; each limit optional: empty or missing = not set
//   L=6.5
//   H=9
//   HH=10
//   deadband=0.1
//   delay=2           ; readings past the limit in a row
//   tlow=
//   thigh=40
//   tdeadband=0.5
//   status=1          ; alarm on the analyser's response code or device status bits
//   noanswer=3        ; failed polls in a row, 0 = never
//
// Numbers take "." or "," as decimal separator. Read strictly: a line that is not understood is
// reported with the file and its line number and skipped; everything else is kept. The file is
// written whole (fileio::SaveFile).
#pragma once

#include "AlarmTypes.h"

#include <QString>
#include <QStringList>

#include <map>

namespace alarms {

struct TAlarmSettingsFile {
    TAlarmOptions Options;
    std::map<int, TDeviceAlarmSettings> Devices;

    friend bool operator==(const TAlarmSettingsFile&, const TAlarmSettingsFile&) = default;
};

// <filesFolder>/alarms.ini
QString AlarmSettingsPath(const QString& filesFolder);

// Parses the text of the file; `fileName` names it in the errors.
TAlarmSettingsFile ParseAlarmSettings(const QString& text, const QString& fileName,
                                      QStringList* errors);
QString AlarmSettingsText(const TAlarmSettingsFile& settings);

// Reads the file; defaults when it is missing. Errors (Russian) name the file and line.
TAlarmSettingsFile ReadAlarmSettings(const QString& fileName, QStringList* errors);
// Writes the file whole; empty, or the Russian reason.
QString WriteAlarmSettings(const QString& fileName, const TAlarmSettingsFile& settings);

} // namespace alarms
