// Support of the file tests: a writer that fails after N bytes as a full disk does, a small
// file system of its own that fills up (root may mount a tmpfs), and reading a folder back.
#pragma once

#include "FileWrite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace filetest {

// write(2) that takes at most `piece` bytes per call and `limit` bytes in all, then fails with
// ENOSPC.
inline fileio::TWriteCall FailingAfter(size_t limit, size_t piece = 1 << 20) {
    auto taken = std::make_shared<size_t>(0);
    return [=](int fd, const void* data, size_t size) -> ssize_t {
        const size_t room = limit - *taken;
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t n = ::write(fd, data, std::min({size, room, piece}));
        if (n > 0)
            *taken += static_cast<size_t>(n);
        return n;
    };
}

// Runs `read` (which opens `fifo` somewhere) on a thread of its own, so that a read that blocks
// fails the test instead of hanging it: after 20 s the FIFO is opened for writing, which lets a
// blocked open go on, and the test fails.
template <typename Read> auto WithoutBlocking(const QString& fifo, Read read) -> decltype(read()) {
    auto running = std::async(std::launch::async, read);
    if (running.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on " << fifo.toStdString();
        const int unblock =
            ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0)
            ::close(unblock);
    }
    return running.get();
}

inline QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Every entry of the folder, hidden ones too: a temporary left behind shows here.
inline QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A tmpfs of `size` mounted over a temporary folder for the life of the object.
class TSmallDisk {
public:
    explicit TSmallDisk(const char* size = "64k") {
        if (!dir_.isValid()) {
            problem_ = "no temporary folder";
            return;
        }
        const QByteArray options = QByteArray("size=") + size + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            problem_ =
                std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
            return;
        }
        mounted_ = true;
    }
    ~TSmallDisk() {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Problem() const { return problem_; }
    QString Path() const { return dir_.path(); }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

    // Fills the disk with a file of its own, leaving `room` bytes (rounded down to pages)
    // free; returns the filler's name.
    QString Fill(off_t room = 0) {
        const QString filler = dir_.filePath(QStringLiteral("filler"));
        const int fd = ::open(QFile::encodeName(filler).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        const QByteArray block(4096, 'f');
        off_t size = 0;
        for (ssize_t n; (n = ::write(fd, block.constData(), block.size())) > 0;)
            size += n;
        if (room > 0) {
            EXPECT_EQ(::ftruncate(fd, std::max<off_t>(0, size - room)), 0);
        }
        ::close(fd);
        return filler;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    std::string problem_;
};

} // namespace filetest
