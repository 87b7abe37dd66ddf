// The settings of the logging service of one HART line: the file "logger.ini" in the
// service's files folder, beside devaddr.adr.
//
//     ; comment lines start with ; or #
//     [line]
//     port = /dev/ttyUSB0
//
//     [device 0]
//     period = 1        ; minutes, 1..1440
//     poll = yes        ; yes / no, default yes
//
//     [device 3]
//     period = 5
//
// A comment also ends a line where ; or # follows a space. Section and key names ignore letter
// case. The service never starts half-configured: any problem gives false and one Russian
// message naming the file, the line and what is wrong.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace loggersettings {

inline constexpr char kFileName[] = "logger.ini";
inline constexpr int kMinPeriodMinutes = 1;
inline constexpr int kMaxPeriodMinutes = 1440; // a day
inline constexpr int kMaxDeviceNumber = 14;    // polling addresses 0..14 of a multidrop line
// Far beyond any real file; a file that keeps growing is not read for ever.
inline constexpr qint64 kMaxFileBytes = 64 * 1024;

struct TDeviceSettings {
    int Number = 0; // polling address
    int PeriodMinutes = 0;
    bool Poll = true;
    // The line of its section in the file, for messages about the device; not a setting.
    int Line = 0;

    bool operator==(const TDeviceSettings& other) const {
        return Number == other.Number && PeriodMinutes == other.PeriodMinutes && Poll == other.Poll;
    }
};

struct TLoggerSettings {
    QString Port;                   // the serial device, an absolute path
    QList<TDeviceSettings> Devices; // by ascending number, at least one

    bool operator==(const TLoggerSettings&) const = default;
};

// Reads the file (a regular file only, never blocking, at most kMaxFileBytes). On any problem
// returns false, leaves `out` untouched and puts the message in *error.
bool Read(const QString& fileName, TLoggerSettings& out, QString* error);

// The settings of a file's text; `fileName` names the file in messages.
bool Parse(const QByteArray& text, const QString& fileName, TLoggerSettings& out, QString* error);

} // namespace loggersettings
