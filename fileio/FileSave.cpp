#include "FileSave.h"

#include "SysError.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {

// The file a save replaces: the final target of a chain of symbolic links, so that saving
// through a link changes what it points at and keeps the link.
QString FinalTarget(const QString& fileName) {
    QString path = QFileInfo(fileName).absoluteFilePath();
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            break;
        path = info.symLinkTarget();
    }
    return path;
}

QString RandomSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(62)]);
    return suffix;
}

// A new file beside `target` that no one else has; -1 with errno when none can be made.
int CreateTemporary(const QString& target, mode_t mode, QByteArray* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = QFile::encodeName(target + QLatin1Char('.') + RandomSuffix());
        const int fd =
            ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool SaveFile(const QString& fileName, const QByteArray& bytes, QString* reason,
              const TSaveOptions& options) {
    const auto fail = [reason](int err) {
        if (reason)
            *reason = syserror::Describe(err);
        return false;
    };
    const QString target = FinalTarget(fileName);
    const QByteArray targetPath = QFile::encodeName(target);

    struct stat old {};
    const bool existed = ::stat(targetPath.constData(), &old) == 0;
    if (!existed && errno != ENOENT)
        return fail(errno);
    if (existed && S_ISDIR(old.st_mode))
        return fail(EISDIR);
    // A file made read-only stays so, as an editor would keep it.
    if (existed && ::access(targetPath.constData(), W_OK) != 0)
        return fail(errno);

    QByteArray temporary;
    const int fd = CreateTemporary(target, existed ? 0600 : options.NewFileMode, &temporary);
    if (fd < 0)
        return fail(errno);

    int err = 0;
    // The old permissions, exactly (the umask applied to the 0600 of creation only).
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        err = errno;
    if (err == 0)
        err = WriteAll(fd, bytes, options.Write);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temporary.constData(), targetPath.constData()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temporary.constData());
        return fail(err);
    }
    if (const int syncErr = SyncFolderOf(target); syncErr != 0) {
        if (reason)
            *reason = QStringLiteral("новое содержимое на месте, но запись папки на диск не "
                                     "подтверждена: %1")
                          .arg(syserror::Describe(syncErr));
        return false;
    }
    return true;
}

} // namespace fileio
