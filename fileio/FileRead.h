// Reading a settings or secret file that the program does not own (mqtt.ini, a password file,
// a certificate, the session file) without ever blocking: a FIFO, a terminal or a device named
// in its place would otherwise stop the program in open() or read(). Only a regular file is
// taken, and only up to a size bound.
#pragma once

#include <QByteArray>
#include <QString>

namespace fileio {

// Opens the file for reading without blocking (O_NONBLOCK, O_CLOEXEC, O_NOCTTY), refuses
// anything but a regular file, then turns blocking back on for the reads. The descriptor
// (the caller closes it), or -1 with *reason in Russian and *err: the errno of the failing
// call, or 0 when the file is not a regular one.
int OpenRegularFile(const QString& fileName, QString* reason, int* err = nullptr);

// The whole file through OpenRegularFile, at most `maxBytes` of it: a larger file is refused
// (EFBIG). False with *reason and *err as OpenRegularFile; ENOENT tells a missing file.
bool ReadRegularFile(const QString& fileName, qint64 maxBytes, QByteArray* bytes, QString* reason,
                     int* err = nullptr);

} // namespace fileio
