// The overview's rows follow the line's events: the book's entries, readings, the ages at the
// one-second check, the poll tasks, the exchanges and the alarms. The line's loss is tried
// against the simulator in the window's tests.
#include "OverviewFeed.h"
#include "FakeAlarmKeeper.h"

#include "AddressManager.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "Project.h"
#include "TaskList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <tuple>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using overview::TAge;

// One application for all the tests of the program, made at the first call and never deleted.
// QCoreApplication keeps references to argc and argv, which is why these are static and not
// locals.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "hartoverview_feed";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

// A command 3 answer of the analyser with that serial's low byte: 12 mA, pH 7.0, 25 °C.
THartAnswer PollAnswer(uint8_t serialLow, const char* valueHex = "40E00000",
                       uint8_t deviceStatus = 0) {
    THartAnswer a;
    // The last three bytes lead to the book's entry: 0x2C makes 0A1B2C, which is device 1, and
    // 0x2D makes 0A1B2D, device 4.
    a.Address = {0x3E, 0x01, 0x0A, 0x1B, serialLow};
    a.Command = 3;
    // The numbers are big-endian IEEE floats: 41400000 is 12, the default 40E00000 is 7 and
    // 41C80000 is 25.
    const QByteArray data = QByteArray::fromHex(QByteArray("41400000"
                                                           "3B") +
                                                valueHex +
                                                "20"
                                                "41C80000" +
                                                "00000000000000000000");
    for (int i = 0; i < data.size(); ++i)
        a.Data[static_cast<size_t>(i)] = static_cast<uint8_t>(data[i]);
    // The byte count of a HART answer includes its two status bytes: 24 bytes of data give 26.
    a.ByteCount = static_cast<uint8_t>(data.size() + 2);
    a.DeviceStatus = deviceStatus;
    return a;
}

// Members are destroyed in reverse order of declaration, so the feed goes before the sources it
// listens to, and the project before the engine and the book it was built on. Keep that order when
// adding a source.
class OverviewFeed : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        RegisterAnalyserKinds(registry);
        // Entered with device 4 first, so that the order of the rows is seen to come from the
        // device numbers and not from the order of entry.
        book.SetItem(4, "ЛМ-320", "0A1B2D", "котёл");
        book.SetItem(1, "ЛМ-310", "0A1B2C", "цех 1");
        // No device is asked in these tests: answers are handed to the project directly, and
        // exchanges are reported by emitting the engine's signal.
        TDataManagerOptions options;
        options.OpenAtCreation = false;
        engine = std::make_unique<TDataManager>(std::move(options));
        engine->SetAddressManager(&book);
        project = std::make_unique<TProject>(*engine, book);
        // Only device 1 has a task when the feed is made. Device 4 therefore starts as switched
        // off with no period, and a later test gives it one.
        tasks.AddTask(1, 60000)->SetEnabled(true);
        now = QDateTime::currentDateTime();
        overview::TOverviewSources sources;
        sources.Book = &book;
        sources.Project = project.get();
        sources.Tasks = &tasks;
        sources.Engine = engine.get();
        sources.Alarms = &keeper;
        // The feed reads the time through `now`, so a test moves time by assigning to it and waits
        // for nothing.
        sources.Clock = [this] { return now.toMSecsSinceEpoch(); };
        feed = std::make_unique<overview::TOverviewFeed>(sources);
        QObject::connect(
            feed.get(), &overview::TOverviewFeed::RowChanged,
            [this](int row, int first, int last) { changes.emplace_back(row, first, last); });
        QObject::connect(feed.get(), &overview::TOverviewFeed::AgesChanged,
                         [this] { ++agesChanged; });
    }
    // A missing row gives a marker text, so a failure tells it from a cell that is empty. The
    // current date also comes from `now`, in step with the feed's clock.
    QString Cell(int device, int column) const {
        const overview::TOverviewRow* row = feed->RowOfDevice(device);
        return row ? overview::CellText(*row, column, QLocale(QLocale::Russian), now.date())
                   : QStringLiteral("<нет строки>");
    }

    TDeviceRegistry registry;
    TAddressManager book{registry};
    std::unique_ptr<TDataManager> engine;
    std::unique_ptr<TProject> project;
    // The callback does nothing: the tasks serve here only for their period and whether they are
    // enabled.
    TTaskList tasks{[](int) {}};
    TFakeAlarmKeeper keeper;
    QDateTime now;
    std::unique_ptr<overview::TOverviewFeed> feed;
    // Row, first column and last column of each RowChanged, in the order they came.
    std::vector<std::tuple<int, int, int>> changes;
    int agesChanged = 0;
};

