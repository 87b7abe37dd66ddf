// Moving bytes between memory and a descriptor completely, and making a folder's entries
// durable. Every function returns 0 or the errno of the call that failed, so that the caller
// words the error (syserror::Describe) in its own sentence.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <sys/types.h>

namespace fileio {

// How bytes reach a descriptor: write(2) unless a test puts one here that fails part-way.
using TWriteCall = std::function<ssize_t(int fd, const void* data, size_t size)>;

// Writes every byte at the descriptor's position, across short writes and signals. A write
// that takes no byte counts as a full disk (ENOSPC). `write` empty: the process's write call
// (SetWriteCall), by default write(2).
int WriteAll(int fd, const char* data, size_t size, const TWriteCall& write = {});
int WriteAll(int fd, const QByteArray& bytes, const TWriteCall& write = {});

// All `size` bytes at `offset` with pwrite / pread, across short transfers and signals. A read
// that meets the end of the file first fails with ENODATA.
int WriteAllAt(int fd, const char* data, size_t size, off_t offset);
int ReadAllAt(int fd, char* data, size_t size, off_t offset);

// fsync of the folder itself, so that a file created, renamed or removed in it is still so
// after a power cut. A file system that cannot sync folders (EINVAL) counts as done.
int SyncFolder(const QString& folder);
// The same for the folder that holds `fileName`.
int SyncFolderOf(const QString& fileName);

// For tests that make every whole-file save and append of the process fail: the write call
// WriteAll uses when it is given none (empty: write(2) again). Set it while no other thread
// writes; the seam is the same in the program, where nothing sets it.
void SetWriteCall(TWriteCall write);

} // namespace fileio
