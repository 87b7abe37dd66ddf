// The outbox journal on disk: records survive a restart in order, leave once acknowledged,
// go again from the oldest unacknowledged after a lost connection, keep their numbering
// after the journal was emptied, stay within their limit by dropping the oldest, and a line
// cut short or damaged never stops the rest.
#include "Outbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <csignal>
#include <sys/resource.h>

namespace {

using mqtt::TOutbox;
using mqtt::TOutMessage;

// Payloads as the client writes them: JSON objects with seq and serial.
std::vector<TOutMessage> Records(const TOutbox& box, int count, const char* serial = "0A1B2C") {
    std::vector<TOutMessage> records;
    uint64_t seq = box.NextSeq();
    for (int i = 0; i < count; ++i, ++seq) {
        TOutMessage m;
        m.Seq = seq;
        m.Serial = serial;
        m.Payload = QByteArray("{\"seq\":") + QByteArray::number(qulonglong(seq)) +
                    ",\"serial\":\"" + serial + "\",\"state\":\"Нет ошибок\"}";
        records.push_back(std::move(m));
    }
    return records;
}

std::vector<uint64_t> TakeAll(TOutbox& box) {
    std::vector<uint64_t> seqs;
    TOutMessage m;
    while (box.TakeNext(m)) {
        seqs.push_back(m.Seq);
        EXPECT_EQ(QJsonDocument::fromJson(m.Payload).object()["seq"].toInteger(),
                  static_cast<qint64>(m.Seq));
    }
    return seqs;
}

class Outbox : public testing::Test {
protected:
    QString Journal() const { return dir.filePath(TOutbox::kJournalName); }
    QByteArray JournalBytes() const {
        QFile f(Journal());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void AppendRaw(const QByteArray& bytes) const {
        QFile f(Journal());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }

    QTemporaryDir dir;
};

TEST_F(Outbox, RecordsSurviveARestartInOrder) {
    {
        TOutbox box;
        ASSERT_TRUE(box.Open(dir.path(), 100)) << box.Error().toStdString();
        EXPECT_EQ(box.NextSeq(), 1u);
        ASSERT_TRUE(box.Append(Records(box, 3)));
        ASSERT_TRUE(box.Append(Records(box, 2, "0A1B2D")));
        EXPECT_EQ(box.Pending(), 5);
        // Each record is one line on disk before anything is sent.
        EXPECT_EQ(JournalBytes().count('\n'), 5);
    }
    TOutbox box;
    ASSERT_TRUE(box.Open(dir.path(), 100));
    EXPECT_EQ(box.Pending(), 5);
    EXPECT_EQ(box.NextSeq(), 6u);
    EXPECT_EQ(TakeAll(box), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    const std::vector<TOutMessage> newest = box.NewestPerSerial();
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].Seq, 5u);
    EXPECT_EQ(newest[0].Serial, "0A1B2D");
    EXPECT_EQ(newest[1].Seq, 3u);
    EXPECT_EQ(newest[1].Serial, "0A1B2C");
}

TEST_F(Outbox, AcknowledgedRecordsLeaveAndTheNumberingGoesOn) {
    {
        TOutbox box;
        ASSERT_TRUE(box.Open(dir.path(), 100));
        ASSERT_TRUE(box.Append(Records(box, 4)));
        TakeAll(box);
        // Acknowledgements out of order: the head leaves only once it is acknowledged.
        box.Acknowledge(2);
        EXPECT_EQ(box.Pending(), 3);
        box.Acknowledge(1);
        box.Acknowledge(77); // unknown: ignored
        EXPECT_EQ(box.Pending(), 2);
        ASSERT_TRUE(box.Maintain(true));
    }
    {
        // A restart sends only what was not acknowledged.
        TOutbox box;
        ASSERT_TRUE(box.Open(dir.path(), 100));
        EXPECT_EQ(TakeAll(box), (std::vector<uint64_t>{3, 4}));
        box.Acknowledge(3);
        box.Acknowledge(4);
        EXPECT_EQ(box.Pending(), 0);
        ASSERT_TRUE(box.Maintain(false));
        // All acknowledged: the journal is empty on disk.
        EXPECT_EQ(QFileInfo(Journal()).size(), 0);
    }
    // The numbers of the emptied journal are never used again.
    TOutbox box;
    ASSERT_TRUE(box.Open(dir.path(), 100));
    EXPECT_EQ(box.NextSeq(), 5u);
    EXPECT_EQ(box.Pending(), 0);
}

TEST_F(Outbox, LostConnectionSendsTheUnacknowledgedAgainFromTheOldest) {
    TOutbox box;
    ASSERT_TRUE(box.Open(dir.path(), 100));
    ASSERT_TRUE(box.Append(Records(box, 5)));
    TOutMessage m;
    ASSERT_TRUE(box.TakeNext(m));
    ASSERT_TRUE(box.TakeNext(m));
    ASSERT_TRUE(box.TakeNext(m));
    box.Acknowledge(2); // in flight: 1 and 3 unacknowledged
    box.Rewind();
    EXPECT_EQ(TakeAll(box), (std::vector<uint64_t>{1, 3, 4, 5}));
    EXPECT_FALSE(box.HasUnsent());
    box.Rewind();
    EXPECT_TRUE(box.HasUnsent());
}

TEST_F(Outbox, FullJournalDropsTheOldestAndCountsThem) {
    {
        TOutbox box;
        ASSERT_TRUE(box.Open(dir.path(), 3));
        ASSERT_TRUE(box.Append(Records(box, 2)));
        TOutMessage m;
        ASSERT_TRUE(box.TakeNext(m)); // 1 in flight when it is dropped
        ASSERT_TRUE(box.Append(Records(box, 3)));
        EXPECT_EQ(box.Pending(), 3);
        EXPECT_EQ(box.Dropped(), 2);
        box.Acknowledge(1); // too late: already gone
        EXPECT_EQ(box.Pending(), 3);
        EXPECT_EQ(TakeAll(box), (std::vector<uint64_t>{3, 4, 5}));
    }
    // A smaller limit at the next start drops the oldest again.
    TOutbox box;
    ASSERT_TRUE(box.Open(dir.path(), 2));
    EXPECT_EQ(box.Dropped(), 1);
    EXPECT_EQ(TakeAll(box), (std::vector<uint64_t>{4, 5}));
    EXPECT_EQ(box.NextSeq(), 6u);
}

// The disk refuses writes beyond `limit` bytes of any file while it lives (the file size limit:
// write(2) fails with EFBIG as it would with ENOSPC on a full disk).
class TFullDisk {
public:
    explicit TFullDisk(rlim_t limit) {
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit low = old_;
        low.rlim_cur = limit;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &low) == 0;
    }
    ~TFullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    bool Ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
    bool ok_ = false;
};

