// Saving a file whole, so that a full disk, a kill or a power cut leaves either the old file or
// the new one, never an empty or half-written one:
//   1. a temporary file "<name>.XXXXXX" is made in the same folder (it takes the old file's
//      permissions; a new file gets `NewFileMode` less the umask);
//   2. every byte is written and checked, then fsync'ed and closed, each step checked;
//   3. the temporary is renamed over the file (a symbolic link is followed: its target is
//      replaced, the link stays);
//   4. the folder is fsync'ed, so the rename itself survives a power cut.
// Any failure before the rename removes the temporary and leaves the old file byte for byte as
// it was. (QSaveFile is not used: the Qt of Debian 12 reports success from commit() on a full
// disk and puts an empty file in place of the old one.)
//
// Typical use, in the caller's own sentence:
//     QString reason;
//     if (!fileio::SaveFile(path, bytes, &reason))
//         *error = QStringLiteral("Не удалось записать файл сеанса %1: %2").arg(path, reason);
#pragma once

#include "FileWrite.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace fileio {

struct TSaveOptions {
    // Permissions of a file that did not exist before, less the umask.
    mode_t NewFileMode = 0666;
    // How the bytes reach the temporary file (tests: a writer that fails part-way); empty:
    // the process's write call (FileWrite.h).
    TWriteCall Write;
};

// Replaces `fileName` with `bytes` as above. False with *reason set: why, in Russian
// ("нет места на диске (ENOSPC)"), for the caller to put after its own words. When only the
// final folder sync fails the new bytes are already in place, and the reason says so.
bool SaveFile(const QString& fileName, const QByteArray& bytes, QString* reason,
              const TSaveOptions& options = {});

} // namespace fileio