TEST_F(OverviewFeed, RowsAreTheBooksEntriesInDeviceOrder) {
    ASSERT_EQ(feed->Rows().size(), 2u);
    struct TCase {
        int Device;
        int Column;
        const char* Text;
    };
    const std::vector<TCase> cases = {
        {1, overview::kColNumber, "1"},
        {1, overview::kColKind, "ЛМ-310"},
        {1, overview::kColSerial, "0A1B2C"},
        {1, overview::kColComment, "цех 1"},
        {1, overview::kColPolling, "вкл., 1 мин"},
        {1, overview::kColValue, ""},
        {1, overview::kColTime, ""},
        {4, overview::kColNumber, "4"},
        {4, overview::kColKind, "ЛМ-320"},
        {4, overview::kColPolling, "выкл."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Device << "/" << c.Column);
        EXPECT_EQ(Cell(c.Device, c.Column), QString::fromUtf8(c.Text));
    }
    // Rows are numbered from 0 without gaps, whatever the device numbers: device 4 is in row 1,
    // and a number absent from the book gives -1.
    EXPECT_EQ(feed->RowOf(1), 0);
    EXPECT_EQ(feed->RowOf(4), 1);
    EXPECT_EQ(feed->RowOf(2), -1);
    EXPECT_FALSE(feed->CheckArmed()) << "nothing can turn old before a reading";
}

TEST_F(OverviewFeed, AReadingIsCurrentUntilTwiceItsPeriod) {
    project->AnswerReceived(PollAnswer(0x2C));
    // One answer makes one signal covering the whole range of columns it touches, not a signal for
    // each cell.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_tuple(0, int(overview::kColValue), int(overview::kColState)));
    EXPECT_EQ(Cell(1, overview::kColValue), QString("7,00"));
    EXPECT_EQ(Cell(1, overview::kColUnit), QString("pH"));
    EXPECT_EQ(Cell(1, overview::kColTemperature), QString("25,0"));
    EXPECT_EQ(Cell(1, overview::kColState), QString("Нет ошибок"));
    EXPECT_EQ(feed->RowOfDevice(1)->Age, TAge::Current);
    EXPECT_TRUE(feed->CheckArmed());
    EXPECT_EQ(Cell(4, overview::kColValue), QString()) << "the other device's row keeps none";

    EXPECT_EQ(agesChanged, 1) << "no reading, then a current one";
    // Counted from the reading's own time and not from `now` as SetUp left it, so that the limit
    // can be met to the millisecond.
    const QDateTime taken = feed->RowOfDevice(1)->ReadingTime;
    changes.clear();
    agesChanged = 0;
    // With a period of 60000 ms the limit is 120000 ms: at exactly that age nothing changes and
    // Check returns false, one millisecond later it returns true.
    now = taken.addMSecs(2 * 60000);
    EXPECT_FALSE(feed->Check());
    EXPECT_TRUE(changes.empty());
    now = taken.addMSecs(2 * 60000 + 1);
    EXPECT_TRUE(feed->Check());
    EXPECT_EQ(feed->RowOfDevice(1)->Age, TAge::OldByAge);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(std::get<0>(changes[0]), 0);
    EXPECT_EQ(agesChanged, 1);
    EXPECT_TRUE(Cell(1, overview::kColTime).endsWith("(устарело)"));
    // Nothing is left to turn old: the check rests until the next reading.
    EXPECT_FALSE(feed->CheckArmed());
    EXPECT_FALSE(feed->Check());
    EXPECT_EQ(agesChanged, 1);

    // A longer period makes the same reading current again.
    changes.clear();
    // The limit becomes 600000 ms, so the reading, now 120001 ms old, is current once more. The
    // change of interval alone brings this about, with no call of Check, and it arms the check
    // again.
    tasks.FindTask(1)->SetInterval(5 * 60000);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_tuple(0, int(overview::kColPolling), int(overview::kColTime)));
    EXPECT_EQ(feed->RowOfDevice(1)->Age, TAge::Current);
    EXPECT_EQ(Cell(1, overview::kColPolling), QString("вкл., 5 мин"));
    EXPECT_TRUE(feed->CheckArmed());
}

TEST_F(OverviewFeed, DeviceStatusBitsKeepTheValueWithItsStateText) {
    // The value stays on show when the device reports a status. The test does not fix the wording
    // of the state, only that there is one and that it does not say there are no errors.
    project->AnswerReceived(PollAnswer(0x2D, "40A00000", 0x40));
    EXPECT_EQ(Cell(4, overview::kColValue), QString("5,00"));
    EXPECT_NE(Cell(4, overview::kColState), QString("Нет ошибок"));
    EXPECT_FALSE(Cell(4, overview::kColState).isEmpty());
}

