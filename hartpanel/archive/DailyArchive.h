// The daily archive of hartpanel: "Архив/<device number>/<day>_<month>_<year>.csv" in the
// program's folder, Windows-1251, CR LF, the header line once per file, each line in the format
// of the file's first line (DayFormat.h); beside it the unit file of its lines (UnitFile.h).
#pragma once

#include "ArchiveLine.h"
#include "FileAppend.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace archive {

// Folder of one device's files: <programFolder>/Архив/<deviceNumber>.
QString DeviceFolder(const QString& programFolder, int deviceNumber);
// File of one day: <folder>/<day>_<month>_<year>.csv, no leading zeros.
QString DayFileName(const QString& programFolder, int deviceNumber, const QDate& date);

// Appends lines (Windows-1251, CR LF) to a day file, creating its folders, and the header first
// when the file is new or empty. All lines or none reach the file (fileappend::Append): the
// earlier content is never rewritten and a failed append leaves the file as it was. Returns
// false and sets *error when the folder or the file cannot be written. `write` replaces
// write(2) in tests.
bool AppendLines(const QString& fileName, const QString& header, const QStringList& lines,
                 QString* error, const fileappend::TWriteCall& write = {});

// Appends records to a day file: each line in the format of the file's first line (the
// running locale's in a new file), its entry to the unit file first. Both appends are those of
// AppendLines; when the unit file's fails, the day file is not touched. False with *error set
// when either cannot be written.
bool AppendRecords(const QString& dayFileName, const QString& header,
                   const std::vector<TRecordFields>& records, QString* error,
                   const fileappend::TWriteCall& write = {});

// Appends the unit entries of records whose lines are written in `locale` to the day file's
// unit file, as AppendLines appends (`sync`: on the disk before success is reported).
bool AppendUnitEntries(const QString& dayFileName, std::span<const TRecordFields> records,
                       const QLocale& locale, bool sync, QString* error,
                       const fileappend::TWriteCall& write = {});

// The records of one device for an archive run: each record's identity and its line (the line
// may be left empty when the fields are given and no file is put aside).
struct TDeviceLines {
    TDeviceLines() = default;
    TDeviceLines(int deviceNumber, std::vector<std::pair<const void*, QString>> lines,
                 std::vector<TRecordFields> records = {})
        : DeviceNumber(deviceNumber), Lines(std::move(lines)), Records(std::move(records)) {}

    int DeviceNumber = 0;
    std::vector<std::pair<const void*, QString>> Lines;
    // The records' fields, one per line and in the same order, when they are known: the lines
    // then go to a day file through AppendRecords (its format, its unit file). Without them the
    // lines are written as they are (the files put aside when the archive cannot take them).
    std::vector<TRecordFields> Records;
};

// Records that reached the archive while they are still in memory, so a repeated run (a
// roll-over retried after a failure, the close after such a retry) never writes one twice.
class TWrittenRecords {
public:
    bool Contains(const void* record) const { return records_.contains(record); }
    void Add(const void* record) { records_.insert(record); }
    // A record freed by the operator or the roll-over; its address may be used again.
    void Remove(const void* record) { records_.remove(record); }
    void Clear() { records_.clear(); }
    int Count() const { return static_cast<int>(records_.size()); }

private:
    QSet<const void*> records_;
};

// Appends each device's lines that `written` does not hold to its file of `date` (below
// `header` in a new file), device by device, and adds them to `written` (and to *taken, when
// given). Stops at the first
// device whose file fails: false with *error set; the devices before it keep what they got,
// that device's file is as it was and its records stay pending for the next run.
bool WriteDay(const QString& programFolder, const QDate& date, const QString& header,
              const std::vector<TDeviceLines>& devices, TWrittenRecords& written, QString* error,
              const fileappend::TWriteCall& write = {}, std::vector<const void*>* taken = nullptr);

// Appends the device's lines that `written` does not hold to fileName (below `header` in a new
// file) and adds their records to `written`; the step WriteDay makes per device.
bool AppendPending(const QString& fileName, const QString& header, const TDeviceLines& device,
                   TWrittenRecords& written, QString* error,
                   const fileappend::TWriteCall& write = {},
                   std::vector<const void*>* taken = nullptr);
// Whether the device has a line that `written` does not hold.
bool HasPending(const TDeviceLines& device, const TWrittenRecords& written);

} // namespace archive

// When the archive rolls over to a new day. The clock is injectable so tests can move the
// date, forward and back.
class TArchiveRoller {
public:
    using TClock = std::function<QDateTime()>;

    // Without a clock the local date and time are used. LastArchiveTime starts at now.
    explicit TArchiveRoller(TClock clock = {});

    QDateTime Now() const;
    void SetClock(TClock clock);
    QDateTime LastArchiveTime() const { return last_; }
    // Due when the calendar dates of LastArchiveTime and now differ by a whole day or more,
    // in either direction (the clock may have been set back).
    bool Due() const;
    // The date the roll-over's files carry: the day before now.
    QDate ArchiveDate() const { return Now().date().addDays(-1); }
    // The roll-over is complete: LastArchiveTime := now.
    void Done() { last_ = Now(); }

private:
    TClock clock_;
    QDateTime last_;
};
