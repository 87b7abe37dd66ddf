/*
 * Writes a reproducible archive: for each device and day it makes up the readings, encodes them as
 * archive lines and saves them with a matching unit file. Write drives everything, Reading
 * computes one record from the device, the time and the index within the day, and TNoise supplies
 * the random part. The noise state belongs to one device and runs on from day to day, so the order
 * of the calls affects the values.
 */
#include "MonthArchive.h"

#include "ArchiveLine.h"
#include "Cp1251.h"
#include "FileSave.h"
#include "Formatting.h"
#include "UnitFile.h"

#include <QDir>
#include <QLocale>

#include <cmath>
#include <cstdint>

namespace archivegen {

namespace {

// A small deterministic generator, so that the archive is the same on every machine.
struct TNoise {
    uint64_t State;
    // A linear congruential step that relies on unsigned wrap-around at 64 bits. The top 53 bits
    // fill a double exactly, so the result can be 0 but stays below 1.
    double Next() { // 0 ... 1
        State = State * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(State >> 11) / double(1ULL << 53);
    }
};

TRecordFields Reading(int device, const QDateTime& time, int index, TNoise& noise) {
    TRecordFields r;
    r.Time = time;
    const bool lm320 = device % 2 == 1;
    // At one reading a minute this hits indexes 486 and 973 of each day. The early return draws no
    // noise, so moving it would change all later values of the device.
    if (index % 487 == 486) { // a failed poll now and then
        r.Status = kStatusNoAnswer;
        r.StateText = StatusWordText(r.Status);
        return r;
    }
    // The phase grows by one radian in 7200 s, so a full wave takes about 12.6 hours; adding the
    // device number keeps the devices out of step.
    const double phase = double(time.toSecsSinceEpoch()) / 7200.0 + device;
    r.UnitKind = lm320 ? 2 : 0;
    r.Value = (lm320 ? 5.5 : 7.0) + 0.8 * std::sin(phase) + 0.02 * (noise.Next() - 0.5);
    // At one reading a minute, device 3 spikes at index 703, which is 11:43.
    if (index % 1440 == 700 + device) // one spike a day
        r.Value += 2.5;
    r.Value = std::round(r.Value * 100) / 100;
    r.Temperature = std::round((22.0 + 3.0 * std::sin(phase / 3)) * 10) / 10;
    // Maps 0 ... 14 onto 4 ... 20 mA, so 7.00 gives 12 mA. It uses the rounded value, so the two
    // columns agree.
    r.Current = std::round((4.0 + 16.0 * (r.Value / 14.0)) * 100) / 100;
    r.StateText = StatusWordText(0);
    if (index % 720 == 100)
        r.Comment = QStringLiteral("проба %1; отобрана").arg(index);
    return r;
}

} // namespace

// The end is exclusive: 08:00 to 15:59:59 on the day after first.
bool InOutage(const QDateTime& time, const QDate& first) {
    return time.date() == first.addDays(1) && time.time().hour() >= 8 && time.time().hour() < 16;
}

bool Write(const TMonthArchive& a, TWritten* written, QString* error) {
    *written = {};
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QByteArray header = cp1251::Encode(archiveline::Header()) + "\r\n";
    for (int device = 0; device < a.Devices; ++device) {
        const QString folder = QStringLiteral("%1/%2").arg(a.ArchiveFolder).arg(device);
        if (!QDir().mkpath(folder)) {
            *error = QStringLiteral("Не удалось создать папку %1").arg(folder);
            return false;
        }
        TNoise noise{uint64_t(device) * 7919 + 17};
        for (int day = 0; day < a.Days; ++day) {
            const QDate date = a.First.addDays(day);
            QByteArray lines = header;
            QByteArray units;
            // Whole readings only, and the period must be at least 1. A period that does not
            // divide the day leaves a gap at its end: 7 s gives 12342 readings and 6 s over.
            const int perDay = 86400 / a.PeriodSeconds;
            lines.reserve(perDay * 64);
            for (int i = 0; i < perDay; ++i) {
                const QDateTime time(date, QTime(0, 0).addSecs(i * a.PeriodSeconds));
                // Skips the line but not the index, so readings after the outage keep their usual
                // times.
                if (a.Outage && InOutage(time, a.First))
                    continue;
                const TRecordFields r = Reading(device, time, i, noise);
                // The key is taken from the encoded bytes without the line end, the same bytes
                // that go into the day file, so the unit entry belongs to exactly this line.
                const QByteArray line = cp1251::Encode(archiveline::Line(r, russian));
                unitfile::TEntry entry{unitfile::LineKey(line), r.UnitKind, r.Value,
                                       r.Temperature,           r.Current,  r.Status};
                units += unitfile::EntryLine(entry) + "\r\n";
                lines += line + "\r\n";
                ++written->Readings;
            }
            const QString name = QStringLiteral("%1/%2_%3_%4.csv")
                                     .arg(folder)
                                     .arg(date.day())
                                     .arg(date.month())
                                     .arg(date.year());
            QString reason;
            // The unit file goes first, and a failure there leaves the day file unwritten. A new
            // day file therefore does not appear without its units.
            if (!fileio::SaveFile(unitfile::FileName(name), units, &reason) ||
                !fileio::SaveFile(name, lines, &reason)) {
                *error = QStringLiteral("Не удалось записать %1: %2").arg(name, reason);
                return false;
            }
            ++written->Files;
        }
    }
    return true;
}

} // namespace archivegen
