/*
 * Opens a file without waiting on it, checks the kind of the opened descriptor and reads it in
 * chunks up to a bound. The check uses fstat on the descriptor, not the path, so what was checked
 * is what gets read. Failures go through one helper that fills the optional outputs, and the
 * caller's buffer receives data only after a complete read.
 */
#include "FileRead.h"

#include "SysError.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {

bool Fail(int code, const QString& text, QString* reason, int* err) {
    if (reason)
        *reason = text;
    if (err)
        *err = code;
    return false;
}

QString KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("это папка");
    if (S_ISFIFO(mode))
        return QStringLiteral("это не обычный файл, а канал (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("это не обычный файл, а сокет");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("это не обычный файл, а устройство");
    return QStringLiteral("это не обычный файл");
}

} // namespace

int OpenRegularFile(const QString& fileName, QString* reason, int* err) {
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved at once, because later calls may overwrite errno.
        const int code = errno;
        Fail(code, syserror::Describe(code), reason, err);
        return -1;
    }
    struct stat st {};
    int code = 0;
    QString text;
    if (::fstat(fd, &st) != 0) {
        code = errno;
        text = syserror::Describe(code);
    } else if (!S_ISREG(st.st_mode)) {
        text = KindOf(st.st_mode);
    } else {
        // The current flags are fetched first so that only O_NONBLOCK is cleared and the others
        // stay as they were.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            code = errno;
            text = syserror::Describe(code);
        } else {
            return fd;
        }
    }
    ::close(fd);
    Fail(code, text, reason, err);
    return -1;
}

bool ReadRegularFile(const QString& fileName, qint64 maxBytes, QByteArray* bytes, QString* reason,
                     int* err) {
    // Cleared before anything can fail, so a refused file leaves an empty result and not the
    // caller's earlier bytes.
    bytes->clear();
    const int fd = OpenRegularFile(fileName, reason, err);
    if (fd < 0)
        return false;
    // One byte more than the bound tells a file that is too large, whatever fstat said.
    QByteArray data;
    int code = 0;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = errno;
            break;
        }
        if (n == 0)
            break;
        data.append(buffer, n);
        // The bound itself is allowed: with 70000 bytes and a bound of 69999, four full chunks
        // give 65536, the fifth brings 70000 and the read stops with EFBIG.
        if (data.size() > maxBytes) {
            code = EFBIG;
            break;
        }
    }
    ::close(fd);
    if (code != 0)
        return Fail(code, syserror::Describe(code), reason, err);
    *bytes = std::move(data);
    if (err)
        *err = 0;
    return true;
}

} // namespace fileio
