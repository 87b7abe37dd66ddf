// The keeper of a line's alarms on a folder of its own: events in the daily files and read back
// at a restart, the list of active alarms, acknowledging, a file that refuses its lines, and a
// restart after a kill between a reading and its event.
#include "LineAlarms.h"
#include "AlarmFile.h"
#include "FileTestSupport.h"
#include "MeasItem.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>

#include <unistd.h>

using namespace alarms;

namespace alarms {
// GoogleTest finds this by the namespace of TAlarmEvent, so it has to stand in alarms. Without it
// a failed comparison would print the events as raw bytes.
void PrintTo(const TAlarmEvent& e, std::ostream* os) {
    *os << e.Time.toString(Qt::ISODate).toStdString() << " " << e.Device << " "
        << e.Serial.toStdString() << " " << KindName(e.Kind).toStdString() << " "
        << TransitionName(e.Transition).toStdString() << " " << e.Value << " "
        << e.Text.toStdString() << " " << e.User.toStdString();
}
} // namespace alarms

namespace {

constexpr int kDevice = 3;

// Unit and Delay stay at their defaults, and the tests count on one reading at or past a limit
// raising at once. H clears below 8.8 and HH below 9.8.
TDeviceAlarmSettings PhHigh() {
    TDeviceAlarmSettings s;
    s.Enabled = true;
    s.High = 9.0;
    s.HighHigh = 10.0;
    s.Deadband = 0.2;
    s.NoAnswerCount = 0;
    return s;
}

// Based on the current date because Load and InFile are given that date too, so the events land in
// the day file the tests read back.
QDateTime At(int hour, int minute, int second = 0) {
    return QDateTime(QDate::currentDate(), QTime(hour, minute, second));
}

TReading Ph(double value) {
    TReading r;
    r.Value = value;
    r.Temperature = 25;
    return r;
}

// A keeper on the folder with the device's settings in its alarms.ini.
std::unique_ptr<TLineAlarms> Keeper(const QString& folder, const TDeviceAlarmSettings& settings) {
    auto keeper =
        std::make_unique<TLineAlarms>(folder, [](int) { return QStringLiteral("0A1B2C"); });
    // Load comes first, as Feed does nothing before it. EXPECT is used since an ASSERT cannot
    // stand in a function that returns a value.
    EXPECT_TRUE(keeper->Load(QDate::currentDate()).isEmpty());
    // This also writes alarms.ini, which is where Restarted later finds the settings.
    EXPECT_EQ(keeper->SetSettings(kDevice, settings), "");
    return keeper;
}

// Sets nothing after Load, so the settings, today's events and the active alarms can only come
// from the files in the folder.
std::unique_ptr<TLineAlarms> Restarted(const QString& folder) {
    auto keeper =
        std::make_unique<TLineAlarms>(folder, [](int) { return QStringLiteral("0A1B2C"); });
    EXPECT_TRUE(keeper->Load(QDate::currentDate()).isEmpty());
    return keeper;
}

// A day without events must come back empty and with no unreadable lines; the "raise lost" case
// reads the folder before an event was written.
std::vector<TAlarmEvent> InFile(const QString& folder) {
    const TEventFile file = ReadEventFile(AlarmFilePath(folder, kDevice, QDate::currentDate()));
    EXPECT_EQ(file.Unreadable, 0);
    return file.Events;
}

// A stream of records as the model (or the journal's replay) would hold them.
struct TRecords {
    // The pointers Add returns lead into this stream, so a TRecords must outlive every use of
    // them.
    TMeasStream Stream{kDevice};
    // Returns the whole stream, not just the records added now, because Replay wants all of the
    // day's records. They come oldest first only if the callers add them in order of time.
    std::vector<const TMeasItem*> Add(const std::vector<std::pair<QDateTime, double>>& values) {
        for (const auto& [time, value] : values) {
            TMeasItem* item = Stream.AddRecord();
            item->Time = time;
            item->Value = value;
            item->Temperature = 25;
        }
        std::vector<const TMeasItem*> all;
        for (int i = 0; i < Stream.RecordCount(); ++i)
            all.push_back(Stream.RecordByIndex(i));
        return all;
    }
};

} // namespace

