// The whole-file save: the new bytes read back, permissions and links are kept, and whatever
// fails (a writer that stops part-way, a disk that is really full, a missing folder) leaves the
// old file byte for byte, the reason in Russian, and no temporary beside it.
#include "FileSave.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <sys/stat.h>

using filetest::Entries;
using filetest::FailingAfter;
using filetest::ReadAll;
using filetest::WriteFile;

namespace {

// Runs whole-file saves against real temporary folders and judges each by what is on disk
// afterwards: the content, the permission bits and the folder's listing. Failures come from three
// sources: a writer passed in the options, a writer set for the whole process, and a small tmpfs
// that is really filled. The failure tests record the old state first, so that a failed save can
// be compared with it. The last test goes below the save and drives the descriptor-level read,
// write and folder-sync calls directly, which report 0 or an errno value.
mode_t ModeOf(const QString& fileName) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(fileName).constData(), &st), 0);
    // st_mode also carries the file type; the mask leaves the permission, set-id and sticky bits,
    // so the result compares directly with values such as 0640.
    return st.st_mode & 07777;
}

TEST(FileSave, NewAndReplacedFilesReadBack) {
    QTemporaryDir dir;
    const QString file = dir.filePath("book.dat");
    QString reason;
    ASSERT_TRUE(fileio::SaveFile(file, "first", &reason)) << reason.toStdString();
    EXPECT_EQ(ReadAll(file), "first");
    // The umask can be read only by setting it, so it is put back at once. With a umask of 022 the
    // new file must come out as 0666 & ~022 = 0644.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    EXPECT_EQ(ModeOf(file), 0666 & ~umask);

    // The old file's permissions stay, and an empty content is a content like any other.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    ASSERT_TRUE(fileio::SaveFile(file, QByteArray(100000, 'x'), &reason));
    EXPECT_EQ(ReadAll(file), QByteArray(100000, 'x'));
    EXPECT_EQ(ModeOf(file), 0640u);
    ASSERT_TRUE(fileio::SaveFile(file, "", &reason));
    EXPECT_EQ(ReadAll(file), "");
    EXPECT_EQ(Entries(dir.path()), QStringList{"book.dat"});

    fileio::TSaveOptions secret;
    // Applies here because "state" does not exist yet. 0600 grants nothing to group or others, so
    // a usual umask such as 022 takes nothing from it.
    secret.NewFileMode = 0600;
    ASSERT_TRUE(fileio::SaveFile(dir.filePath("state"), "removed=1\n", &reason, secret));
    EXPECT_EQ(ModeOf(dir.filePath("state")), 0600u);
}

TEST(FileSave, ALinkKeepsPointingAtTheSavedFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    const QString target = dir.filePath("real/Options.ini");
    ASSERT_TRUE(WriteFile(target, "old"));
    const QString link = dir.filePath("Options.ini");
    ASSERT_TRUE(QFile::link(target, link));
    QString reason;
    ASSERT_TRUE(fileio::SaveFile(link, "new", &reason)) << reason.toStdString();
    // A save that renamed its new file over the link itself would fail here, and the target would
    // still hold "old".
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(Entries(dir.filePath("real")), QStringList{"Options.ini"});
}

struct FailCase {
    const char* Name;
    const char* Before; // nullptr: no file before the save
    // Has to stay below the 5000 bytes the test saves, or the writer never fails and the save
    // succeeds.
    size_t Limit;       // bytes the writer takes before it fails
    size_t Piece;       // bytes it takes at most per call
};

class FailingSave : public testing::TestWithParam<FailCase> {};

TEST_P(FailingSave, LeavesTheOldFileAndNoTemporary) {
    const FailCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("hartpanel-session.ini");
    if (c.Before) {
        ASSERT_TRUE(WriteFile(file, c.Before));
    }
    const QStringList before = Entries(dir.path());
    fileio::TSaveOptions options;
    // The writer counts the bytes taken in state shared by its copies, so each case builds a fresh
    // one.
    options.Write = FailingAfter(c.Limit, c.Piece);
    QString reason;
    EXPECT_FALSE(fileio::SaveFile(file, QByteArray(5000, 'n'), &reason, options));
    EXPECT_EQ(reason, QStringLiteral("нет места на диске (ENOSPC)"));
    EXPECT_EQ(Entries(dir.path()), before);
    if (c.Before) {
        // An empty old file is still told apart from a lost one, because ReadAll gives "<missing>"
        // for a file it cannot open.
        EXPECT_EQ(ReadAll(file), c.Before);
    }
}

// The limits stop the 5000 bytes at different depths. With 3000 and 7 the writer can take 428
// pieces of 7 bytes, then 4, and then fails; with 4999 and 4096 it needs at least two calls before
// only the last byte is refused.
INSTANTIATE_TEST_SUITE_P(
    AtEveryPoint, FailingSave,
    testing::Values(FailCase{"NothingTaken", "[window]\ndevice=3\n", 0, 4096},
                    FailCase{"OneByte", "[window]\ndevice=3\n", 1, 4096},
                    FailCase{"InShortPieces", "[window]\ndevice=3\n", 3000, 7},
                    FailCase{"AllButTheLastByte", "[window]\ndevice=3\n", 4999, 4096},
                    FailCase{"EmptyOldFile", "", 100, 4096},
                    FailCase{"NoOldFile", nullptr, 2500, 4096}),
    [](const testing::TestParamInfo<FailCase>& info) { return info.param.Name; });

