#include "DailyArchive.h"

#include "Cp1251.h"

#include <QDir>

#include <cstdlib>

namespace archive {

QString DeviceFolder(const QString& programFolder, int deviceNumber) {
    return QDir(programFolder).filePath(QStringLiteral("Архив/%1").arg(deviceNumber));
}

QString DayFileName(const QString& programFolder, int deviceNumber, const QDate& date) {
    return QStringLiteral("%1/%2_%3_%4.csv")
        .arg(DeviceFolder(programFolder, deviceNumber))
        .arg(date.day())
        .arg(date.month())
        .arg(date.year());
}

bool AppendLines(const QString& fileName, const QString& header, const QStringList& lines,
                 QString* error, const fileappend::TWriteCall& write) {
    fileappend::TAppendOptions options;
    options.Header = cp1251::Encode(header) + "\r\n";
    options.Write = write;
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += cp1251::Encode(line) + "\r\n";
    return fileappend::Append(fileName, bytes, options, error);
}

bool AppendPending(const QString& fileName, const QString& header, const TDeviceLines& device,
                   TWrittenRecords& written, QString* error, const fileappend::TWriteCall& write,
                   std::vector<const void*>* taken) {
    QStringList lines;
    std::vector<const void*> records;
    for (const auto& [record, line] : device.Lines) {
        if (written.Contains(record))
            continue;
        lines.append(line);
        records.push_back(record);
    }
    if (!AppendLines(fileName, header, lines, error, write))
        return false;
    for (const void* record : records)
        written.Add(record);
    if (taken)
        taken->insert(taken->end(), records.begin(), records.end());
    return true;
}

bool HasPending(const TDeviceLines& device, const TWrittenRecords& written) {
    for (const auto& line : device.Lines)
        if (!written.Contains(line.first))
            return true;
    return false;
}

bool WriteDay(const QString& programFolder, const QDate& date, const QString& header,
              const std::vector<TDeviceLines>& devices, TWrittenRecords& written, QString* error,
              const fileappend::TWriteCall& write, std::vector<const void*>* taken) {
    for (const TDeviceLines& device : devices)
        if (!AppendPending(DayFileName(programFolder, device.DeviceNumber, date), header, device,
                           written, error, write, taken))
            return false;
    return true;
}

} // namespace archive

TArchiveRoller::TArchiveRoller(TClock clock) : clock_(std::move(clock)) {
    last_ = Now();
}

QDateTime TArchiveRoller::Now() const {
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

void TArchiveRoller::SetClock(TClock clock) {
    clock_ = std::move(clock);
}

bool TArchiveRoller::Due() const {
    return std::llabs(last_.date().daysTo(Now().date())) >= 1;
}
