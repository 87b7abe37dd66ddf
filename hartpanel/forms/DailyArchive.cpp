/*
 * Appends measurement lines to CSV files, one per device and day, and tells when the calendar day
 * has changed. WriteDay picks the records not yet in the written set, hands their lines to
 * AppendLines and marks them only after the append succeeded, so a failed batch is offered again
 * by the next call. TArchiveRoller works apart from the files, comparing the date it last noted
 * with its clock.
 */
#include "DailyArchive.h"

#include "Cp1251.h"
#include "MeasRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace archive {

QString DeviceFolder(const QString& programFolder, int deviceNumber) {
    return QDir(programFolder).filePath(QStringLiteral("Архив/%1").arg(deviceNumber));
}

// Day and month are not padded: for device 5 on the seventh of March the path ends in
// "Архив/5/7_3_" and the year.
QString DayFileName(const QString& programFolder, int deviceNumber, const QDate& date) {
    return QStringLiteral("%1/%2_%3_%4.csv")
        .arg(DeviceFolder(programFolder, deviceNumber))
        .arg(date.day())
        .arg(date.month())
        .arg(date.year());
}

bool AppendLines(const QString& fileName, const QString& header, const QStringList& lines,
                 QString* error) {
    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("Не удалось создать папку %1").arg(info.absolutePath());
        return false;
    }
    QFile file(fileName);
    // ReadWrite creates a missing file and does not truncate an existing one; reading is needed
    // for the check of the last byte.
    if (!file.open(QIODevice::ReadWrite)) {
        if (error)
            *error =
                QStringLiteral("Не удалось открыть файл %1: %2").arg(fileName, file.errorString());
        return false;
    }
    QByteArray bytes;
    const qint64 size = file.size();
    if (size == 0) {
        // An empty file gets the header even when there are no lines to add.
        bytes += cp1251::Encode(header) + "\r\n";
    } else {
        // A file whose last line lacks its end gets one, so the new lines start on their own.
        char last = 0;
        if (!file.seek(size - 1) || !file.getChar(&last)) {
            if (error)
                *error = QStringLiteral("Ошибка чтения файла %1").arg(fileName);
            return false;
        }
        if (last != '\n')
            bytes += "\r\n";
    }
    for (const QString& line : lines)
        bytes += cp1251::Encode(line) + "\r\n";
    // One write at the end of the file: the lines already there are never touched.
    if (!file.seek(size) || file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error =
                QStringLiteral("Ошибка записи в файл %1: %2").arg(fileName, file.errorString());
        file.resize(size);
        return false;
    }
    return true;
}

// Stops at the first device that fails: those before it are written and marked, those after it are
// not tried. The date chooses the file for all the lines given.
bool WriteDay(const QString& programFolder, const QDate& date,
              const std::vector<TDeviceLines>& devices, TWrittenRecords& written, QString* error) {
    for (const TDeviceLines& device : devices) {
        QStringList lines;
        std::vector<const void*> records;
        for (const auto& [record, line] : device.Lines) {
            if (written.Contains(record))
                continue;
            lines.append(line);
            records.push_back(record);
        }
        const QString fileName = DayFileName(programFolder, device.DeviceNumber, date);
        if (!AppendLines(fileName, measrows::CsvHeader(), lines, error))
            return false;
        // Marked only now; marking in the loop above would lose the records of a failed append.
        for (const void* record : records)
            written.Add(record);
    }
    return true;
}

} // namespace archive

// Starts from the present day, so Due is false until the date changes.
TArchiveRoller::TArchiveRoller(TClock clock) : clock_(std::move(clock)) {
    last_ = Now();
}

QDateTime TArchiveRoller::Now() const {
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

void TArchiveRoller::SetClock(TClock clock) {
    clock_ = std::move(clock);
}

// Compares dates, not elapsed hours: 23:59 to 00:01 counts as one day. The absolute value makes a
// clock set back by a day count too.
bool TArchiveRoller::Due() const {
    return std::llabs(last_.date().daysTo(Now().date())) >= 1;
}
