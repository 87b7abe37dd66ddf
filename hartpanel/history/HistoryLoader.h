// Loading a range of days of the archive for a set of devices: each device's day files
// "<archive folder>/<device>/<d>_<m>_<yyyy>.csv" with their unit files, read line by line on
// worker threads, each line through the reading rule of the restart (dayreload::TLineReader),
// so a line reads here as it reads when the program brings today back.
#pragma once

#include "HistoryReading.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace history {

struct TDevice {
    int Number = 0;
    bool Lm320 = false;
};

struct TRequest {
    QString ArchiveFolder; // the folder holding one folder per device number
    std::vector<TDevice> Devices;
    QDate From;
    QDate To; // inclusive
    QLocale Locale;
};

struct TResult {
    std::vector<TSeries> Series; // one per requested device, in the request's order
    int Skipped = 0;             // lines that are no archive lines or hold no readable record
    int Files = 0;               // day files found
    QStringList Errors;          // files that could not be read, each named
    bool Cancelled = false;      // the load stopped early; Series then holds nothing
};

// The folder holding the device folders for a folder the operator chose: its "Архив" when it
// has one (the program's folder, or a copy of it), otherwise the folder itself.
QString ArchiveFolderOf(const QString& chosen);

// The day file of one device and day under an archive folder.
QString DayFile(const QString& archiveFolder, int deviceNumber, const QDate& date);

// Reads the request's files. A missing day is empty; a file that cannot be read is named in
// Errors and the others are still read. `cancel` (may be null) is looked at between files and
// every few thousand lines. `progress(done, total)` counts files and is called from the
// loader's worker threads, one call at a time.
using TProgress = std::function<void(int done, int total)>;
TResult Load(const TRequest& request, const std::atomic<bool>* cancel = nullptr,
             const TProgress& progress = {});

// The readings' usual spacing times `periods`: the median interval between neighbouring
// readings, so that a series polled every minute breaks its line after `periods` minutes
// without a reading. 0 when the series has fewer than two readings at distinct times.
double GapThreshold(const std::vector<TReading>& readings, double periods = 3.0);

} // namespace history
