// The bounded read of a settings or secret file: a regular file reads whole; a FIFO, a folder,
// a device or a file beyond the bound is refused at once with the reason, and never blocks.
#include "FileRead.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using filetest::WriteFile;

namespace {

// Everything one read reports, gathered in a single value so that it can be returned from the
// guarded call.
struct TRead {
    bool Ok = false;
    QByteArray Bytes;
    QString Reason;
    // Starts at a value no case expects, so an expected 0 proves that the read really set it.
    int Err = -1;
};

TRead ReadBounded(const QString& fileName, qint64 maxBytes) {
    // The name and bound are captured by value and the result is local to the lambda, so the read
    // touches no variables of this function.
    return filetest::WithoutBlocking(fileName, [=] {
        TRead r;
        r.Ok = fileio::ReadRegularFile(fileName, maxBytes, &r.Bytes, &r.Reason, &r.Err);
        return r;
    });
}

// Runs a table of paths through one bound equal to the large file's size, then reads that file
// again with a bound one byte lower.
TEST(FileRead, OnlyRegularFilesWithinTheBoundAreRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.filePath("mqtt.ini"), "[broker]\nhost = localhost\n"));
    // Larger than the reader's 16384-byte buffer, so its content has to be joined from several
    // chunks.
    ASSERT_TRUE(WriteFile(dir.filePath("large"), QByteArray(70000, 'l')));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // Opening follows the link, so the kind reported must be that of the FIFO behind it.
    ASSERT_TRUE(QFile::link(dir.filePath("fifo"), dir.filePath("link-to-fifo")));
    // An Err of 0 together with a refusal means that no system call failed and the kind of file
    // alone was the reason. The missing file is the one case here with a real errno.
    const struct {
        const char* Name;
        QString File;
        bool Ok;
        int Err;
        const char* Reason;
    } cases[] = {
        {"regular file", dir.filePath("mqtt.ini"), true, 0, ""},
        {"exactly the bound", dir.filePath("large"), true, 0, ""},
        {"FIFO without a writer", dir.filePath("fifo"), false, 0,
         "это не обычный файл, а канал (FIFO)"},
        {"link to a FIFO", dir.filePath("link-to-fifo"), false, 0,
         "это не обычный файл, а канал (FIFO)"},
        {"folder", dir.filePath("folder"), false, 0, "это папка"},
        {"character device", QStringLiteral("/dev/zero"), false, 0,
         "это не обычный файл, а устройство"},
        {"missing", dir.filePath("missing"), false, ENOENT,
         "нет такого файла или устройства (ENOENT)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRead r = ReadBounded(c.File, 70000);
        EXPECT_EQ(r.Ok, c.Ok) << r.Reason.toStdString();
        EXPECT_EQ(r.Err, c.Err);
        EXPECT_EQ(r.Reason, QString::fromUtf8(c.Reason));
        // A refusal must also leave no partial content behind.
        if (c.Ok)
            EXPECT_EQ(r.Bytes, filetest::ReadAll(c.File));
        else
            EXPECT_TRUE(r.Bytes.isEmpty());
    }
    // One byte under the size is the smallest excess, so together with the exact-bound case it
    // pins the limit from both sides.
    const TRead large = ReadBounded(dir.filePath("large"), 69999);
    EXPECT_FALSE(large.Ok);
    EXPECT_EQ(large.Err, EFBIG);
    EXPECT_EQ(large.Reason, QStringLiteral("файл слишком велик (EFBIG)"));
}

TEST(FileRead, TheOpenedFileReadsBlocking) {
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.filePath("ca.pem"), "certificate"));
    QString reason;
    const int fd = fileio::OpenRegularFile(dir.filePath("ca.pem"), &reason);
    ASSERT_GE(fd, 0) << reason.toStdString();
    // O_NONBLOCK is a file status flag read with F_GETFL, while close-on-exec belongs to the
    // descriptor and needs F_GETFD.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
}

} // namespace
