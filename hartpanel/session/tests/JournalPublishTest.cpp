// The start's publishing of what the MQTT outbox never took: a reading whose seq the outbox
// holds (below its next seq) is not published again; one without a seq, or with a seq the
// outbox never reached, is, under new seqs journalled before it goes out. New readings carry
// their seq in the journal from the start.
#include "DailyArchive.h"
#include "Journal.h"
#include "Project.h"
#include "RecordJournal.h"
#include "UnitFile.h"

#include "AddressManager.h"
#include "DataCore.h"
#include "DeviceRegistry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "journal_publish_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

journal::TRecord Reading(int second, uint64_t seq) {
    journal::TRecord r;
    r.Time = QDateTime(QDate(2026, 1, 5), QTime(10, 0, second));
    r.Value = second;
    r.StateText = "Нет ошибок";
    r.Seq = seq;
    return r;
}

TRecordFields LineOf(const TMeasItem& item) {
    TRecordFields fields;
    fields.Time = item.Time;
    fields.Value = item.Value;
    fields.StateText = item.StateText;
    return fields;
}

QByteArray ReadAll(const QString& fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A model of the window's, without a port.
TDataManagerOptions NoPort() {
    TDataManagerOptions options;
    options.OpenAtCreation = false;
    options.PortName = [](int) { return QStringLiteral("/nonexistent/journal-test-port"); };
    return options;
}

struct TModel {
    TDataManager engine{NoPort()};
    TDeviceRegistry registry;
    TAddressManager book{registry};
    TProject project{engine, book};
};

struct TCase {
    const char* Name;
    std::vector<uint64_t> Seqs; // of the journal's readings 1..n (0: none)
    uint64_t Below;             // the outbox's next seq
    std::vector<int> Posted;    // readings (by second) published again, in order
};

TEST(JournalPublish, StartPublishesWhatTheOutboxNeverTook) {
    App();
    const TCase cases[] = {
        {"all taken", {1, 2, 3}, 4, {}},
        {"killed before the outbox took the last", {1, 2, 3}, 3, {3}},
        {"killed before the outbox took any", {5, 6}, 5, {1, 2}},
        {"killed while the seq was written", {7, 0}, 8, {2}},
        {"published with no outbox before", {0, 0, 0}, 1, {1, 2, 3}},
    };
    for (const TCase& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath("hartpanel-journal.txt");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            for (size_t i = 0; i < c.Seqs.size(); ++i) {
                f.write(journal::RecordLine(i + 1, Reading(static_cast<int>(i + 1), 0)));
                if (c.Seqs[i])
                    f.write(journal::SeqLine(i + 1, c.Seqs[i]));
            }
        }
        TDataManagerOptions options;
        options.OpenAtCreation = false;
        options.PortName = [](int) { return QStringLiteral("/nonexistent/journal-test-port"); };
        TDataManager engine(options);
        TDeviceRegistry registry;
        TAddressManager book(registry);
        TProject project(engine, book);
        TRecordJournal journal(file, project, LineOf);
        uint64_t next = c.Below;
        std::vector<std::pair<int, uint64_t>> posted; // reading, seq
        std::vector<uint64_t> waited;
        TRecordJournal::TPublishing publishing;
        publishing.Reserve = [&next](const TMeasItem&) { return std::optional<uint64_t>(next++); };
        publishing.Post = [&posted, &file](const TMeasItem& r, uint64_t seq) {
            // The seq is in the journal before the outbox gets the record.
            const journal::TContent content = [&file] {
                QFile f(file);
                return f.open(QIODevice::ReadOnly) ? journal::Parse(f.readAll())
                                                   : journal::TContent{};
            }();
            bool journalled = false;
            for (const auto& [id, record] : content.Records)
                journalled = journalled || (record.Time == r.Time && record.Seq == seq);
            EXPECT_TRUE(journalled) << seq;
            posted.emplace_back(static_cast<int>(r.Value), seq);
        };
        publishing.DurableBelow = [&c] { return std::optional<uint64_t>(c.Below); };
        publishing.WaitDurable = [&waited](uint64_t seq) {
            waited.push_back(seq);
            return true;
        };
        journal.SetPublishing(publishing);
        const TRecordJournal::TStartReport report =
            journal.Start(dir.path(), QStringLiteral("Время;pH"));
        EXPECT_TRUE(report.Errors.isEmpty()) << c.Name;
        EXPECT_EQ(report.Archived, static_cast<int>(c.Seqs.size())) << c.Name;
        EXPECT_EQ(report.Published, static_cast<int>(c.Posted.size())) << c.Name;
        std::vector<int> readings;
        for (size_t i = 0; i < posted.size(); ++i) {
            readings.push_back(posted[i].first);
            EXPECT_EQ(posted[i].second, c.Below + i) << c.Name; // without gaps from `below`
        }
        EXPECT_EQ(readings, c.Posted) << c.Name;
        if (!posted.empty()) {
            ASSERT_EQ(waited.size(), 1u) << c.Name;
            EXPECT_EQ(waited[0], posted.back().second) << c.Name;
        }
        // Archived and taken by the outbox: the journal let go of everything.
        QFile f(file);
        EXPECT_EQ(f.size(), 0) << c.Name;
    }
}

