// The report's alarm and change lines come from the files the program keeps: events of the
// report's days only (a day before and after is left out), each kind and transition named, time
// in alarm from the events read back, a change's outcome with the analyser's reply, an unread
// value said so, and damaged lines counted in the warnings.
#include "ReportSources.h"
#include "AlarmFile.h"
#include "AlarmKeeper.h"
#include "ChangeLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QDate kDay(2026, 11, 4);

alarms::TAlarmEvent Event(const QDateTime& time, alarms::TTransition t, const QString& user = {}) {
    alarms::TAlarmEvent e;
    e.Time = time;
    e.Device = 2;
    e.Serial = "0A1B2C";
    e.Kind = alarms::TAlarmKind::High;
    e.Transition = t;
    e.Value = 9.12;
    e.Text = "pH 9,12 выше H 9,00";
    e.User = user;
    return e;
}

TEST(ReportSources, AlarmEventsOfTheDaysOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto append = [&](const QDate& day, const std::vector<alarms::TAlarmEvent>& events) {
        const QString file = alarms::AlarmFilePath(dir.path(), 2, day);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QString error;
        ASSERT_TRUE(alarms::AppendEvents(file, events, &error)) << error.toStdString();
    };
    append(kDay.addDays(-1),
           {Event(QDateTime(kDay.addDays(-1), QTime(23, 0)), alarms::TTransition::Raised)});
    append(kDay, {Event(QDateTime(kDay, QTime(10, 0)), alarms::TTransition::Raised),
                  Event(QDateTime(kDay, QTime(10, 5)), alarms::TTransition::Acknowledged, "ivanov"),
                  Event(QDateTime(kDay, QTime(11, 30)), alarms::TTransition::Cleared)});
    append(kDay.addDays(1),
           {Event(QDateTime(kDay.addDays(1), QTime(1, 0)), alarms::TTransition::Cleared)});
    {
        QFile f(alarms::AlarmFilePath(dir.path(), 2, kDay));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("обрыв строки\r\n");
    }

    QStringList warnings;
    const std::vector<report::TAlarmLine> lines =
        report::AlarmLines(dir.path(), 2, kDay, kDay, &warnings);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Time, QDateTime(kDay, QTime(10, 0)));
    EXPECT_EQ(lines[0].What, report::TAlarmLine::TWhat::Raised);
    EXPECT_EQ(lines[0].KindText, "H");
    EXPECT_EQ(lines[0].WhatText, "возникла");
    EXPECT_EQ(lines[0].Text, "pH 9,12 выше H 9,00");
    EXPECT_EQ(lines[1].What, report::TAlarmLine::TWhat::Acknowledged);
    EXPECT_EQ(lines[1].User, "ivanov");
    EXPECT_EQ(lines[2].What, report::TAlarmLine::TWhat::Cleared);
    EXPECT_EQ(lines[0].Kind, lines[2].Kind);
    EXPECT_EQ(report::SecondsInAlarm(lines, QDateTime(kDay, QTime(0, 0)),
                                     QDateTime(kDay.addDays(1), QTime(0, 0))),
              5400);
    EXPECT_EQ(warnings, QStringList{"Пропущено строк файлов тревог: 1"});

    // Raised the day before and cleared only the day after: active when the day begins, and
    // not when the day after begins.
    EXPECT_EQ(report::ActiveAtStart(dir.path(), 2, kDay), std::vector<int>{lines[0].Kind});
    EXPECT_TRUE(report::ActiveAtStart(dir.path(), 2, kDay.addDays(2)).empty());

    // A device without alarm files has none, and nothing to warn of.
    warnings.clear();
    EXPECT_TRUE(report::AlarmLines(dir.path(), 5, kDay, kDay, &warnings).empty());
    EXPECT_TRUE(warnings.isEmpty());
}

TEST(ReportSources, ChangeLinesWithOutcomeAndUnreadValues) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    changes::TChangeRecord answered{
        QDateTime(kDay, QTime(9, 15)), "ivanov", 2, "0A1B2C", "Демпфирование", "2", "5",
        changes::TOutcome::Answered,   {}};
    changes::TChangeRecord refused{QDateTime(kDay, QTime(9, 16)),
                                   "ivanov",
                                   2,
                                   "0A1B2C",
                                   "Верхний предел",
                                   {},
                                   "20",
                                   changes::TOutcome::Refused,
                                   "Значение слишком велико"};
    changes::TChangeRecord otherDay = answered;
    otherDay.Time = otherDay.Time.addDays(2);
    QString error;
    ASSERT_TRUE(changes::Append(dir.path(), 2, {answered, refused, otherDay}, &error))
        << error.toStdString();

    QStringList warnings;
    const std::vector<report::TChangeLine> lines =
        report::ChangeLines(dir.path(), 2, kDay, kDay, &warnings);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Time, QDateTime(kDay, QTime(9, 15)));
    EXPECT_EQ(lines[0].User, "ivanov");
    EXPECT_EQ(lines[0].Setting, "Демпфирование");
    EXPECT_EQ(lines[0].Before, "2");
    EXPECT_EQ(lines[0].After, "5");
    EXPECT_EQ(lines[0].Outcome, changes::OutcomeText(changes::TOutcome::Answered));
    EXPECT_EQ(lines[1].Before, changes::NotReadText());
    EXPECT_EQ(lines[1].Outcome,
              changes::OutcomeText(changes::TOutcome::Refused) + ": Значение слишком велико");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
