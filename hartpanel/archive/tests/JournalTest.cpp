// The journal of readings not yet archived: what is appended reads back (comments and
// deletions applied), a line cut off mid-write is skipped, and the file is emptied or written
// anew as the archive takes records.
#include "Journal.h"
#include "CsvText.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <memory>

namespace {

journal::TRecord Reading(int device, int second, double value, const QString& state) {
    journal::TRecord r;
    r.Device = device;
    r.Time = QDateTime(QDate(2026, 1, 5), QTime(10, 0, second, 125));
    r.Status = 0;
    r.UnitKind = 0;
    r.Value = value;
    r.Temperature = 25.04;
    r.Current = 12.293;
    r.StateText = state;
    return r;
}

class Journal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString File() const { return dir.filePath("journal.txt"); }
    journal::TContent Reload() const {
        journal::TJournal j(File());
        journal::TContent content;
        QString error;
        EXPECT_TRUE(j.Load(&content, &error)) << error.toStdString();
        return content;
    }
    QTemporaryDir dir;
};

TEST_F(Journal, RecordsCommentsAndDeletionsReadBack) {
    journal::TJournal j(File());
    journal::TContent content;
    QString error;
    ASSERT_TRUE(j.Load(&content, &error));
    EXPECT_TRUE(content.Records.empty());
    // A state text joining several texts with ";" and a comment with quotes and a line break.
    journal::TRecord first = Reading(0, 1, 7.2534, "Нет ошибок");
    journal::TRecord second = Reading(3, 2, -0.1, "Перегрузка; Ошибка \"датчика\"");
    second.Status = 0x8100;
    second.UnitKind = 3;
    journal::TRecord third = Reading(0, 3, 0, "Нет ответа");
    third.Status = 0xFFFF;
    uint64_t ids[3] = {};
    ASSERT_TRUE(j.Add(first, &ids[0], &error)) << error.toStdString();
    ASSERT_TRUE(j.Add(second, &ids[1], &error));
    ASSERT_TRUE(j.Add(third, &ids[2], &error));
    EXPECT_TRUE(ids[0] < ids[1] && ids[1] < ids[2]);
    ASSERT_TRUE(j.Comment(ids[1], "проба \"А\";\r\nвторая строка", &error));
    ASSERT_TRUE(j.Remove({ids[2]}, &error));

    // One line per record, comment and deletion, in Windows-1251 with CR LF.
    const QByteArray bytes = ReadAll(File());
    EXPECT_EQ(bytes.count("\r\n"), 5);
    EXPECT_TRUE(bytes.contains("\xCD\xE5\xF2 \xEE\xF8\xE8\xE1\xEE\xEA")) << "Нет ошибок";

    content = Reload();
    EXPECT_FALSE(content.TornEnd);
    EXPECT_EQ(content.Damaged, 0);
    ASSERT_EQ(content.Records.size(), 2u);
    EXPECT_EQ(content.Records.at(ids[0]), first);
    second.Comment = "проба \"А\";\r\nвторая строка";
    EXPECT_EQ(content.Records.at(ids[1]), second);

    // Ids go on after the highest one read.
    journal::TJournal again(File());
    ASSERT_TRUE(again.Load(&content, &error));
    uint64_t next = 0;
    ASSERT_TRUE(again.Add(first, &next, &error));
    EXPECT_GT(next, ids[2]);
}

TEST_F(Journal, LineCutOffMidWriteIsSkipped) {
    const QByteArray one = journal::RecordLine(1, Reading(0, 1, 7.1, "Нет ошибок"));
    const QByteArray two = journal::RecordLine(2, Reading(0, 2, 7.2, "Нет ошибок"));
    const QByteArray three = journal::RecordLine(3, Reading(0, 3, 7.3, "Нет ошибок"));
    // Every cut of the last line, from its first byte to just before its line end.
    for (qsizetype cut = 1; cut < three.size() - 1; ++cut) {
        const journal::TContent content = journal::Parse(one + two + three.left(cut));
        EXPECT_TRUE(content.TornEnd) << cut;
        EXPECT_EQ(content.Damaged, 0) << cut;
        ASSERT_EQ(content.Records.size(), 2u) << cut;
        EXPECT_DOUBLE_EQ(content.Records.at(2).Value, 7.2);
    }
    // Cut between CR and LF: the line is whole but unended.
    EXPECT_TRUE(journal::Parse(one + three.left(three.size() - 1)).TornEnd);
}