TEST_F(OverviewFeed, TasksMadeLaterAreFollowed) {
    // Added after the feed was made, and not enabled yet: the row must pick up the new task's
    // period at once and follow its later changes too.
    TTask* task = tasks.AddTask(4, 120000);
    EXPECT_EQ(Cell(4, overview::kColPolling), QString("выкл., 2 мин"));
    changes.clear();
    task->SetEnabled(true);
    EXPECT_EQ(Cell(4, overview::kColPolling), QString("вкл., 2 мин"));
    // Enabling is reported once, for row 1, where device 4 stands.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(std::get<0>(changes[0]), 1);
}

TEST_F(OverviewFeed, ExchangesAndAlarmsReachTheirCells) {
    // The last number of a report is the duration in milliseconds; the reports without an answer
    // carry -1, which must not appear in the cell.
    const struct {
        TExchangeReport Report;
        const char* Text;
    } exchanges[] = {
        {{1, 3, erAnswer, 412}, "ответ, 412 мс"},
        {{1, 3, erTimeout, -1}, "нет ответа"},
        {{1, 3, erLinkError, -1}, "ошибка связи"},
    };
    for (const auto& e : exchanges) {
        emit engine->ExchangeEnded(e.Report);
        EXPECT_EQ(Cell(1, overview::kColLink), QString::fromUtf8(e.Text));
    }
    // The loop left the cell of device 1 at the link error, so repeating that report changes no
    // text and must give no signal; device 9 is not in the book.
    changes.clear();
    emit engine->ExchangeEnded({9, 3, erAnswer, 10});    // no row: nothing
    emit engine->ExchangeEnded({1, 3, erLinkError, -1}); // the same: nothing
    EXPECT_TRUE(changes.empty());

    // The alarm touches its own column of its own row and nothing else: first and last column are
    // the same.
    keeper.Raise(4, alarms::TAlarmKind::High, "pNa 8,10 выше H 8,00");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_tuple(1, int(overview::kColAlarm), int(overview::kColAlarm)));
    EXPECT_EQ(Cell(4, overview::kColAlarm), QString("pNa 8,10 выше H 8,00"));
    EXPECT_EQ(Cell(1, overview::kColAlarm), QString());
    // An acknowledged alarm is still active, so its text stays and only gains the note.
    keeper.Acknowledge(4, alarms::TAlarmKind::High, "operator");
    EXPECT_EQ(Cell(4, overview::kColAlarm), QString("pNa 8,10 выше H 8,00 (квитирована)"));
}

TEST_F(OverviewFeed, RebuildKeepsWhatTheRollOverFreedAndReportsOnlyChanges) {
    project->AnswerReceived(PollAnswer(0x2C));
    // Empties the stream the reading came from. The row has to keep its own copy, or the rebuild
    // would blank the value.
    project->FindStream(1)->Clear();
    changes.clear();
    feed->Rebuild();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(Cell(1, overview::kColValue), QString("7,00"));

    int resets = 0;
    QObject::connect(feed.get(), &overview::TOverviewFeed::RowsReset, [&] { ++resets; });
    // The same devices with another comment: the change is reported for the row and the table is
    // not reset, which would make a view start over.
    book.SetItem(1, "ЛМ-310", "0A1B2C", "цех 2");
    feed->Rebuild();
    EXPECT_EQ(resets, 0);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(Cell(1, overview::kColComment), QString("цех 2"));
    // A new device changes the number of rows, so this time a reset is due; the reading of device
    // 1 must live through it.
    book.SetItem(7, "ЛМ-310", "0A1B2E", "");
    feed->Rebuild();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(feed->RowOf(7), 2);
    EXPECT_EQ(Cell(1, overview::kColValue), QString("7,00"));
}

// The fake keeper has no way to drop a listener, so what the feed left there is still called after
// the feed is gone. The calls below must neither reach the destroyed object nor give a signal.
TEST_F(OverviewFeed, ListenersLeftWithTheSourcesDoNothingOnceTheFeedIsGone) {
    feed.reset();
    project->AnswerReceived(PollAnswer(0x2C));
    tasks.AddTask(4, 60000)->SetEnabled(true);
    keeper.Raise(4, alarms::TAlarmKind::High, "x");
    EXPECT_TRUE(changes.empty());
}

} // namespace
