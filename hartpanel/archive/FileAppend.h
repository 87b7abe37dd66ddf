// Appending whole lines to a text file that other programs (or another hartpanel) may append to
// at the same time: the daily archive files, the fallback files of unsaved readings.
#pragma once

#include "FileWrite.h"

#include <QByteArray>
#include <QString>

namespace fileappend {

// How bytes reach the file: write(2) by default; tests put one here that fails part-way.
using TWriteCall = fileio::TWriteCall;

struct TAppendOptions {
    // Written first when the file is new or empty (with its line end).
    QByteArray Header;
    // Put before the new bytes when the file's last line lacks its end, so that they start a
    // line of their own.
    QByteArray LineEnd = "\r\n";
    // The bytes are on the disk (fsync) before success is reported, and a new file's folder
    // entry too (an fsync of the folder): what an append reported kept survives a power cut,
    // so the journal may let go of the readings the day file took.
    bool Sync = true;
    // How long to wait for another program's append to the same file to end, ms.
    int LockWaitMs = 10000;
    TWriteCall Write;
};

// Appends `bytes` (whole lines with their ends) to the file, creating the file and its folders.
// All or nothing: when any byte cannot be written the file is cut back to its size before the
// append, so it is left byte for byte as it was, and false is returned with *error set (the
// file and the system's reason, in Russian). The file is opened for appending and held under
// an exclusive advisory lock (flock) for the whole append, so appends of several programs keep
// every line and never mix within one.
bool Append(const QString& fileName, const QByteArray& bytes, const TAppendOptions& options,
            QString* error);

} // namespace fileappend
