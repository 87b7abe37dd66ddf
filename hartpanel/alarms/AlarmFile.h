// The daily alarm file of a device (AlarmFilePath): one line per event, no header, in
// Windows-1251 with CR LF like the archive, fields split by ";" (csvtext quoting):
//
//   18.12.2026;07:15:02;3;0A1B2C;H;возникла;9,12;pH 9,12 выше H 9,00;
//   date;time;device;serial;kind;transition;value;text;user
//
// Appended through the archive's append (whole lines under flock, fsync), so lines of one
// event are never torn or mixed with another program's.
#pragma once

#include "AlarmTypes.h"
#include "FileAppend.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace alarms {

// How many days before today the alarm files are read for alarms still active (raised and not
// cleared): at a start, and for a report's period.
inline constexpr int kActiveLookBackDays = 31;

// The line of an event, without its line end.
QString EventLine(const TAlarmEvent& event);
// The event of a line, or none when the line is not one.
std::optional<TAlarmEvent> ParseEventLine(const QString& line);

// Appends the events (all or nothing) to the file; false with *error (Russian) when it failed.
bool AppendEvents(const QString& fileName, const std::vector<TAlarmEvent>& events, QString* error,
                  const fileappend::TWriteCall& write = {});

struct TEventFile {
    std::vector<TAlarmEvent> Events; // in the file's order
    int Unreadable = 0;              // lines that are not events
    QString Error;                   // the file exists but could not be read
};
TEventFile ReadEventFile(const QString& fileName);

// The devices that have an alarm folder under <filesFolder>/Тревоги.
std::vector<int> AlarmFileDevices(const QString& filesFolder);

} // namespace alarms
