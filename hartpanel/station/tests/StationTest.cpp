// The station of one line with no window at all, against the analyser simulator over a
// pseudo-terminal: polls by period reach the model and the journal, midnight takes the day into
// its archive file and empties the model, the end writes today's file, and a second station on
// the same folder brings the journal back with every reading once.
#include "Station.h"
#include "AppObjects.h"
#include "DailyArchive.h"
#include "LM_310.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// Device 0 = "ЛМ-310", serial "0A1B2C", empty comment (Windows-1251, little-endian lengths).
const QByteArray kBook = QByteArray::fromHex("01000000"
                                             "00000000"
                                             "06000000CBCC2D333130"
                                             "06000000304131423243"
                                             "00000000");

QCoreApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "hartstation_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        return new QCoreApplication(argc, argv);
    }();
    return *app;
}

QByteArray ReadAll(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Runs the event loop until `done` holds or the time is up; whether it holds.
bool WaitUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The record lines of a journal file.
int JournalRecords(const QString& fileName) {
    int records = 0;
    for (const QByteArray& line : ReadAll(fileName).split('\n'))
        records += line.startsWith("R;") ? 1 : 0;
    return records;
}

// The lines of a day file below its header.
int DayLines(const QString& fileName) {
    const QByteArray bytes = ReadAll(fileName);
    return bytes.isEmpty() ? 0 : static_cast<int>(bytes.count("\r\n")) - 1;
}

class Station : public testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(folder.isValid() && unsaved.isValid());
        QFile book(folder.filePath("devaddr.adr"));
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write(kBook);
        book.close();
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
        ASSERT_EQ(sim->Control("set 0A1B2C pv 7.25"), "ok");
        ASSERT_EQ(sim->Control("set 0A1B2C temp 25"), "ok");
        Open();
    }
    void TearDown() override { Close(); }

    // The shared objects and a started station on the folder, as a program start makes them.
    void Open() {
        TDataManagerOptions link;
        link.AnswerTimeLimit = 700;
        link.SendPause = 5;
        const QString dir = folder.path();
        link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        app = std::make_unique<TAppObjects>();
        app->CreateLinkLayer(link);
        AttachAnalyserModel(*app);
        station = std::make_unique<station::TStation>(*app, folder.path(), unsaved.path());
        station->Events.ArchiveFailed = [this](const QString& reason) { failures.append(reason); };
        station->Events.AllCleared = [this] { ++cleared; };
        ASSERT_EQ(station->LoadAddressBook(), QString());
        restored = station->Restore();
        station->Start();
    }
    // Without Finish: what a kill leaves behind.
    void Close() {
        station.reset();
        if (app)
            app->Shutdown();
        app.reset();
    }

    TMeasStream& Stream() { return station->Project()->FindOrCreateStream(0); }
    // Polls device 0 now, as F3 does.
    void PollOnce() { app->TaskList->AddTask(0, 0)->Poll(); }
    QString DayFile(const QDate& day) const { return archive::DayFileName(folder.path(), 0, day); }
    QString JournalFile() const { return station::JournalFileName(folder.path()); }

    QTemporaryDir folder;
    QTemporaryDir unsaved;
    std::unique_ptr<lmsim::SimProcess> sim;
    std::unique_ptr<TAppObjects> app;
    std::unique_ptr<station::TStation> station;
    station::TStation::TRestoreReport restored;
    QStringList failures;
    int cleared = 0;
};

