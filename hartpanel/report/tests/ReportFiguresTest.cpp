// The report's figures: statistics over a series with failures and other units, and the time in
// alarm as the union of each kind's stretches within the period.
#include "ReportFigures.h"

#include <gtest/gtest.h>

namespace {

using report::TAlarmLine;
using TWhat = TAlarmLine::TWhat;

// The period is one whole day, 86400 seconds, and At() gives times within that day.
const QDateTime kFrom(QDate(2026, 12, 1), QTime(0, 0));
const QDateTime kTo(QDate(2026, 12, 2), QTime(0, 0));

QDateTime At(int hour, int minute = 0) {
    return QDateTime(QDate(2026, 12, 1), QTime(hour, minute));
}

// The minute counts from 10:00. By default the reading is a success with a known unit of kind 0,
// so a test spells out only what differs.
history::TReading Reading(int minute, double value, double temperature, uint8_t kind = 0,
                          uint16_t status = 0, bool unknown = false) {
    history::TReading r;
    r.TimeMs = At(10, minute).toMSecsSinceEpoch();
    r.Value = value;
    r.Temperature = temperature;
    r.UnitKind = kind;
    r.Status = status;
    r.UnitUnknown = unknown;
    return r;
}

TEST(ReportFigures, StatisticsLeaveOutFailuresAndOtherUnits) {
    history::TSeries s;
    // Eight readings: two fail, and of the six answers the one of kind 1 and the guessed one go to
    // OtherUnit. That leaves 7.0, 9.5, 6.5 and 6.5 for the value.
    s.Readings = {Reading(0, 7.0, 20.0), Reading(1, 0, 0, 0, 0xFFFF), // no answer
                  Reading(2, 9.5, 25.0), Reading(3, 120, 21.0, 1), // a reading in mV: counted apart
                  Reading(4, 6.5, 22.0), Reading(5, 0, 0, 0, 0x0005), // refused by the analyser
                  Reading(6, 6.5, 19.0), Reading(7, 8.0, 23.0, 0, 0, true)}; // unit only guessed
    const report::TFigures f = report::Compute(s);
    EXPECT_EQ(f.Readings, 6);
    EXPECT_EQ(f.Failed, 2);
    ASSERT_TRUE(f.UnitKind.has_value());
    EXPECT_EQ(*f.UnitKind, 0);
    EXPECT_EQ(f.OtherUnit, 2);
    EXPECT_EQ(f.Value.Count, 4);
    EXPECT_DOUBLE_EQ(f.Value.Min, 6.5);
    EXPECT_EQ(f.Value.MinAt, At(10, 4)); // the first of two equal lows
    // 120 would be the maximum if the reading of kind 1 were let in.
    EXPECT_DOUBLE_EQ(f.Value.Max, 9.5);
    EXPECT_EQ(f.Value.MaxAt, At(10, 2));
    EXPECT_DOUBLE_EQ(f.Value.Mean, (7.0 + 9.5 + 6.5 + 6.5) / 4);
    // The 8.0 at minute 7 comes later but has a guessed unit, so the last value is the one from
    // minute 6.
    EXPECT_DOUBLE_EQ(f.Value.Last, 6.5);
    EXPECT_EQ(f.Value.LastAt, At(10, 6));
    EXPECT_EQ(f.Temperature.Count, 6); // every answer has a temperature
    EXPECT_DOUBLE_EQ(f.Temperature.Min, 19.0);
    EXPECT_DOUBLE_EQ(f.Temperature.Max, 25.0);
    // Comes from the reading with the guessed unit: its temperature counts although its value
    // doesn't.
    EXPECT_DOUBLE_EQ(f.Temperature.Last, 23.0);
}

// The failed poll carries zeros as value and temperature; counts of 0 show that they didn't reach
// the statistics.
TEST(ReportFigures, NoReadingsNoUnit) {
    history::TSeries s;
    s.Readings = {Reading(0, 0, 0, 0, 0xFFFF)};
    const report::TFigures f = report::Compute(s);
    EXPECT_EQ(f.Readings, 0);
    EXPECT_EQ(f.Failed, 1);
    EXPECT_FALSE(f.UnitKind.has_value());
    EXPECT_EQ(f.Value.Count, 0);
    EXPECT_EQ(f.Temperature.Count, 0);
}

// Kind 0 is looked at first with one reading, and kind 1 must then replace it with two. The mean
// is (100 + 110) / 2, without the 7.
TEST(ReportFigures, TheMostFrequentUnitWins) {
    history::TSeries s;
    s.Readings = {Reading(0, 100, 20, 1), Reading(1, 7, 20, 0), Reading(2, 110, 20, 1)};
    const report::TFigures f = report::Compute(s);
    EXPECT_EQ(*f.UnitKind, 1);
    EXPECT_EQ(f.OtherUnit, 1);
    EXPECT_DOUBLE_EQ(f.Value.Mean, 105);
}

// Events are given in the order in which they are passed on, which need not be by time; Seconds is
// the expected result for the period from kFrom to kTo.
struct TAlarmCase {
    const char* Name;
    std::vector<TAlarmLine> Events;
    int64_t Seconds;
};

// The text fields stay empty, because SecondsInAlarm looks only at kind, transition and time.
TAlarmLine Event(int kind, TWhat what, const QDateTime& time) {
    TAlarmLine e;
    e.Kind = kind;
    e.What = what;
    e.Time = time;
    return e;
}

// No kinds are given as active at the start, so a stretch from midnight can come only from the
// events. The overlapping pair gives 7200 for 1:00–3:00, where a plain sum would be 3600 + 5400 =
// 9000. In "a clear after a clear" the second clear must not count from midnight, which would give
// 10800. The clipped raise of the day before moves to 0:00 and leaves one hour.
TEST(ReportFigures, SecondsInAlarm) {
    const TAlarmCase cases[] = {
        {"none", {}, 0},
        {"raised and cleared",
         {Event(2, TWhat::Raised, At(1)), Event(2, TWhat::Cleared, At(2))},
         3600},
        {"acknowledging changes nothing",
         {Event(2, TWhat::Raised, At(1)), Event(2, TWhat::Acknowledged, At(1, 30)),
          Event(2, TWhat::Cleared, At(2))},
         3600},
        {"still raised at the end", {Event(3, TWhat::Raised, At(23))}, 3600},
        {"cleared first: raised before the period", {Event(1, TWhat::Cleared, At(0, 30))}, 1800},
        {"two kinds overlapping count once",
         {Event(2, TWhat::Raised, At(1)), Event(3, TWhat::Raised, At(1, 30)),
          Event(2, TWhat::Cleared, At(2)), Event(3, TWhat::Cleared, At(3))},
         7200},
        {"two kinds apart add up",
         {Event(2, TWhat::Raised, At(1)), Event(2, TWhat::Cleared, At(2)),
          Event(7, TWhat::Raised, At(5)), Event(7, TWhat::Cleared, At(5, 10))},
         3600 + 600},
        {"a second raise while raised",
         {Event(2, TWhat::Raised, At(1)), Event(2, TWhat::Raised, At(1, 30)),
          Event(2, TWhat::Cleared, At(2))},
         3600},
        {"events out of order are sorted",
         {Event(2, TWhat::Cleared, At(2)), Event(2, TWhat::Raised, At(1))},
         3600},
        {"a clear after a clear",
         {Event(2, TWhat::Raised, At(1)), Event(2, TWhat::Cleared, At(2)),
          Event(2, TWhat::Cleared, At(3))},
         3600},
        {"outside the period is clipped",
         {Event(2, TWhat::Raised, At(1).addDays(-1)), Event(2, TWhat::Cleared, At(1))},
         3600},
    };
    // EXPECT lets the remaining cases run after a failure, and the name tells which one failed.
    for (const TAlarmCase& c : cases)
        EXPECT_EQ(report::SecondsInAlarm(c.Events, kFrom, kTo), c.Seconds) << c.Name;
}

// In the last check kind 2 is open from midnight. If its raise at 1:00 restarted the stretch, the
// result would be 3 hours instead of 4; kind 5, from 2:00 to 3:00, lies wholly inside and adds
// nothing.
TEST(ReportFigures, AlarmsActiveAtTheStartCountFromIt) {
    // Raised before the period: in alarm until its clear, or all through the period.
    EXPECT_EQ(report::SecondsInAlarm({Event(2, TWhat::Cleared, At(3))}, kFrom, kTo, {2}), 3 * 3600);
    // With no events at all, only the list of active kinds can produce these 24 hours; without it
    // the result would be 0.
    EXPECT_EQ(report::SecondsInAlarm({}, kFrom, kTo, {2}), 24 * 3600);
    // Its raise again in the period changes nothing; another kind's stretch inside it neither.
    EXPECT_EQ(
        report::SecondsInAlarm({Event(2, TWhat::Raised, At(1)), Event(5, TWhat::Raised, At(2)),
                                Event(5, TWhat::Cleared, At(3)), Event(2, TWhat::Cleared, At(4))},
                               kFrom, kTo, {2}),
        4 * 3600);
}

} // namespace
