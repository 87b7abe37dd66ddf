// The change record's files: one per device, "<files>/Журнал изменений/<device number>.csv",
// Windows-1251, CR LF, the header line first. Lines are only ever appended, whole, through the
// archive's append (a lock against other writers, fsync, all or nothing), and read back for the
// window and for reports of a period.
#pragma once

#include "ChangeRecord.h"
#include "FileAppend.h"

#include <QDate>
#include <QString>

#include <vector>

namespace changes {

// "<filesFolder>/Журнал изменений".
QString Folder(const QString& filesFolder);
// "<filesFolder>/Журнал изменений/<device>.csv".
QString FileName(const QString& filesFolder, int device);

// Appends the records' lines to the device's file, creating it (header first) and its folder.
// All lines or none reach the file; false with *error set (in Russian, naming the file) when
// they cannot be written. `write` replaces write(2) in tests.
bool Append(const QString& filesFolder, int device, const std::vector<TChangeRecord>& records,
            QString* error, const fileappend::TWriteCall& write = {});

struct TChangeLines {
    std::vector<TChangeRecord> Records; // in file order: oldest first
    int Unreadable = 0;                 // lines that are no records, skipped
};

// The records of one device whose time falls on a day from `from` to `to` (both included; a
// null date leaves that end open), in file order. A missing file has none. False with *error
// set when the file cannot be read.
bool Read(const QString& filesFolder, int device, const QDate& from, const QDate& to,
          TChangeLines* lines, QString* error);

// The records of a file's bytes, all days.
TChangeLines Parse(const QByteArray& bytes);

} // namespace changes