TEST(LineAlarms, EventsReachTheFileAndAreReadBackWithTheActiveList) {
    QTemporaryDir dir;
    auto keeper = Keeper(dir.path(), PhHigh());
    std::vector<TAlarmEvent> heard;
    keeper->AddListener([&](const TAlarmEvent& e) { heard.push_back(e); });
    keeper->Feed(kDevice, At(0, 1), Ph(7));
    keeper->Feed(kDevice, At(0, 2), Ph(10.5)); // H and HH
    keeper->Feed(kDevice, At(0, 3), Ph(9.5));  // HH clears, H stays
    // HH cleared at 0:03 but was not acknowledged, so it is still listed and can be. That done, it
    // leaves the list, and the second attempt finds nothing.
    ASSERT_TRUE(keeper->Acknowledge(kDevice, TAlarmKind::HighHigh, "ivanov"));
    EXPECT_FALSE(keeper->Acknowledge(kDevice, TAlarmKind::HighHigh, "petrov"));
    EXPECT_FALSE(keeper->Acknowledge(kDevice, TAlarmKind::Low, "petrov"));

    // H raised, HH raised, HH cleared and one acknowledgement. The two refused acknowledgements
    // make no event.
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].Kind, TAlarmKind::High);
    EXPECT_EQ(heard[0].Time, At(0, 2));
    EXPECT_EQ(heard[0].Serial, "0A1B2C");
    EXPECT_EQ(heard[0].Text, "pH 10,50 выше H 9,00");
    EXPECT_EQ(heard[1].Kind, TAlarmKind::HighHigh);
    EXPECT_EQ(heard[2].Transition, TTransition::Cleared);
    EXPECT_EQ(heard[3].Transition, TTransition::Acknowledged);
    EXPECT_EQ(heard[3].User, "ivanov");
    // The file, the listeners and TodayEvents must agree in content and order.
    EXPECT_EQ(InFile(dir.path()), heard);
    EXPECT_EQ(keeper->TodayEvents(), heard);

    // HH cleared and acknowledged has left the list; H is active and not acknowledged.
    ASSERT_EQ(keeper->ActiveAlarms().size(), 1u);
    EXPECT_EQ(keeper->ActiveAlarms()[0].Kind, TAlarmKind::High);
    ASSERT_NE(keeper->WorstActive(kDevice), nullptr);
    EXPECT_EQ(keeper->WorstActive(kDevice)->Kind, TAlarmKind::High);
    EXPECT_EQ(keeper->WorstActive(kDevice + 1), nullptr);

    auto again = Restarted(dir.path());
    EXPECT_EQ(again->TodayEvents(), heard);
    ASSERT_EQ(again->ActiveAlarms().size(), 1u);
    // Since is the time of the raising event in the file, not of the restart.
    EXPECT_EQ(again->ActiveAlarms()[0].Since, At(0, 2));
    EXPECT_EQ(again->Settings(kDevice), PhHigh());
    // The restored H is active: a value above it raises nothing, one back inside clears it.
    std::vector<TAlarmEvent> later;
    again->AddListener([&](const TAlarmEvent& e) { later.push_back(e); });
    again->Feed(kDevice, At(0, 4), Ph(9.6));
    EXPECT_TRUE(later.empty());
    again->Feed(kDevice, At(0, 5), Ph(7));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].Transition, TTransition::Cleared);
    // Cleared but not acknowledged: still listed, inactive.
    ASSERT_EQ(again->ActiveAlarms().size(), 1u);
    EXPECT_FALSE(again->ActiveAlarms()[0].Active);
    // An alarm waiting only for its acknowledgement is still listed but no longer counts as active
    // here.
    EXPECT_EQ(again->WorstActive(kDevice), nullptr);
    EXPECT_TRUE(again->Acknowledge(kDevice, TAlarmKind::High, "ivanov"));
    EXPECT_TRUE(again->ActiveAlarms().empty());
}

