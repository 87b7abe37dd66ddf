// Advisory locks: a second holder is refused while the first holds the lock, waits for it when
// asked to, and gets it once the first lets go.
#include "FileLock.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(FileLock, OneHolderAtATimeForFilesAndFolders) {
    QTemporaryDir dir;
    const QString lockFile = dir.filePath("mqtt-outbox.lock");
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "lock file");
        const auto take = [&](fileio::TFileLock& lock, int waitMs) {
            return folder ? lock.LockFolder(dir.path(), waitMs) : lock.LockFile(lockFile, waitMs);
        };
        fileio::TFileLock first, second;
        ASSERT_EQ(take(first, 0), 0);
        EXPECT_TRUE(first.Held());
        EXPECT_EQ(take(second, 0), EWOULDBLOCK);
        EXPECT_FALSE(second.Held());
        // Let go while the second waits: it gets the lock within its wait.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            first.Release();
        });
        EXPECT_EQ(take(second, 30000), 0);
        release.join();
        EXPECT_TRUE(second.Held());
    }
    fileio::TFileLock missing;
    EXPECT_EQ(missing.LockFolder(dir.filePath("missing")), ENOENT);
}

TEST(FileLock, LockExclusiveOnAnOpenDescriptor) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("day.csv"));
    const int a = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const int b = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(fileio::LockExclusive(a), 0);
    EXPECT_EQ(fileio::LockExclusive(b, 20), EWOULDBLOCK);
    ::close(a);
    EXPECT_EQ(fileio::LockExclusive(b), 0);
    ::close(b);
}

} // namespace
