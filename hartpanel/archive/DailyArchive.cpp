/*
 * Appends measurement records to one file per device and day, and decides when the next day's
 * roll-over is due. WriteDay goes through the devices, AppendPending picks the records not yet
 * written, and AppendRecords puts their unit entries and then their lines on file. The caller's
 * TWrittenRecords links one run to the next, so it has to outlive a failed run for the retry to
 * skip what was stored. TArchiveRoller only keeps time: it writes nothing, and stays due until
 * Done is called or the clock returns to the last date.
 */
#include "DailyArchive.h"

#include "Cp1251.h"
#include "DayFormat.h"
#include "UnitFile.h"

#include <QDir>

#include <cstdlib>

namespace archive {

QString DeviceFolder(const QString& programFolder, int deviceNumber) {
    return QDir(programFolder).filePath(QStringLiteral("Архив/%1").arg(deviceNumber));
}

QString DayFileName(const QString& programFolder, int deviceNumber, const QDate& date) {
    // Device 3 on 5 March 2024 gives "Архив/3/5_3_2024.csv" below the program folder.
    return QStringLiteral("%1/%2_%3_%4.csv")
        .arg(DeviceFolder(programFolder, deviceNumber))
        .arg(date.day())
        .arg(date.month())
        .arg(date.year());
}

namespace {

// How the day file and its unit file are appended to: the same way, so that both are as safe.
fileappend::TAppendOptions DayAppendOptions(const QByteArray& header,
                                            const fileappend::TWriteCall& write) {
    fileappend::TAppendOptions options;
    options.Header = header;
    options.Write = write;
    return options;
}

} // namespace

bool AppendLines(const QString& fileName, const QString& header, const QStringList& lines,
                 QString* error, const fileappend::TWriteCall& write) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += cp1251::Encode(line) + "\r\n";
    return fileappend::Append(fileName, bytes,
                              DayAppendOptions(cp1251::Encode(header) + "\r\n", write), error);
}

namespace {

// Keeps the unit and the unformatted numbers beside the line, because kinds 1, 2 and 3 share one
// column there. The key is taken from the encoded line without its CR LF.
unitfile::TEntry EntryOf(const TRecordFields& r, const QByteArray& line) {
    unitfile::TEntry entry;
    entry.Key = unitfile::LineKey(line);
    entry.UnitKind = r.UnitKind;
    entry.Value = r.Value;
    entry.Temperature = r.Temperature;
    entry.Current = r.Current;
    entry.Status = r.Status;
    return entry;
}

} // namespace

bool AppendUnitEntries(const QString& dayFileName, std::span<const TRecordFields> records,
                       const QLocale& locale, bool sync, QString* error,
                       const fileappend::TWriteCall& write) {
    QByteArray entries;
    for (const TRecordFields& r : records)
        entries +=
            unitfile::EntryLine(EntryOf(r, cp1251::Encode(archiveline::Line(r, locale)))) + "\r\n";
    // The unit file gets no header line, unlike the day file.
    fileappend::TAppendOptions options = DayAppendOptions({}, write);
    options.Sync = sync;
    return fileappend::Append(unitfile::FileName(dayFileName), entries, options, error);
}

bool AppendRecords(const QString& dayFileName, const QString& header,
                   const std::vector<TRecordFields>& records, QString* error,
                   const fileappend::TWriteCall& write) {
    if (records.empty())
        return AppendLines(dayFileName, header, {}, error, write);
    // One locale serves both the unit entries and the lines: the keys are computed from the line's
    // bytes, so a different format in either place would give keys that match no line.
    const QLocale locale = DayFileLocale(dayFileName, QLocale());
    QByteArray lines;
    for (const TRecordFields& r : records)
        lines += cp1251::Encode(archiveline::Line(r, locale)) + "\r\n";
    // The unit entries are on the disk before their lines: a power cut must not leave lines
    // whose units are lost.
    if (!AppendUnitEntries(dayFileName, records, locale, true, error, write))
        return false;
    return fileappend::Append(dayFileName, lines,
                              DayAppendOptions(cp1251::Encode(header) + "\r\n", write), error);
}

bool AppendPending(const QString& fileName, const QString& header, const TDeviceLines& device,
                   TWrittenRecords& written, QString* error, const fileappend::TWriteCall& write,
                   std::vector<const void*>* taken) {
    QStringList lines;
    std::vector<TRecordFields> fields;
    std::vector<const void*> records;
    // Fields are used only when there is exactly one per line, since they are paired by index
    // below; with any other count the prepared texts are written instead.
    const bool withFields = device.Records.size() == device.Lines.size();
    for (size_t i = 0; i < device.Lines.size(); ++i) {
        const auto& [record, line] = device.Lines[i];
        if (written.Contains(record))
            continue;
        lines.append(line);
        if (withFields)
            fields.push_back(device.Records[i]);
        records.push_back(record);
    }
    const bool ok = withFields ? AppendRecords(fileName, header, fields, error, write)
                               : AppendLines(fileName, header, lines, error, write);
    if (!ok)
        return false;
    // Records are marked only after the whole append succeeded, so a failure leaves all of them
    // pending.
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
    // If the second of three devices fails, the first is already in `written` and adds no lines on
    // the retry, while the second and third are still pending.
    for (const TDeviceLines& device : devices)
        if (!AppendPending(DayFileName(programFolder, device.DeviceNumber, date), header, device,
                           written, error, write, taken))
            return false;
    return true;
}

} // namespace archive

TArchiveRoller::TArchiveRoller(TClock clock) : clock_(std::move(clock)) {
    // Starting at now means a fresh roller is not due until the date changes.
    last_ = Now();
}

QDateTime TArchiveRoller::Now() const {
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

void TArchiveRoller::SetClock(TClock clock) {
    // The last archive time is left alone, so Due compares it with the new clock at once.
    clock_ = std::move(clock);
}

bool TArchiveRoller::Due() const {
    // Calendar dates count, not elapsed hours: 23:59 to 00:01 is one day and due, 00:01 to 23:59
    // on the same date is zero and not due. The absolute value covers a clock set back.
    return std::llabs(last_.date().daysTo(Now().date())) >= 1;
}