TEST(LineAlarms, RefusedAppendKeepsTheEventsAndRetriesInOrder) {
    QTemporaryDir dir;
    auto keeper = Keeper(dir.path(), PhHigh());
    keeper->Feed(kDevice, At(0, 1), Ph(9.5)); // written
    // Fails part of the way rather than at the first byte, so the append breaks off inside a line
    // and what was begun has to be taken back.
    fileio::TWriteCall failing = filetest::FailingAfter(10);
    keeper->SetWriteCall(failing);
    keeper->Feed(kDevice, At(0, 2), Ph(7));    // cleared: refused
    keeper->Feed(kDevice, At(0, 3), Ph(10.5)); // H, HH: held behind it
    // H cleared, H raised and HH raised. Once an event is held, later ones queue behind it,
    // otherwise the file would show a raise before the clear that came first.
    EXPECT_EQ(keeper->PendingCount(), 3u);
    EXPECT_TRUE(keeper->FileError().startsWith("Тревоги не записаны в файл"))
        << keeper->FileError().toStdString();
    EXPECT_TRUE(keeper->FileError().contains("ENOSPC")) << keeper->FileError().toStdString();
    // The file is as before the refused append: whole lines only.
    ASSERT_EQ(InFile(dir.path()).size(), 1u);
    EXPECT_EQ(
        filetest::ReadAll(AlarmFilePath(dir.path(), kDevice, QDate::currentDate())).count('\n'), 1);

    keeper->Retry();
    // A retry that fails again must neither drop events nor add them twice.
    EXPECT_EQ(keeper->PendingCount(), 3u);
    // An empty call brings the ordinary writing back.
    keeper->SetWriteCall({});
    keeper->Retry();
    EXPECT_EQ(keeper->PendingCount(), 0u);
    // The message goes away by itself once nothing is left waiting.
    EXPECT_EQ(keeper->FileError(), "");
    // TodayEvents held the events all along, so being equal means that each reached the file once
    // and in order.
    EXPECT_EQ(InFile(dir.path()), keeper->TodayEvents());
    ASSERT_EQ(InFile(dir.path()).size(), 4u);
    EXPECT_EQ(InFile(dir.path())[1].Transition, TTransition::Cleared);
}

