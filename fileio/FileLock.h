// Exclusive advisory locks (flock) between programs that share a file or a folder: the
// archive's day files, the journal's folder, the outbox. A lock lasts while its descriptor is
// open and goes with the process, so a killed program never leaves one behind.
#pragma once

#include <QString>

namespace fileio {

// Takes the exclusive lock of an open descriptor, waiting up to `waitMs` for another holder to
// let go. 0, EWOULDBLOCK when it is still held after the wait, or another errno.
int LockExclusive(int fd, int waitMs = 0);

// A lock held on a path of its own. Closing (Release or the destructor) lets it go.
class TFileLock {
public:
    TFileLock() = default;
    ~TFileLock() { Release(); }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // Opens the lock file (creating it, readable by its owner only) and takes its lock.
    // 0 or the errno (EWOULDBLOCK: another program holds it).
    int LockFile(const QString& path, int waitMs = 0);
    // Opens the folder itself and takes its lock; 0 or the errno as LockFile.
    int LockFolder(const QString& folder, int waitMs = 0);

    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int Take(int fd, int waitMs);

    int fd_ = -1;
};

} // namespace fileio