// The outbox cannot confirm at start (its disk is full) the readings the archive has just
// taken: they stay in the journal for the outbox only. They are not shown again as readings of
// today (the day file read back shows them), and the next start does not append their lines
// again, also when later lines follow them in the day file.
TEST(JournalPublish, ReadingsTheOutboxCouldNotConfirmAreArchivedOnce) {
    App();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("hartpanel-journal.txt");
    const QDate day(2026, 1, 5);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 3; ++i)
            f.write(journal::RecordLine(static_cast<uint64_t>(i), Reading(i, 0)));
    }
    const QString dayFile = archive::DayFileName(dir.path(), 0, day);
    uint64_t next = 1;
    QByteArray archived;
    {
        TModel model;
        TRecordJournal journal(file, model.project, LineOf);
        TRecordJournal::TPublishing publishing;
        publishing.Reserve = [&next](const TMeasItem&) { return std::optional<uint64_t>(next++); };
        publishing.Post = [](const TMeasItem&, uint64_t) {};
        publishing.DurableBelow = [] { return std::optional<uint64_t>(1); };
        publishing.WaitDurable = [](uint64_t) { return false; }; // the outbox's disk is full
        journal.SetPublishing(publishing);
        const TRecordJournal::TStartReport report =
            journal.Start(dir.path(), QStringLiteral("Время;pH"));
        EXPECT_EQ(report.Archived, 3);
        EXPECT_EQ(report.Published, 3);
        EXPECT_EQ(journal.Journal().Records().size(), 3u); // kept for the outbox
        archived = ReadAll(dayFile);
        EXPECT_EQ(archived.count("\r\n"), 4); // the header and each reading once
        journal.Attach(day);
        const TMeasStream* stream = model.project.FindStream(0);
        EXPECT_EQ(stream ? stream->RecordCount() : 0, 0);
    }
    // The run archived a later reading after them.
    {
        QFile f(dayFile);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("later\r\n");
    }
    archived += "later\r\n";
    const QByteArray units = ReadAll(unitfile::FileName(dayFile));
    TModel model;
    TRecordJournal journal(file, model.project, LineOf);
    std::vector<uint64_t> posted;
    TRecordJournal::TPublishing publishing;
    publishing.Reserve = [&next](const TMeasItem&) { return std::optional<uint64_t>(next++); };
    publishing.Post = [&posted](const TMeasItem&, uint64_t seq) { posted.push_back(seq); };
    publishing.DurableBelow = [&next] { return std::optional<uint64_t>(next); }; // took them
    publishing.WaitDurable = [](uint64_t) { return true; };
    journal.SetPublishing(publishing);
    const TRecordJournal::TStartReport report =
        journal.Start(dir.path(), QStringLiteral("Время;pH"));
    EXPECT_TRUE(report.Errors.isEmpty());
    EXPECT_EQ(report.Found, 3);
    EXPECT_EQ(report.Published, 0);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(ReadAll(dayFile), archived);
    EXPECT_EQ(ReadAll(unitfile::FileName(dayFile)), units);
    EXPECT_EQ(QFile(file).size(), 0); // archived and published: the journal let go
}

} // namespace
