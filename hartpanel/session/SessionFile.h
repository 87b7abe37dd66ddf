// The session of hartpanel that a restart brings back: the window's place and size, the
// selected device, page and view, and each device's poll period and whether its periodic poll
// ran. Kept in an ini file in the program's files folder, saved whole (fileio::SaveFile: a new
// file beside it, synced, renamed over it), so a full disk, a kill or a power cut leaves the
// old session or the new one, never half. A file that was cut short anyway (empty, its last
// line unfinished, a section without its keys) is reported as damaged, not taken as a session
// with less in it.
//
//     [window]
//     x=120
//     y=80
//     width=800
//     height=700
//     maximized=false
//     device=3
//     page=0
//     view=1
//
//     [device3]
//     period=5
//     polling=true
#pragma once

#include <QRect>
#include <QString>

#include <map>
#include <optional>

namespace session {

struct TDeviceState {
    int PeriodMinutes = 0;
    bool Polling = false;
    bool operator==(const TDeviceState&) const = default;
};

struct TSession {
    QRect Geometry; // the window's normal place and size; empty when not known
    bool Maximized = false;
    int Device = 0; // 0..14
    int Page = 0; // 0 "Измерение", 1 "Контроль", 2 "Настройка", 3 "Обзор"
    int View = 0; // 0 current measurement, 1 table, 2 chart
    std::map<int, TDeviceState> Devices;
    bool operator==(const TSession&) const = default;
};

// The file's name in the files folder.
QString FileName(const QString& filesFolder);

QByteArray Format(const TSession& session);
// Null, with *problem saying why, when the text is not a session this program wrote: a line
// that is neither a section, a key with its value nor blank, an unknown section or key, a
// value out of its range, or a text cut short (empty, no line end at the end, a [window]
// section without maximized, device, page and view, a device section without period or
// polling).
std::optional<TSession> ParseSession(const QByteArray& bytes, QString* problem);

// Null and no warning when there is no file; null with *warning set when it cannot be read,
// is not a regular file (never blocks on a FIFO) or is damaged (the program then starts as
// without one).
std::optional<TSession> Load(const QString& fileName, QString* warning);
// False with *error set when the file cannot be written (the old one then stays).
bool Save(const QString& fileName, const TSession& session, QString* error);

} // namespace session