TEST(FileSave, ProcessWideWriterReachesEverySave) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Ports.ini");
    ASSERT_TRUE(WriteFile(file, "old"));
    fileio::SetWriteCall(FailingAfter(2));
    QString reason;
    const bool saved = fileio::SaveFile(file, "new content", &reason);
    // Reset before any check, since a failed ASSERT would return early and leave the failing
    // writer to later tests in this process.
    fileio::SetWriteCall({});
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(file), "old");
    ASSERT_TRUE(fileio::SaveFile(file, "new content", &reason));
    EXPECT_EQ(ReadAll(file), "new content");
}

TEST(FileSave, PlacesThatCannotTakeTheFileSayWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        const char* Name;
        QString File;
        const char* Reason;
    } cases[] = {
        {"missing folder", dir.filePath("missing/file.csv"), "нет такого файла или устройства"},
        {"a folder in its place", dir.filePath("folder"), "это папка"},
        {"a file in the folder's place", dir.filePath("plain/x.csv"),
         "часть пути не является папкой"},
    };
    // Must be a plain file before the loop starts: the third case needs a path component that
    // exists but is no folder.
    ASSERT_TRUE(WriteFile(dir.filePath("plain"), "p"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList before = Entries(dir.path());
        QString reason;
        EXPECT_FALSE(fileio::SaveFile(c.File, "bytes", &reason));
        EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.Reason))) << reason.toStdString();
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(Entries(dir.path()), before);
        EXPECT_TRUE(Entries(dir.filePath("folder")).isEmpty());
    }
}

TEST(FileSave, ReallyFullDiskKeepsTheOldFile) {
    filetest::TSmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Problem() << "; the failing writer covers the full disk";
    const QString file = disk.FilePath("addr.dat");
    const QByteArray old(3000, 'o');
    QString reason;
    ASSERT_TRUE(fileio::SaveFile(file, old, &reason)) << reason.toStdString();
    // Room for a page: the first part of the new bytes is taken, the rest is not.
    const QString filler = disk.Fill(4096);
    // 100000 bytes exceed the whole 64k disk, while 5000 need two 4096-byte pages when one is
    // free.
    for (const int size : {100000, 5000}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(fileio::SaveFile(file, QByteArray(size, 'n'), &reason));
        EXPECT_TRUE(reason.contains("ENOSPC")) << reason.toStdString();
        EXPECT_EQ(ReadAll(file), old);
        EXPECT_EQ(Entries(disk.Path()), (QStringList{"addr.dat", "filler"}));
    }
    // Room again: the same save goes through.
    ASSERT_TRUE(QFile::remove(filler));
    ASSERT_TRUE(fileio::SaveFile(file, QByteArray(5000, 'n'), &reason)) << reason.toStdString();
    EXPECT_EQ(ReadAll(file), QByteArray(5000, 'n'));
}

TEST(FileWrite, LoopsOverShortWritesAndStopsAtAWriteThatTakesNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath("out");
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Taken as 3, 3, 3 and 1 bytes; the limit of 100 is never reached.
    EXPECT_EQ(fileio::WriteAll(fd, QByteArray("0123456789"), FailingAfter(100, 3)), 0);
    int calls = 0;
    const fileio::TWriteCall interrupted = [&](int, const void*, size_t) -> ssize_t {
        errno = EINTR;
        // Two interrupted calls, then one that takes 0 bytes. errno is still EINTR at that point,
        // so ENOSPC has to come from the zero result itself.
        return ++calls < 3 ? -1 : 0;
    };
    EXPECT_EQ(fileio::WriteAll(fd, QByteArray("x"), interrupted), ENOSPC);
    EXPECT_EQ(calls, 3);
    // Overwrites offsets 4 and 5 only; the failed write of "x" above added nothing, so the file is
    // still ten bytes long.
    EXPECT_EQ(fileio::WriteAllAt(fd, "AB", 2, 4), 0);
    char back[10] = {};
    EXPECT_EQ(fileio::ReadAllAt(fd, back, 10, 0), 0);
    EXPECT_EQ(QByteArray(back, 10), "0123AB6789");
    // Offset 9 holds the last byte, so a read of two meets the end of the file, which counts as an
    // error and not as a short success.
    EXPECT_EQ(fileio::ReadAllAt(fd, back, 2, 9), ENODATA);
    ::close(fd);
    EXPECT_EQ(fileio::SyncFolder(dir.path()), 0);
    EXPECT_EQ(fileio::SyncFolderOf(file), 0);
    EXPECT_EQ(fileio::SyncFolder(dir.filePath("missing")), ENOENT);
}

} // namespace