TEST_F(Station, PollingByPeriodKeepsEveryReadingInTheModelAndTheJournal) {
    EXPECT_TRUE(restored.Warnings.isEmpty()) << restored.Warnings.join('\n').toStdString();
    // Device 7 has no address-book entry: its state is left out.
    const std::vector<int> polling = station->ApplyPollState({{0, {1, true}}, {7, {2, true}}});
    EXPECT_EQ(polling, std::vector<int>{0});
    const auto state = station->PollState();
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state.at(0).PeriodMinutes, 1);
    EXPECT_TRUE(state.at(0).Polling);

    station->Resume(polling);
    ASSERT_EQ(Stream().RecordCount(), 1);
    // A short period, so that the task's own timer polls a few times.
    app->TaskList->FindTask(0)->SetInterval(200);
    ASSERT_TRUE(WaitUntil([&] { return Stream().RecordCount() >= 3; }));
    app->TaskList->FindTask(0)->SetEnabled(false);
    const int count = Stream().RecordCount();
    const TMeasItem& last = *Stream().RecordByIndex(count - 1);
    EXPECT_EQ(last.Value, 7.25);
    EXPECT_EQ(last.Temperature, 25);
    EXPECT_EQ(JournalRecords(JournalFile()), count);
    EXPECT_FALSE(station->IsArchived(&last));
    EXPECT_FALSE(QFile::exists(DayFile(QDate::currentDate())));
}

TEST_F(Station, MidnightWritesYesterdaysFileAndEmptiesTheModel) {
    PollOnce();
    PollOnce();
    ASSERT_EQ(Stream().RecordCount(), 2);
    const QDateTime start = QDateTime::currentDateTime();
    station->Tick(); // not due
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(Stream().RecordCount(), 2);

    station->ArchiveRoller().SetClock([start] { return start.addDays(1); });
    const uint64_t removedBefore = station->RecordsRemoved();
    station->Tick();
    const QByteArray day = ReadAll(DayFile(start.date()));
    EXPECT_EQ(DayLines(DayFile(start.date())), 2) << day.toStdString();
    EXPECT_TRUE(day.contains(";7,25;;25,0;12,29;")) << day.toStdString();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(Stream().RecordCount(), 0);
    EXPECT_NE(station->RecordsRemoved(), removedBefore);
    EXPECT_EQ(JournalRecords(JournalFile()), 0);
    EXPECT_TRUE(failures.isEmpty());

    station->Tick(); // not due again
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(ReadAll(DayFile(start.date())), day);
}

TEST_F(Station, TheEndWritesTodaysFileOnce) {
    PollOnce();
    PollOnce();
    const QDate today = station->ArchiveRoller().Now().date();
    EXPECT_TRUE(station->Finish(false));
    EXPECT_TRUE(station->Finished());
    EXPECT_EQ(DayLines(DayFile(today)), 2);
    // A reading that arrives after the end (an exchange that was waiting) joins the same file.
    PollOnce();
    station->SaveLateRecords();
    station->SaveLateRecords();
    EXPECT_EQ(DayLines(DayFile(today)), 3);
    EXPECT_TRUE(failures.isEmpty());
    // Nothing reached the unsaved folder.
    EXPECT_TRUE(QDir(unsaved.path()).isEmpty());
}

TEST_F(Station, ARestartBringsTheJournalBackWithEveryReadingOnce) {
    PollOnce();
    PollOnce();
    const QDate today = station->ArchiveRoller().Now().date();
    ASSERT_TRUE(station->SaveArchive(today));
    PollOnce(); // in the journal only
    station->Comment(*Stream().RecordByIndex(2), QStringLiteral("проба; вторая"));
    ASSERT_EQ(DayLines(DayFile(today)), 2);

    Close(); // killed: no Finish
    Open();
    EXPECT_EQ(restored.Restored, 1);
    EXPECT_TRUE(restored.Warnings.isEmpty()) << restored.Warnings.join('\n').toStdString();
    // The day file took the journal's reading; the model holds the day, each reading once.
    EXPECT_EQ(DayLines(DayFile(today)), 3);
    ASSERT_EQ(Stream().RecordCount(), 3);
    EXPECT_EQ(Stream().RecordByIndex(2)->Comment, QStringLiteral("проба; вторая"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(station->IsArchived(Stream().RecordByIndex(i))) << i;

    // The end writes nothing twice.
    EXPECT_TRUE(station->Finish(false));
    EXPECT_EQ(DayLines(DayFile(today)), 3);
    EXPECT_EQ(JournalRecords(JournalFile()), 0);
}

} // namespace