TEST(LineAlarms, EventsStillRefusedAtTheEndArePutAsideOrSaidNeverDropped) {
    QTemporaryDir dir, unsaved;
    auto keeper = Keeper(dir.path(), PhHigh());
    EXPECT_TRUE(keeper->PutAside(unsaved.path()).isEmpty()); // nothing waiting: nothing to say
    keeper->SetWriteCall(filetest::FailingAfter(0));
    keeper->Feed(kDevice, At(0, 1), Ph(9.5)); // H raised, refused
    ASSERT_EQ(keeper->PendingCount(), 1u);
    // Kept as a copy to build the expected line from once PutAside has emptied the queue.
    const TAlarmEvent event = keeper->TodayEvents().at(0);

    // The unsaved folder refuses too: the event itself is said, as its file line.
    QStringList said = keeper->PutAside(unsaved.path());
    // Nothing stays queued even though both folders refused: the events are handed over as text,
    // and the caller has to output the returned lines.
    EXPECT_EQ(keeper->PendingCount(), 0u);
    // One line with the reason, then one for the single event.
    ASSERT_EQ(said.size(), 2);
    EXPECT_TRUE(said[0].startsWith("события тревог не записаны: ")) << said[0].toStdString();
    EXPECT_EQ(said[1], "событие тревоги потеряно: " + EventLine(event));

    // The unsaved folder takes it: the same line in the same day file there.
    auto second = Keeper(dir.path(), PhHigh());
    second->SetWriteCall(filetest::FailingAfter(0));
    // The first keeper's event never reached the file, so this keeper starts with no active alarm
    // and 9.5 raises H anew.
    second->Feed(kDevice, At(0, 1), Ph(9.5));
    ASSERT_EQ(second->PendingCount(), 1u);
    const QString file = AlarmFilePath(unsaved.path(), kDevice, QDate::currentDate());
    // Only the program's own folder is full: the write call fails for it alone.
    second->SetWriteCall([folder = dir.path()](int fd, const void* data, size_t size) -> ssize_t {
        // The write call sees only a descriptor. On Linux the link under /proc/self/fd names the
        // open file, which tells the two folders apart.
        const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
        if (path.startsWith(folder)) {
            // Answers as write does on a full disk, so the caller sees an ordinary failure with
            // its errno.
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    });
    // Tries the keeper's own folder once more before turning to the unsaved one. Both go through
    // the same write call, which is why it has to tell them apart.
    said = second->PutAside(unsaved.path());
    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(said[1], "событие тревоги сохранено в " + file);
    // What was put aside is an ordinary day file, readable by the same reader.
    const TEventFile back = ReadEventFile(file);
    ASSERT_EQ(back.Events.size(), 1u);
    EXPECT_EQ(back.Events[0], second->TodayEvents().at(0));
}

TEST(LineAlarms, RestartAfterAKillEvaluatesWhatTheFilesDoNotHoldOnce) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<QDateTime, double>> BeforeKill; // evaluated, events in the file
        std::vector<std::pair<QDateTime, double>> Lost;       // journalled, no event written
        std::vector<TTransition> Expected;                    // raised at the restart
        // A lost event is stamped with its record's time, not with that of the restart. Left empty
        // where no event is expected.
        QDateTime FirstTime;
    };
    // In "clear lost", 9.6 is still above H and brings nothing, so the first event is the clear at
    // 0:03. In the last case 8.9 is inside the deadband, above 8.8, and the alarm stays.
    const std::vector<TCase> table = {
        {"raise lost", {{At(0, 1), 7}}, {{At(0, 2), 9.5}}, {TTransition::Raised}, At(0, 2)},
        {"clear lost",
         {{At(0, 1), 9.5}},
         {{At(0, 2), 9.6}, {At(0, 3), 7}},
         {TTransition::Cleared},
         At(0, 3)},
        {"nothing lost", {{At(0, 1), 9.5}, {At(0, 2), 7}}, {}, {}, {}},
        {"lost readings bring no change", {{At(0, 1), 9.5}}, {{At(0, 2), 8.9}}, {}, {}},
    };
    for (const TCase& c : table) {
        QTemporaryDir dir;
        TRecords records;
        {
            // Lives only in this block, so it is gone before the lost records are added and can
            // write nothing for them.
            auto keeper = Keeper(dir.path(), PhHigh());
            for (const TMeasItem* r : records.Add(c.BeforeKill))
                keeper->Feed(*r);
        }
        const size_t written = InFile(dir.path()).size();
        // Added to the stream but never fed, like records that reached the journal just before a
        // kill.
        const std::vector<const TMeasItem*> all = records.Add(c.Lost);

        auto restarted = Restarted(dir.path());
        std::vector<TAlarmEvent> heard;
        // Has to be added before Replay, which tells its events while it runs.
        restarted->AddListener([&](const TAlarmEvent& e) { heard.push_back(e); });
        restarted->Replay(kDevice, all);
        ASSERT_EQ(heard.size(), c.Expected.size()) << c.Name;
        for (size_t i = 0; i < heard.size(); ++i)
            EXPECT_EQ(heard[i].Transition, c.Expected[i]) << c.Name;
        if (!heard.empty()) {
            EXPECT_EQ(heard[0].Time, c.FirstTime) << c.Name;
        }
        // Events raised by Replay go to the file as well. That moves the device's newest event
        // forward and keeps the next restart from raising them again.
        EXPECT_EQ(InFile(dir.path()).size(), written + c.Expected.size()) << c.Name;

        // Once: a second restart on the same records adds nothing.
        auto second = Restarted(dir.path());
        size_t more = 0;
        second->AddListener([&](const TAlarmEvent&) { ++more; });
        second->Replay(kDevice, all);
        EXPECT_EQ(more, 0u) << c.Name;
    }
}

TEST(LineAlarms, ReplayKeepsTheRunTowardsTheDelay) {
    QTemporaryDir dir;
    TDeviceAlarmSettings settings = PhHigh();
    // Three readings in a row past H are needed, so the run itself has to survive the restart.
    settings.Delay = 3;
    TRecords records;
    const std::vector<const TMeasItem*> all = records.Add({{At(0, 0), 9.5},
                                                           {At(0, 0, 30), 9.5},
                                                           {At(0, 1), 9.5}, // raised
                                                           {At(0, 2), 7},   // cleared
                                                           {At(0, 2, 40), 9.5}});
    {
        auto keeper = Keeper(dir.path(), settings);
        for (const TMeasItem* r : all)
            keeper->Feed(*r);
    }
    // The raise at 0:01 and the clear at 0:02. The reading at 0:02:40 is a run of one and makes no
    // event.
    ASSERT_EQ(InFile(dir.path()).size(), 2u);
    auto restarted = Restarted(dir.path());
    std::vector<TAlarmEvent> heard;
    restarted->AddListener([&](const TAlarmEvent& e) { heard.push_back(e); });
    restarted->Replay(kDevice, all);
    EXPECT_TRUE(heard.empty());
    // The reading past H after the file's newest event counts: two more make three.
    restarted->Feed(kDevice, At(0, 3), Ph(9.5));
    EXPECT_TRUE(heard.empty());
    // The third of the run after 0:02:40 and 0:03. Had the restart forgotten the first, this would
    // be only the second and would raise nothing.
    restarted->Feed(kDevice, At(0, 4), Ph(9.5));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].Transition, TTransition::Raised);
    // The stamp is that of the reading that completes the run, not of the one that began it.
    EXPECT_EQ(heard[0].Time, At(0, 4));
}

