/*
 * Loops over system calls that may move fewer bytes than asked, until the whole block is done or
 * an errno can be returned. Sequential writes go through a replaceable call kept in a process-wide
 * slot behind a mutex, while the transfers at an offset go straight to pwrite and pread. Folder
 * syncing opens the folder itself and calls fsync on it.
 */
#include "FileWrite.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace fileio {

namespace {

std::mutex& WriteCallMutex() {
    static std::mutex mutex;
    return mutex;
}

TWriteCall& ProcessWriteCall() {
    static TWriteCall call;
    return call;
}

// Returns a copy, so the mutex is held only for the copying and not during the writes.
TWriteCall CurrentWriteCall() {
    std::lock_guard lock(WriteCallMutex());
    return ProcessWriteCall();
}

} // namespace

void SetWriteCall(TWriteCall write) {
    std::lock_guard lock(WriteCallMutex());
    ProcessWriteCall() = std::move(write);
}

int WriteAll(int fd, const char* data, size_t size, const TWriteCall& write) {
    // Chosen once per block: a call replaced during the loop takes effect only from the next
    // block.
    const TWriteCall call = write ? write : CurrentWriteCall();
    while (size > 0) {
        const ssize_t n = call ? call(fd, data, size) : ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // Without this exit, a call that keeps taking nothing would loop forever.
        if (n == 0)
            return ENOSPC;
        // If 4 of 10 bytes were taken, the next round starts at byte 4 with 6 left.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int WriteAll(int fd, const QByteArray& bytes, const TWriteCall& write) {
    return WriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()), write);
}

namespace {

// pwrite or pread until every byte has moved; `atEnd` is the error when the call moves none
// (a full disk for a write, the end of the file for a read).
template <typename Byte, typename Call>
int TransferAllAt(Call call, int fd, Byte* data, size_t size, off_t offset, int atEnd) {
    while (size > 0) {
        const ssize_t n = call(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return atEnd;
        data += n;
        size -= static_cast<size_t>(n);
        // pwrite and pread do not move the descriptor's own position, so the offset has to advance
        // along with the data pointer.
        offset += n;
    }
    return 0;
}

} // namespace

int WriteAllAt(int fd, const char* data, size_t size, off_t offset) {
    return TransferAllAt(::pwrite, fd, data, size, offset, ENOSPC);
}

int ReadAllAt(int fd, char* data, size_t size, off_t offset) {
    return TransferAllAt(::pread, fd, data, size, offset, ENODATA);
}

int SyncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The errno is kept before close, which could replace it.
    int err = ::fsync(fd) == 0 ? 0 : errno;
    if (err == EINVAL)
        err = 0;
    ::close(fd);
    return err;
}

int SyncFolderOf(const QString& fileName) {
    // The absolute path gives a bare file name a folder too, namely the current one.
    return SyncFolder(QFileInfo(fileName).absolutePath());
}

} // namespace fileio
