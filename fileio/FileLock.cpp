/*
 * Gets an flock by repeating a non-blocking attempt until it succeeds, fails for another reason or
 * runs out of time. The lock object stores a descriptor only once it is locked, so a stored
 * descriptor means a held lock. Closing that descriptor is the whole release.
 */
#include "FileLock.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fileio {

int LockExclusive(int fd, int waitMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        const int err = errno;
        if (err == EINTR)
            continue;
        // The deadline is tested only after a refused attempt, so a wait of 0 still makes one try.
        if (err != EWOULDBLOCK || Clock::now() >= deadline)
            return err;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int TFileLock::Take(int fd, int waitMs) {
    if (fd < 0)
        return errno;
    if (const int err = LockExclusive(fd, waitMs); err != 0) {
        ::close(fd);
        return err;
    }
    fd_ = fd;
    return 0;
}

int TFileLock::LockFile(const QString& path, int waitMs) {
    // Without letting go first, a second call on the same object would compete with its own
    // earlier descriptor.
    Release();
    return Take(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600),
                waitMs);
}

int TFileLock::LockFolder(const QString& folder, int waitMs) {
    Release();
    return Take(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                waitMs);
}

void TFileLock::Release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace fileio
