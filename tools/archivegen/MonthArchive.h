// A made-up archive of many analysers over many days, written as the program writes its own:
// "<folder>/<device>/<d>_<m>_<yyyy>.csv" (Windows-1251, CR LF, the header, Russian format) with
// the unit file beside each day. Even device numbers are ЛМ-310s (pH), odd ones ЛМ-320s (pNa).
// The readings follow a slow wave with a little noise; each device has a failed poll now and
// then, one spike a day and, on the second day, an outage of eight hours; some readings carry a
// comment. The same arguments give the same bytes.
#pragma once

#include <QDate>
#include <QString>

namespace archivegen {

struct TMonthArchive {
    QString ArchiveFolder; // the folder that gets one folder per device
    int Devices = 15;
    QDate First;
    int Days = 30;
    int PeriodSeconds = 60;
    bool Outage = true; // the eight hours without readings on the second day
};

struct TWritten {
    long long Readings = 0; // lines written, failures included
    int Files = 0;
};

// Writes every day file whole (fileio::SaveFile); false with *error set when one fails.
bool Write(const TMonthArchive& archive, TWritten* written, QString* error);

// Whether that moment is in the outage (no line written when the archive has one).
bool InOutage(const QDateTime& time, const QDate& first);

} // namespace archivegen
