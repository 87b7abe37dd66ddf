// The journal of readings not yet archived: what is appended reads back (comments and
// deletions applied), a line cut off mid-write is skipped, and the file is emptied or written
// anew as the archive takes records.
#include "Journal.h"
#include "CsvText.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>
#include <vector>

#include <unistd.h>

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
    bool full = true;
    journal::TJournal j(File(), [&calls, &full](int fd, const void* data, size_t size) -> ssize_t {
        ++calls;
        if (!full)
            return ::write(fd, data, size);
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
    EXPECT_FALSE(j.AllOnDisk());
    // The rewrite fails as long as the disk is full, and succeeds once it has room.
    EXPECT_FALSE(j.Rewrite(&error));
    full = false;
    ASSERT_TRUE(j.Rewrite(&error)) << error.toStdString();
    EXPECT_TRUE(j.AllOnDisk());
    content = Reload();
    ASSERT_EQ(content.Records.size(), 1u);
    EXPECT_DOUBLE_EQ(content.Records.at(id).Value, 6.5);
}

TEST_F(Journal, LinesAFullDiskRefusedGoFirstWithTheNextAppend) {
    bool full = false;
    journal::TJournal j(File(), [&full](int fd, const void* data, size_t size) -> ssize_t {
        if (!full)
            return ::write(fd, data, size);
        errno = ENOSPC;
        return -1;
    });
    journal::TContent content;
    QString error;
    ASSERT_TRUE(j.Load(&content, &error));
    uint64_t ids[4] = {};
    ASSERT_TRUE(j.Add(Reading(0, 1, 1.0, "Нет ошибок"), &ids[0], &error));
    full = true;
    EXPECT_FALSE(j.Add(Reading(0, 2, 2.0, "Нет ошибок"), &ids[1], &error));
    EXPECT_FALSE(j.Comment(ids[0], "после", &error));
    EXPECT_FALSE(j.Add(Reading(1, 3, 3.0, "Нет ошибок"), &ids[2], &error));
    EXPECT_FALSE(j.AllOnDisk());
    // Nothing of the refused lines reached the file.
    EXPECT_EQ(Reload().Records.size(), 1u);
    full = false;
    ASSERT_TRUE(j.Add(Reading(1, 4, 4.0, "Нет ошибок"), &ids[3], &error)) << error.toStdString();
    EXPECT_TRUE(j.AllOnDisk());
    content = Reload();
    EXPECT_EQ(content.Damaged, 0);
    ASSERT_EQ(content.Records.size(), 4u);
    std::vector<double> values;
    for (const auto& [id, record] : content.Records)
        values.push_back(record.Value);
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(content.Records.at(ids[0]).Comment, "после");
    EXPECT_EQ(content.Records, j.Records());
}

// A disk that fills up part-way through the rewrite: the journal stays byte for byte as it
// was, no temporary file is left, and the caller hears why.
TEST_F(Journal, RewriteOnAFullDiskLeavesTheOldJournal) {
    QString error;
    {
        journal::TJournal j(File());
        journal::TContent content;
        ASSERT_TRUE(j.Load(&content, &error));
        uint64_t id = 0;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(j.Add(Reading(0, i, i, "Нет ошибок"), &id, &error));
    }
    const QByteArray before = ReadAll(File());
    ASSERT_FALSE(before.isEmpty());
    // The new file lacks the first line; room for all of it but its last byte at most.
    const qsizetype after = before.size() - (before.indexOf('\n') + 1);
    for (const qsizetype room : {qsizetype(0), qsizetype(1), qsizetype(60), after - 1}) {
        qsizetype left = room;
        journal::TJournal j(File(), [&left](int fd, const void* data, size_t size) -> ssize_t {
            if (left <= 0) {
                errno = ENOSPC;
                return -1;
            }
            const ssize_t n = ::write(fd, data, std::min<size_t>(size, static_cast<size_t>(left)));
            left -= n;
            return n;
        });
        journal::TContent content;
        ASSERT_TRUE(j.Load(&content, &error));
        for (const auto& [id, record] : content.Records)
            j.Keep(id, record);
        error.clear();
        // Dropping one record writes the file anew with the four others.
        EXPECT_FALSE(j.Drop({content.Records.begin()->first}, &error)) << room;
        EXPECT_TRUE(error.contains("Не удалось записать журнал")) << error.toStdString();
        EXPECT_EQ(ReadAll(File()), before) << room;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"journal.txt"}) << room;
    }
}

