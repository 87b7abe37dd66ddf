// Readings that could not reach the archive when the program has to end at once (closed by a
// termination signal, nobody there to answer a message box): each device's pending lines are
// put aside in a file of their own in the user's data folder, in the archive's format, and a
// report for standard error says where they went.
#pragma once

#include "DailyArchive.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace archive {

// "Архив-несохранено" in the user's data folder (the temporary folder when there is none).
QString UnsavedFolder(const QString& userDataFolder);

// <folder>/<device>_<day>_<month>_<year>_<hh>-<mm>-<ss>.csv: the day whose archive file the
// lines were meant for, and the time they were put aside.
QString UnsavedFileName(const QString& folder, int deviceNumber, const QDate& day,
                        const QTime& time);

// Appends each device's lines that `written` does not hold to its file in `folder` (below
// `header` in a new file) and adds their records to `written`. Returns the report, one text
// per line: per device the file its lines went to, or, when even that file cannot be written,
// the reason followed by the lines themselves, so that they are at least in the session's log.
QStringList PutAside(const QString& folder, const QDate& day, const QDateTime& now,
                     const QString& header, const std::vector<TDeviceLines>& devices,
                     TWrittenRecords& written);

} // namespace archive