TEST_F(Outbox, RecordsHeldByAFullDiskAreWrittenBeforeTheNextOnes) {
    {
        TOutbox box;
        ASSERT_TRUE(box.Open(dir.path(), 100));
        ASSERT_TRUE(box.Append(Records(box, 2)));
        {
            TFullDisk full(static_cast<rlim_t>(QFileInfo(Journal()).size()) + 10);
            ASSERT_TRUE(full.Ok());
            EXPECT_FALSE(box.Append(Records(box, 2))); // 3 and 4 wait in memory
            EXPECT_FALSE(box.Error().isEmpty());
        }
        ASSERT_TRUE(box.Append(Records(box, 1))); // the disk takes them again
        EXPECT_EQ(box.NextSeq(), 6u);
    }
    // Killed now: the journal holds every record, in seq order.
    const QList<QByteArray> lines = JournalBytes().split('\n');
    std::vector<uint64_t> onDisk;
    for (const QByteArray& line : lines)
        if (!line.isEmpty())
            onDisk.push_back(
                static_cast<uint64_t>(QJsonDocument::fromJson(line).object()["seq"].toInteger()));
    EXPECT_EQ(onDisk, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    TOutbox box;
    ASSERT_TRUE(box.Open(dir.path(), 100));
    EXPECT_EQ(box.SkippedLines(), 0);
    EXPECT_EQ(TakeAll(box), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(box.NextSeq(), 6u);
}

TEST_F(Outbox, LineCutShortIsDroppedAndTheRestKept) {
    {
        TOutbox box;
        ASSERT_TRUE(box.Open(dir.path(), 100));
        ASSERT_TRUE(box.Append(Records(box, 2)));
    }
    AppendRaw("{\"seq\":3,\"serial\":\"0A1B2C\",\"sta"); // the program stopped mid-line
    {
        TOutbox box;
        ASSERT_TRUE(box.Open(dir.path(), 100));
        EXPECT_EQ(box.SkippedLines(), 1);
        EXPECT_EQ(box.Pending(), 2);
        // New records start on a line of their own.
        ASSERT_TRUE(box.Append(Records(box, 1)));
        EXPECT_EQ(box.NextSeq(), 4u);
    }
    TOutbox box;
    ASSERT_TRUE(box.Open(dir.path(), 100));
    EXPECT_EQ(box.SkippedLines(), 0);
    EXPECT_EQ(TakeAll(box), (std::vector<uint64_t>{1, 2, 3}));
}

TEST_F(Outbox, DamagedLinesAreSkippedAndCounted) {
    {
        TOutbox box;
        ASSERT_TRUE(box.Open(dir.path(), 100));
        ASSERT_TRUE(box.Append(Records(box, 1)));
    }
    AppendRaw("not json\n"
              "{\"seq\":2}\n"                           // no serial
              "{\"seq\":\"2\",\"serial\":\"0A1B2C\"}\n" // seq not a number
              "{\"seq\":1,\"serial\":\"0A1B2C\"}\n"     // seq going back
              "\n"
              "{\"seq\":9,\"serial\":\"0A1B2C\"}\n");
    TOutbox box;
    ASSERT_TRUE(box.Open(dir.path(), 100));
    EXPECT_EQ(box.SkippedLines(), 4);
    EXPECT_EQ(TakeAll(box), (std::vector<uint64_t>{1, 9}));
    EXPECT_EQ(box.NextSeq(), 10u);
}

TEST_F(Outbox, LargeAcknowledgedHeadIsReclaimed) {
    TOutbox box;
    ASSERT_TRUE(box.Open(dir.path(), 100000));
    ASSERT_TRUE(box.Append(Records(box, 50000)));
    const qint64 before = QFileInfo(Journal()).size();
    ASSERT_GT(before, 2 << 20);
    TOutMessage m;
    for (uint64_t seq = 1; seq <= 35000; ++seq) {
        ASSERT_TRUE(box.TakeNext(m));
        box.Acknowledge(seq);
    }
    ASSERT_TRUE(box.Maintain(false));
    EXPECT_LT(QFileInfo(Journal()).size(), before / 2);
    // The rest reads back from the rewritten file, in order.
    const std::vector<uint64_t> rest = TakeAll(box);
    ASSERT_EQ(rest.size(), 15000u);
    EXPECT_EQ(rest.front(), 35001u);
    EXPECT_EQ(rest.back(), 50000u);
    ASSERT_TRUE(box.Append(Records(box, 1)));
    EXPECT_EQ(TakeAll(box), (std::vector<uint64_t>{50001}));
    box.Close();
    TOutbox again;
    ASSERT_TRUE(again.Open(dir.path(), 100000));
    EXPECT_EQ(again.Pending(), 15001);
    EXPECT_EQ(again.SkippedLines(), 0);
}

TEST_F(Outbox, SecondProgramOnTheSameFolderIsRefused) {
    TOutbox first;
    ASSERT_TRUE(first.Open(dir.path(), 100));
    TOutbox second;
    EXPECT_FALSE(second.Open(dir.path(), 100));
    EXPECT_TRUE(second.Error().contains("занят другой запущенной копией программы"))
        << second.Error().toStdString();
    first.Close();
    EXPECT_TRUE(second.Open(dir.path(), 100)) << second.Error().toStdString();
}

TEST_F(Outbox, FolderThatCannotBeCreatedIsReported) {
    const QString file = dir.filePath("plain-file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TOutbox box;
    EXPECT_FALSE(box.Open(file + "/sub", 100));
    EXPECT_TRUE(box.Error().contains("не удаётся создать папку")) << box.Error().toStdString();
}

} // namespace
