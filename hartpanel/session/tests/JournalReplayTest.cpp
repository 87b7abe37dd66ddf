// The journal's records brought into a day file exactly once, whatever a killed run left there:
// the lines the file already ends with are recognised and only the rest are appended.
#include "JournalReplay.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray kHeader = "Дата;Время;pH\r\n";

QByteArray LineOf(size_t index) {
    return "05.01.2026;10:" + QByteArray::number(static_cast<qulonglong>(index / 60)) + ":" +
           QByteArray::number(static_cast<qulonglong>(index % 60)) + ";7,25\r\n";
}

QByteArray Lines(size_t from, size_t to) {
    QByteArray bytes;
    for (size_t i = from; i < to; ++i)
        bytes += LineOf(i);
    return bytes;
}

QByteArray ReadAll(const QString& fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct TCase {
    const char* Name;
    bool Exists;
    QByteArray Before; // the day file as a killed run left it
    size_t There;      // of the 5 lines, how many it already ends with
    QByteArray After;  // the day file after the replay
};

TEST(JournalReplay, EachLineOnceWhateverTheFileHolds) {
    const QByteArray earlier = "05.01.2026;09:00:00;7,00\r\n";
    const TCase cases[] = {
        {"no file (killed before the append)", false, {}, 0, kHeader + Lines(0, 5)},
        {"empty file", true, {}, 0, kHeader + Lines(0, 5)},
        {"header only", true, kHeader, 0, kHeader + Lines(0, 5)},
        {"earlier lines only", true, kHeader + earlier, 0, kHeader + earlier + Lines(0, 5)},
        {"the first two (killed between batches)", true, kHeader + earlier + Lines(0, 2), 2,
         kHeader + earlier + Lines(0, 5)},
        {"all of them (killed before the journal let go)", true, kHeader + Lines(0, 5), 5,
         kHeader + Lines(0, 5)},
        {"all after earlier ones", true, kHeader + earlier + Lines(0, 5), 5,
         kHeader + earlier + Lines(0, 5)},
        // Lines 1..2 at the end are no run from the first line: the replay appends all five.
        {"a later run at the end", true, kHeader + Lines(1, 3), 0,
         kHeader + Lines(1, 3) + Lines(0, 5)},
        {"the first line inside, then another", true, kHeader + LineOf(0) + earlier, 0,
         kHeader + LineOf(0) + earlier + Lines(0, 5)},
        // A last line cut off mid-write gets its end, and the lines follow on lines of their own.
        {"torn last line", true, kHeader + "05.01.2026;10:0", 0,
         kHeader + "05.01.2026;10:0\r\n" + Lines(0, 5)},
    };
    for (const TCase& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath("5_1_2026.csv");
        if (c.Exists) {
            ASSERT_TRUE(WriteFile(file, c.Before));
        }
        EXPECT_EQ(journalreplay::LinesAlreadyThere(file, 5, LineOf), c.There) << c.Name;
        QString error;
        size_t skipped = 99;
        ASSERT_TRUE(journalreplay::AppendOnce(file, kHeader, 5, LineOf, &error, &skipped))
            << c.Name << error.toStdString();
        EXPECT_EQ(skipped, c.There) << c.Name;
        EXPECT_EQ(ReadAll(file), c.After) << c.Name;
        // A second replay (the journal could not let go) adds nothing.
        ASSERT_TRUE(journalreplay::AppendOnce(file, kHeader, 5, LineOf, &error, &skipped));
        EXPECT_EQ(skipped, 5u) << c.Name;
        EXPECT_EQ(ReadAll(file), c.After) << c.Name;
    }
}

TEST(JournalReplay, EqualLinesInTheRecordsAreKeptEach) {
    // Two failed polls in one second make equal lines: both belong in the file.
    const auto lineOf = [](size_t index) { return index < 3 ? LineOf(0) : LineOf(index); };
    QTemporaryDir dir;
    const QString file = dir.filePath("day.csv");
    ASSERT_TRUE(WriteFile(file, kHeader + LineOf(0)));
    EXPECT_EQ(journalreplay::LinesAlreadyThere(file, 4, lineOf), 1u);
    QString error;
    ASSERT_TRUE(journalreplay::AppendOnce(file, kHeader, 4, lineOf, &error));
    EXPECT_EQ(ReadAll(file), kHeader + LineOf(0) + LineOf(0) + LineOf(0) + LineOf(3));
}

// A replay killed at its n-th write (a forked run that ends itself there), then the next
// start's replay: every line is in the file once.
TEST(JournalReplay, KilledAtAnyWriteTheNextReplayCompletesIt) {
    constexpr size_t kCount = 70000; // three batches
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int killAt : {1, 2, 3}) {
        const QString file = dir.filePath(QStringLiteral("day%1.csv").arg(killAt));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int writes = 0;
            QString error;
            journalreplay::AppendOnce(file, kHeader, kCount, LineOf, &error, nullptr,
                                      [&writes, killAt](int fd, const void* data, size_t size) {
                                          if (++writes == killAt)
                                              ::_exit(9);
                                          return ::write(fd, data, size);
                                      });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 9) << killAt;
        QString error;
        ASSERT_TRUE(journalreplay::AppendOnce(file, kHeader, kCount, LineOf, &error))
            << error.toStdString();
        EXPECT_TRUE(ReadAll(file) == kHeader + Lines(0, kCount)) << killAt;
    }
}

TEST(JournalReplay, RefusedAppendReportsAndLeavesTheFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("day.csv");
    ASSERT_TRUE(WriteFile(file, kHeader + LineOf(0)));
    QString error;
    EXPECT_FALSE(journalreplay::AppendOnce(file, kHeader, 3, LineOf, &error, nullptr,
                                           [](int, const void*, size_t) -> ssize_t {
                                               errno = ENOSPC;
                                               return -1;
                                           }));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(file), kHeader + LineOf(0));
}

} // namespace