TEST_F(Journal, SeqOfTheOutboxIsJournalledWithItsRecordAndKeptByTheRewrite) {
    journal::TJournal j(File());
    journal::TContent content;
    QString error;
    ASSERT_TRUE(j.Load(&content, &error));
    journal::TRecord published = Reading(0, 1, 7.0, "Нет ошибок");
    published.Seq = 41;
    uint64_t ids[3] = {};
    ASSERT_TRUE(j.Add(published, &ids[0], &error));
    ASSERT_TRUE(j.Add(Reading(0, 2, 7.1, "Нет ошибок"), &ids[1], &error)); // not published
    ASSERT_TRUE(j.Add(Reading(0, 3, 7.2, "Нет ошибок"), &ids[2], &error));
    // One append: the record and its seq.
    EXPECT_TRUE(ReadAll(File()).startsWith(journal::RecordLine(ids[0], published) +
                                           journal::SeqLine(ids[0], 41)));
    EXPECT_EQ(journal::SeqLine(ids[0], 41), QByteArray("P;1;41\r\n"));
    ASSERT_TRUE(j.SetSeqs({{ids[2], 42}}, &error));
    content = Reload();
    ASSERT_EQ(content.Records.size(), 3u);
    EXPECT_EQ(content.Records.at(ids[0]).Seq, 41u);
    EXPECT_EQ(content.Records.at(ids[1]).Seq, 0u);
    EXPECT_EQ(content.Records.at(ids[2]).Seq, 42u);
    EXPECT_EQ(content.Damaged, 0);
    // The rewrite keeps the seqs.
    ASSERT_TRUE(j.Drop({ids[1]}, &error));
    content = Reload();
    ASSERT_EQ(content.Records.size(), 2u);
    EXPECT_EQ(content.Records.at(ids[0]).Seq, 41u);
    EXPECT_EQ(content.Records.at(ids[2]).Seq, 42u);
    // A seq of a record the journal does not hold is a damaged line.
    EXPECT_EQ(journal::Parse(journal::SeqLine(9, 1)).Damaged, 1);
}

// A record kept only for the outbox (its line is in its day file) says so in the journal; the
// mark survives the rewrite, and journals written before the mark existed read as before.
TEST_F(Journal, ArchivedMarkIsKeptByTheRewrite) {
    EXPECT_EQ(journal::ArchivedLine(3), QByteArray("A;3\r\n"));
    journal::TRecord archived = Reading(0, 1, 7.0, "Нет ошибок");
    archived.Seq = 12;
    archived.Archived = true;
    journal::TJournal j(File());
    journal::TContent content;
    QString error;
    ASSERT_TRUE(j.Load(&content, &error));
    j.Keep(3, archived);
    j.Keep(4, Reading(0, 2, 7.1, "Нет ошибок"));
    ASSERT_TRUE(j.Rewrite(&error)) << error.toStdString();
    EXPECT_EQ(ReadAll(File()), journal::RecordLine(3, archived) + "P;3;12\r\nA;3\r\n" +
                                   journal::RecordLine(4, Reading(0, 2, 7.1, "Нет ошибок")));
    content = Reload();
    ASSERT_EQ(content.Records.size(), 2u);
    EXPECT_EQ(content.Records.at(3), archived);
    EXPECT_FALSE(content.Records.at(4).Archived);
    EXPECT_EQ(content.Damaged, 0);
    // The mark of a record the journal does not hold is a damaged line.
    EXPECT_EQ(journal::Parse(journal::ArchivedLine(9)).Damaged, 1);
}

// The reader takes the journal in pieces of any size and reads the same as from one piece.
TEST(JournalReader, PiecesOfAnySizeReadAsOne) {
    journal::TRecord r = Reading(2, 7, 7.25, "Нет ошибок");
    const QByteArray bytes = journal::RecordLine(1, r) + journal::RecordLine(2, r) +
                             journal::CommentLine(1, "а;б\nв") + "garbage\r\n" +
                             journal::RemoveLine(2) + journal::RecordLine(3, r) + "R;4;2;20";
    const journal::TContent whole = journal::Parse(bytes);
    ASSERT_EQ(whole.Records.size(), 2u);
    EXPECT_TRUE(whole.TornEnd);
    EXPECT_EQ(whole.Damaged, 1);
    for (const qsizetype piece : {1, 2, 3, 7, 64, 1000}) {
        journal::TReader reader;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            reader.Feed(bytes.mid(at, piece));
        const journal::TContent read = reader.Finish();
        EXPECT_EQ(read.Records, whole.Records) << piece;
        EXPECT_EQ(read.TornEnd, whole.TornEnd) << piece;
        EXPECT_EQ(read.Damaged, whole.Damaged) << piece;
        EXPECT_EQ(read.LastId, whole.LastId) << piece;
    }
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