TEST(LineAlarms, NewSettingsClearTheKindsNoLongerSet) {
    QTemporaryDir dir;
    auto keeper = Keeper(dir.path(), PhHigh());
    keeper->Feed(kDevice, At(0, 1), Ph(10.5)); // H and HH
    TDeviceAlarmSettings noHigh = PhHigh();
    // HH is active but no longer has a limit, so no later reading could clear it; SetSettings has
    // to do so itself.
    noHigh.HighHigh.reset();
    noHigh.High = 9.2;
    std::vector<TAlarmEvent> heard;
    keeper->AddListener([&](const TAlarmEvent& e) { heard.push_back(e); });
    ASSERT_EQ(keeper->SetSettings(kDevice, noHigh), "");
    // The clear comes from SetSettings alone, with no reading fed in between.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].Kind, TAlarmKind::HighHigh);
    EXPECT_EQ(heard[0].Transition, TTransition::Cleared);
    // H stays raised with the new limit.
    keeper->Feed(kDevice, At(0, 2), Ph(9.3));
    // 9.3 is past the new H of 9.2, so a second raise would be heard here if changing the settings
    // had forgotten that H is active.
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(keeper->Settings(kDevice), noHigh);

    // Settings the file could not take are not used.
    fileio::SetWriteCall(filetest::FailingAfter(0));
    TDeviceAlarmSettings off = noHigh;
    off.Enabled = false;
    const QString error = keeper->SetSettings(kDevice, off);
    // Put back at once, as this call is shared by the whole process, unlike the one given to a
    // keeper.
    fileio::SetWriteCall({});
    EXPECT_FALSE(error.isEmpty());
    // The file is written first and the settings are taken over only when that succeeds, so what
    // is in use and what a restart would read stay the same.
    EXPECT_EQ(keeper->Settings(kDevice), noHigh);
}

TEST(LineAlarms, DamagedLinesOfTheFileAreCountedAndSkipped) {
    QTemporaryDir dir;
    {
        auto keeper = Keeper(dir.path(), PhHigh());
        keeper->Feed(kDevice, At(0, 1), Ph(9.5));
    }
    const QString file = AlarmFilePath(dir.path(), kDevice, QDate::currentDate());
    QByteArray bytes = filetest::ReadAll(file);
    // The first line lacks the fields of an event; the second has them but gives the hour as 25.
    // Both must be counted, hence the 2 in the warning.
    bytes += "garbage;line\r\n18.12.2026;25:00:00;3;x;H;возникла;1;t;\r\n";
    ASSERT_TRUE(filetest::WriteFile(file, bytes));
    // Made directly, because Restarted expects Load to give no warnings. The serial function may
    // be empty here, as no new event is raised.
    TLineAlarms keeper(dir.path(), {});
    const QStringList warnings = keeper.Load(QDate::currentDate());
    // One warning for the file with the count of its lines, not one for each line.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0],
              QStringLiteral("Файл тревог %1: пропущено нечитаемых строк: 2.").arg(file));
    EXPECT_EQ(keeper.ActiveAlarms().size(), 1u);
}

