#include "FileAppend.h"

#include "FileLock.h"
#include "SysError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileappend {

namespace {

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// The descriptor with its lock; closing releases both.
class TLockedFile {
public:
    ~TLockedFile() {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
};

} // namespace

bool Append(const QString& fileName, const QByteArray& bytes, const TAppendOptions& options,
            QString* error) {
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        SetError(error, QStringLiteral("Не удалось создать папку %1").arg(folder));
        return false;
    }
    const QByteArray path = QFile::encodeName(fileName);
    TLockedFile file;
    bool created = false;
    struct stat st {};
    // A file removed by a failed append of another program while this one waited for its lock
    // is no longer the file at the path: open it again.
    for (int attempt = 0;; ++attempt) {
        created = false;
        file.fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file.fd >= 0)
            created = true;
        else if (errno == EEXIST)
            file.fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
        if (file.fd < 0) {
            if (errno == ENOENT && attempt < 10)
                continue;
            SetError(error, QStringLiteral("Не удалось открыть файл %1: %2")
                                .arg(fileName, syserror::Describe(errno)));
            return false;
        }
        if (const int lockErr = fileio::LockExclusive(file.fd, options.LockWaitMs); lockErr != 0) {
            SetError(error, lockErr == EWOULDBLOCK
                                ? QStringLiteral("Файл %1 занят другой программой").arg(fileName)
                                : QStringLiteral("Не удалось заблокировать файл %1: %2")
                                      .arg(fileName, syserror::Describe(lockErr)));
            return false;
        }
        if (::fstat(file.fd, &st) != 0) {
            SetError(error, QStringLiteral("Ошибка чтения файла %1: %2")
                                .arg(fileName, syserror::Describe(errno)));
            return false;
        }
        struct stat atPath {};
        if ((::stat(path.constData(), &atPath) == 0 && atPath.st_dev == st.st_dev &&
             atPath.st_ino == st.st_ino) ||
            attempt >= 10)
            break;
        ::close(file.fd);
        file.fd = -1;
    }
    // Under the lock the size is the end every cooperating program appends at.
    const off_t size = st.st_size;
    QByteArray data;
    if (size == 0) {
        data = options.Header;
    } else {
        char last = 0;
        if (::pread(file.fd, &last, 1, size - 1) != 1) {
            SetError(error, QStringLiteral("Ошибка чтения файла %1: %2")
                                .arg(fileName, syserror::Describe(errno)));
            return false;
        }
        if (last != '\n')
            data = options.LineEnd;
    }
    data += bytes;

    int err = fileio::WriteAll(file.fd, data, options.Write);
    if (err == 0 && options.Sync && ::fsync(file.fd) != 0)
        err = errno;
    if (err != 0) {
        // Nothing of this append may stay: a torn last line would read as a reading later.
        QString text =
            QStringLiteral("Ошибка записи в файл %1: %2").arg(fileName, syserror::Describe(err));
        // A file this append created goes again (still under the lock; a program waiting for
        // it sees that it is gone and opens the path anew).
        const bool removed = created && size == 0 && ::unlink(path.constData()) == 0;
        if (!removed && ::ftruncate(file.fd, size) != 0)
            text += QStringLiteral("; вернуть файл к прежнему размеру (%1 байт) не удалось: %2")
                        .arg(size)
                        .arg(syserror::Describe(errno));
        SetError(error, text);
        return false;
    }
    // The new file's name in its folder survives a power cut too. The lines are in the file
    // already: a failed folder sync is not reported as a failed append, which the caller would
    // repeat and so write the lines twice.
    if (created && options.Sync)
        fileio::SyncFolder(folder);
    return true;
}

} // namespace fileappend
