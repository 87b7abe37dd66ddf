// Appending whole lines: a writer that fails part-way, a disk that fills up, a file locked by
// another program, two programs appending to one file at once.
#include "FileAppend.h"
#include "DailyArchive.h"
#include "FileTestSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using filetest::FailingAfter;

struct FailCase {
    const char* Name;
    const char* Before; // the file's bytes before the append; nullptr: no file
    size_t Limit;       // bytes the writer takes before it fails
    size_t Piece;
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.Name;
}

class FailingAppend : public testing::TestWithParam<FailCase> {};

// Whatever the point of failure, the file is left byte for byte as it was, and the same append
// later adds exactly its lines.
TEST_P(FailingAppend, LeavesTheFileAsItWas) {
    const FailCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("folder/day.csv");
    if (c.Before) {
        QDir(dir.path()).mkpath("folder");
        ASSERT_TRUE(WriteFile(file, c.Before));
    }
    fileappend::TAppendOptions options;
    options.Header = "H1;H2\r\n";
    options.Write = FailingAfter(c.Limit, c.Piece);
    const QByteArray lines = "1;first line\r\n2;second line\r\n";
    QString error;
    EXPECT_FALSE(fileappend::Append(file, lines, options, &error));
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
    if (c.Before)
        EXPECT_EQ(ReadAll(file), QByteArray(c.Before));
    else
        EXPECT_FALSE(QFile::exists(file)) << "a file the failed append created stays behind";

    options.Write = nullptr;
    ASSERT_TRUE(fileappend::Append(file, lines, options, &error)) << error.toStdString();
    const QByteArray before = c.Before ? QByteArray(c.Before) : QByteArray();
    const QByteArray start = before.isEmpty()        ? QByteArray("H1;H2\r\n")
                             : before.endsWith('\n') ? before
                                                     : before + "\r\n";
    EXPECT_EQ(ReadAll(file), start + lines);
}

INSTANTIATE_TEST_SUITE_P(
    Append, FailingAppend,
    testing::Values(FailCase{"NewFileNothingWritten", nullptr, 0, 100},
                    FailCase{"NewFileInsideTheHeader", nullptr, 3, 2},
                    FailCase{"NewFileInsideALine", nullptr, 12, 5},
                    FailCase{"ExistingFileNothingWritten", "H1;H2\r\n0;old\r\n", 0, 100},
                    FailCase{"ExistingFileOneByte", "H1;H2\r\n0;old\r\n", 1, 100},
                    FailCase{"ExistingFileAfterTheFirstLine", "H1;H2\r\n0;old\r\n", 14, 14},
                    FailCase{"ExistingFileAllButTheLastByte", "H1;H2\r\n0;old\r\n", 28, 7},
                    FailCase{"LastLineWithoutItsEnd", "H1;H2\r\n0;old", 2, 1},
                    FailCase{"EmptyFile", "", 5, 100}),
    [](const testing::TestParamInfo<FailCase>& info) { return info.param.Name; });

// The archive's records stay pending after a failed append and reach the file once later.
TEST(Append, FailedDayRunKeepsTheReadingsPending) {
    QTemporaryDir dir;
    const QDate day(2026, 2, 3);
    int r1 = 0, r2 = 0, r3 = 0;
    std::vector<archive::TDeviceLines> devices = {{5, {{&r1, "one"}, {&r2, "two"}}}};
    archive::TWrittenRecords written;
    QString error;
    ASSERT_TRUE(archive::WriteDay(dir.path(), day, "head", devices, written, &error));
    const QString file = archive::DayFileName(dir.path(), 5, day);
    const QByteArray before = ReadAll(file);
    ASSERT_EQ(before, QByteArray("head\r\none\r\ntwo\r\n"));

    // Two new readings; the disk takes a few bytes of them, then is full.
    devices[0].Lines.push_back({&r3, "three;with;more;fields"});
    int r4 = 0;
    devices[0].Lines.push_back({&r4, "four"});
    EXPECT_FALSE(
        archive::WriteDay(dir.path(), day, "head", devices, written, &error, FailingAfter(9, 4)));
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_FALSE(written.Contains(&r3));
    EXPECT_FALSE(written.Contains(&r4));

    ASSERT_TRUE(archive::WriteDay(dir.path(), day, "head", devices, written, &error));
    ASSERT_TRUE(archive::WriteDay(dir.path(), day, "head", devices, written, &error));
    EXPECT_EQ(ReadAll(file), before + "three;with;more;fields\r\nfour\r\n");
}

// A small file system of its own that the test fills up (root may mount a tmpfs).
class FullDisk : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0,
                    "size=64k,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << strerror(errno)
                         << "); the injected writer cases cover the failing append";
        mounted = true;
    }
    void TearDown() override {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    // Fills the file system with a file of its own; returns its name.
    QString Fill() {
        const QString filler = dir.filePath("filler");
        const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT, 0644);
        EXPECT_GE(fd, 0);
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), block.size()) > 0) {
        }
        ::close(fd);
        return filler;
    }

    QTemporaryDir dir;
    bool mounted = false;
};