TEST(LineAlarms, AnAlarmOfAnEarlierDayStaysActiveAcrossARestart) {
    QTemporaryDir dir;
    const QDate today = QDate::currentDate();
    // Serial, text and user stay empty; such events must still be written and read back.
    auto event = [](const QDate& day, TAlarmKind kind, TTransition transition) {
        TAlarmEvent e;
        e.Time = QDateTime(day, QTime(23, 0));
        e.Device = kDevice;
        e.Kind = kind;
        e.Transition = transition;
        return e;
    };
    const QDate threeDaysAgo = today.addDays(-3);
    // Written straight to the file, since a keeper would have had to run on that day.
    ASSERT_TRUE(AppendEvents(AlarmFilePath(dir.path(), kDevice, threeDaysAgo),
                             {event(threeDaysAgo, TAlarmKind::High, TTransition::Raised),
                              event(threeDaysAgo, TAlarmKind::HighHigh, TTransition::Raised)},
                             nullptr));
    const QDate yesterday = today.addDays(-1);
    // Closes the HH raised two days earlier in another file. This works only if the days are read
    // oldest first: in the other order the raise would come last and leave HH listed.
    ASSERT_TRUE(AppendEvents(AlarmFilePath(dir.path(), kDevice, yesterday),
                             {event(yesterday, TAlarmKind::HighHigh, TTransition::Cleared),
                              event(yesterday, TAlarmKind::HighHigh, TTransition::Acknowledged)},
                             nullptr));
    // There is no file for the day before yesterday, and Restarted also checks that such a gap
    // brings no warning.
    auto keeper = Restarted(dir.path());
    ASSERT_EQ(keeper->ActiveAlarms().size(), 1u);
    EXPECT_EQ(keeper->ActiveAlarms()[0].Kind, TAlarmKind::High);
    // The alarm keeps the day it was raised, however many day files lie between.
    EXPECT_EQ(keeper->ActiveAlarms()[0].Since.date(), threeDaysAgo);
    // Today's events are today's only.
    EXPECT_TRUE(keeper->TodayEvents().empty());
}

TEST(LineAlarms, SettingsOfOneDeviceKeepTheOthersAlsoBeforeLoad) {
    QTemporaryDir dir;
    // The keeper is dropped at once; it is wanted only for the alarms.ini it leaves with the
    // settings of kDevice.
    Keeper(dir.path(), PhHigh());
    TLineAlarms fresh(dir.path(), {});
    TDeviceAlarmSettings other;
    other.Enabled = true;
    other.Low = 1;
    // The file is written whole, so without Load the keeper must first take in what it already
    // holds, or the section of kDevice would be lost.
    ASSERT_EQ(fresh.SetSettings(kDevice + 1, other), "");
    QStringList errors;
    const TAlarmSettingsFile file = ReadAlarmSettings(AlarmSettingsPath(dir.path()), &errors);
    EXPECT_EQ(file.Devices.at(kDevice), PhHigh());
    EXPECT_EQ(file.Devices.at(kDevice + 1), other);
}

TEST(AlarmFile, LineRoundTripAndPath) {
    TAlarmEvent event;
    event.Time = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1));
    event.Device = 12;
    // A separator inside a field makes the writer quote it, and the quotes inside Text below have
    // to survive as well.
    event.Serial = "0A;1B";
    event.Kind = TAlarmKind::DeviceStatus;
    event.Transition = TTransition::Acknowledged;
    // Written with a decimal comma, -0,125, and read back as the same number.
    event.Value = -0.125;
    event.Text = "текст \"в кавычках\"; и точка с запятой";
    event.User = "иванов";
    const QString line = EventLine(event);
    EXPECT_TRUE(
        line.startsWith("07.03.2026;09:05:01;12;\"0A;1B\";Состояние прибора;квитирована;-0,125;"))
        << line.toStdString();
    EXPECT_EQ(ParseEventLine(line), event);
    // The file name has no leading zeros, 7_3_2026, while the date inside a line does, 07.03.2026.
    EXPECT_EQ(AlarmFilePath("/f", 12, QDate(2026, 3, 7)), "/f/Тревоги/12/7_3_2026.csv");
    // In order: an empty line, one field too few, an unknown kind, an unknown transition and a
    // device that is no number. An event without a user still needs the last semicolon, which the
    // second line lacks.
    for (const char* bad :
         {"", "07.03.2026;09:05:01;12;x;H;возникла;1;t", "07.03.2026;09:05:01;12;x;Z;возникла;1;t;",
          "07.03.2026;09:05:01;12;x;H;пришла;1;t;", "07.03.2026;09:05:01;a;x;H;возникла;1;t;"})
        EXPECT_FALSE(ParseEventLine(QString::fromUtf8(bad))) << bad;
}