TEST_F(Journal, DamagedLinesAreSkippedAndCounted) {
    const QByteArray good = journal::RecordLine(1, Reading(0, 1, 7.1, "Нет ошибок"));
    const QByteArray lines[] = {
        "R;2;0;not a time;0000;0;7;25;12;x;\r\n",     // bad time
        "R;3;0;2026-01-05T10:00:01.000;0000;0;7\r\n", // too few fields
        "X;4\r\n",                                    // unknown kind
        "C;99;comment of no record\r\n",              // comment of an unknown record
        QByteArray("\0\0\0\0\r\n", 6),                // zeros a power cut left
    };
    QByteArray bytes = good;
    for (const QByteArray& line : lines)
        bytes += line;
    const journal::TContent content = journal::Parse(bytes);
    EXPECT_EQ(content.Damaged, 5);
    EXPECT_FALSE(content.TornEnd);
    EXPECT_EQ(content.Records.size(), 1u);
}

TEST_F(Journal, ArchivedRecordsLeaveTheFile) {
    journal::TJournal j(File());
    journal::TContent content;
    QString error;
    ASSERT_TRUE(j.Load(&content, &error));
    uint64_t a = 0, b = 0;
    ASSERT_TRUE(j.Add(Reading(0, 1, 7.1, "Нет ошибок"), &a, &error));
    ASSERT_TRUE(j.Add(Reading(1, 2, 7.2, "Нет ошибок"), &b, &error));
    ASSERT_TRUE(j.Comment(b, "после", &error));

    // One device's file took its record: the rest is written anew, comment included.
    ASSERT_TRUE(j.Drop({a}, &error)) << error.toStdString();
    content = Reload();
    ASSERT_EQ(content.Records.size(), 1u);
    EXPECT_EQ(content.Records.at(b).Comment, "после");
    EXPECT_EQ(ReadAll(File()).count("\r\n"), 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1);

    // Everything taken: the file is empty.
    ASSERT_TRUE(j.Drop({b}, &error));
    EXPECT_TRUE(QFile::exists(File()));
    EXPECT_EQ(QFileInfo(File()).size(), 0);
    // Deleting the last record empties it as well.
    uint64_t c = 0;
    ASSERT_TRUE(j.Add(Reading(0, 3, 7.3, "Нет ошибок"), &c, &error));
    ASSERT_TRUE(j.Remove({c}, &error));
    EXPECT_EQ(QFileInfo(File()).size(), 0);
}

TEST_F(Journal, RecordWhoseLineFailedIsKeptForTheRewrite) {
    int calls = 0;
    journal::TJournal j(File(), [&calls](int, const void*, size_t) -> ssize_t {
        ++calls;
        errno = ENOSPC;
        return -1;
    });
    journal::TContent content;
    QString error;
    ASSERT_TRUE(j.Load(&content, &error));
    uint64_t id = 0;
    EXPECT_FALSE(j.Add(Reading(2, 4, 6.5, "Нет ошибок"), &id, &error));
    EXPECT_GT(calls, 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(id, 0u);
    ASSERT_EQ(j.Records().size(), 1u);
    // The rewrite does not go through the failing write call.
    ASSERT_TRUE(j.Rewrite(&error)) << error.toStdString();
    content = Reload();
    ASSERT_EQ(content.Records.size(), 1u);
    EXPECT_DOUBLE_EQ(content.Records.at(id).Value, 6.5);
}

struct TSplitCase {
    const char* Line;
    std::optional<QStringList> Fields;
};

TEST(CsvText, SplitTable) {
    const TSplitCase cases[] = {
        {"a;b;c", QStringList{"a", "b", "c"}},
        {"", QStringList{""}},
        {";", QStringList{"", ""}},
        {"a;\"b;c\";d", QStringList{"a", "b;c", "d"}},
        {"\"say \"\"hi\"\"\";x", QStringList{"say \"hi\"", "x"}},
        {"\"\";\"\"", QStringList{"", ""}},
        {"\"open;x", std::nullopt},
        {"\"closed\"tail;x", std::nullopt},
        {"mid\"quote;x", QStringList{"mid\"quote", "x"}},
    };
    for (const TSplitCase& c : cases)
        EXPECT_EQ(csvtext::Split(QString::fromUtf8(c.Line)), c.Fields) << c.Line;
    // What Join writes, Split reads back.
    const QStringList fields{"7,25", "a;b", "\"q\"", "", "line\r\nbreak"};
    EXPECT_EQ(csvtext::Split(csvtext::Join(fields)), fields);
}

} // namespace

namespace {

TEST(JournalFolderLock, OneHolderAtATime) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto first = std::make_unique<journal::TFolderLock>();
    ASSERT_TRUE(first->TryLock(dir.path()));
    journal::TFolderLock second;
    EXPECT_FALSE(second.TryLock(dir.path()));
    first.reset();
    EXPECT_TRUE(second.TryLock(dir.path()));
    // A folder that is not there has nothing to share.
    journal::TFolderLock third;
    EXPECT_TRUE(third.TryLock(dir.filePath("missing")));
}

} // namespace