TEST_F(FullDisk, AppendThatRunsOutOfSpaceLeavesNoTornLine) {
    const QDate day(2026, 4, 1);
    std::vector<int> ids(200);
    std::vector<archive::TDeviceLines> devices = {{2, {}}};
    const auto addReading = [&](int i) {
        devices[0].Lines.push_back(
            {&ids[static_cast<size_t>(i)],
             QStringLiteral("01.04.2026;10:%1:00;7,25;;25,0;12,03;Нет ошибок;")
                 .arg(i, 2, 10, QChar('0'))});
    };
    addReading(0);
    archive::TWrittenRecords written;
    QString error;
    ASSERT_TRUE(archive::WriteDay(dir.path(), day, "head", devices, written, &error))
        << error.toStdString();
    const QString file = archive::DayFileName(dir.path(), 2, day);
    const QByteArray before = ReadAll(file);

    const QString filler = Fill();
    // Free a little room: a part of the new lines fits, the rest does not.
    ASSERT_EQ(::truncate(QFile::encodeName(filler).constData(),
                         static_cast<off_t>(QFileInfo(filler).size() - 4096)),
              0);
    for (int i = 1; i < 200; ++i)
        addReading(i);
    // Count what the file system really takes: the failure must come after a partial write.
    auto writtenBytes = std::make_shared<size_t>(0);
    auto failures = std::make_shared<int>(0);
    const fileappend::TWriteCall counting = [=](int fd, const void* data, size_t size) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0)
            *writtenBytes += static_cast<size_t>(n);
        else
            ++*failures;
        return n;
    };
    EXPECT_FALSE(archive::WriteDay(dir.path(), day, "head", devices, written, &error, counting));
    EXPECT_GT(*writtenBytes, 0u) << "the disk took no byte: no partial write was tried";
    EXPECT_EQ(*failures, 1);
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(written.Count(), 1);

    // Room again: the pending readings are written, each once.
    ASSERT_TRUE(QFile::remove(filler));
    ASSERT_TRUE(archive::WriteDay(dir.path(), day, "head", devices, written, &error))
        << error.toStdString();
    const QByteArray after = ReadAll(file);
    EXPECT_TRUE(after.startsWith(before));
    EXPECT_EQ(after.count("\r\n"), 1 + 200);
    EXPECT_EQ(after.count(";10:57:00;"), 1);
}

// The append waits for a lock another program holds, and gives up with a report when it is
// held too long, leaving the file as it was.
TEST(Append, WaitsForTheLockOfAnotherProgram) {
    QTemporaryDir dir;
    const QString file = dir.filePath("day.csv");
    ASSERT_TRUE(WriteFile(file, "head\r\n"));
    const int other = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    fileappend::TAppendOptions options;
    options.LockWaitMs = 200;
    QString error;
    EXPECT_FALSE(fileappend::Append(file, "x\r\n", options, &error));
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
    EXPECT_EQ(ReadAll(file), QByteArray("head\r\n"));

    // Released while the append waits: it goes on.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::flock(other, LOCK_UN);
    });
    options.LockWaitMs = 60000;
    EXPECT_TRUE(fileappend::Append(file, "y\r\n", options, &error)) << error.toStdString();
    release.join();
    ::close(other);
    EXPECT_EQ(ReadAll(file), QByteArray("head\r\ny\r\n"));
}

// Two programs append to one day file at the same time: the header once, every line once and
// whole, each program's lines in its own order.
TEST(Append, TwoProcessesKeepEveryLine) {
    QTemporaryDir dir;
    const QString file = dir.filePath("day.csv");
    constexpr int kRounds = 150;
    constexpr int kLines = 20;
    QProcess a, b;
    for (auto [process, tag] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(HART_APPENDER,
                       {file, tag, QString::number(kRounds), QString::number(kLines)});
        ASSERT_TRUE(process->waitForStarted(10000));
    }
    ASSERT_TRUE(WriteFile(file + ".go", ""));
    for (QProcess* process : {&a, &b}) {
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitCode(), 0);
    }

    QList<QByteArray> lines = ReadAll(file).split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), QByteArray("header\r"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeLast(), QByteArray()); // the file ends with a line end
    ASSERT_EQ(lines.size(), 2 * kRounds * kLines);
    // Each append is a block of kLines lines of one program, never mixed with the other's;
    // each program's rounds come in order.
    int nextRound[2] = {0, 0};
    for (qsizetype block = 0; block < lines.size(); block += kLines) {
        const QByteArray tag = lines[block].left(1);
        ASSERT_TRUE(tag == "A" || tag == "B") << lines[block].left(60).data();
        const int who = tag == "A" ? 0 : 1;
        const int round = nextRound[who]++;
        for (int k = 0; k < kLines; ++k) {
            const QByteArray expected = tag + ';' + QByteArray::number(round) + ';' +
                                        QByteArray::number(k) + ';' + QByteArray(300, tag[0]) +
                                        '\r';
            ASSERT_EQ(lines[block + k], expected) << "line " << block + k + 1;
        }
    }
    EXPECT_EQ(nextRound[0], kRounds);
    EXPECT_EQ(nextRound[1], kRounds);
}

} // namespace
