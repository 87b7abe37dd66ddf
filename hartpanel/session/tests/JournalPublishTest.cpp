// The start's publishing of what the MQTT outbox never took: a reading whose seq the outbox
// holds (below its next seq) is not published again; one without a seq, or with a seq the
// outbox never reached, is, under new seqs journalled before it goes out. New readings carry
// their seq in the journal from the start.
#include "DailyArchive.h"
#include "Journal.h"
#include "Project.h"
#include "RecordJournal.h"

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

QString LineOf(const TMeasItem& item) {
    return QStringLiteral("%1;%2").arg(item.Time.toString("HH:mm:ss")).arg(item.Value);
}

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

} // namespace
