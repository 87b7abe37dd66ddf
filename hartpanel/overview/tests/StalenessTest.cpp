// The age of a reading: twice its period, the line's loss, a device without a period, and the
// texts the window shows.
#include "Staleness.h"
#include "OverviewRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using overview::TAge;

// A fixed local moment, so that the date and time expected in the cell texts do not depend on the
// day of the run.
const QDateTime kNoon(QDate(2026, 3, 14), QTime(12, 0, 0));

QDateTime At(qint64 msFromNoon) {
    return kNoon.addMSecs(msFromNoon);
}

TEST(Staleness, AgeOfAReading) {
    struct TCase {
        const char* Name;
        qint64 Taken;    // ms from noon; INT64_MIN: no reading
        int PeriodMs;    //
        qint64 LineLost; // ms from noon; INT64_MIN: never
        qint64 Now;      // ms from noon
        TAge Age;
    };
    // Only the table's mark for an absent time; the loop turns it into an invalid QDateTime, which
    // is how AgeOf is told of one.
    constexpr qint64 kNever = INT64_MIN;
    constexpr int kMinute = 60000;
    // The cases stand on both sides of the limit: a period of 300 has the limit 600, so 601 is
    // old; one of 15 minutes has 30, tried at 29 and 31.
    const std::vector<TCase> cases = {
        {"no reading", kNever, kMinute, kNever, 0, TAge::None},
        {"just taken", 0, kMinute, kNever, 0, TAge::Current},
        {"one period", 0, kMinute, kNever, kMinute, TAge::Current},
        {"exactly two periods", 0, kMinute, kNever, 2 * kMinute, TAge::Current},
        {"past two periods", 0, kMinute, kNever, 2 * kMinute + 1, TAge::OldByAge},
        {"long period", 0, 15 * kMinute, kNever, 29 * kMinute, TAge::Current},
        {"long period, past", 0, 15 * kMinute, kNever, 31 * kMinute, TAge::OldByAge},
        {"short test period", 0, 300, kNever, 601, TAge::OldByAge},
        {"no period: a minute's", 0, 0, kNever, 2 * kMinute, TAge::Current},
        {"no period: past two minutes", 0, 0, kNever, 2 * kMinute + 1, TAge::OldByAge},
        {"line lost after the reading", 0, kMinute, 1000, 2000, TAge::OldByLineLoss},
        {"line lost at the reading's moment", 0, kMinute, 0, 10, TAge::OldByLineLoss},
        {"line lost before the reading", 1000, kMinute, 0, 2000, TAge::Current},
        {"lost and old: the loss tells", 0, kMinute, 1000, 10 * kMinute, TAge::OldByLineLoss},
        {"taken after a loss, then old", 5000, kMinute, 0, 5000 + 2 * kMinute + 1, TAge::OldByAge},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QDateTime taken = c.Taken == kNever ? QDateTime() : At(c.Taken);
        const QDateTime lost = c.LineLost == kNever ? QDateTime() : At(c.LineLost);
        // Called with date-times, this covers the conversion in MsOf as well as the rule in
        // AgeOfMs.
        EXPECT_EQ(overview::AgeOf(taken, c.PeriodMs, lost, At(c.Now)), c.Age);
    }
}

// OldFrom adds the limit while AgeOf compares with it, so the two could drift apart. This ties
// them: the moment returned is old and the millisecond before is current. Period 0 goes by the
// minute's limit, giving 120001 ms after noon.
TEST(Staleness, OldFromIsTheFirstOldMoment) {
    for (const int period : {0, 300, 60000, 15 * 60000}) {
        SCOPED_TRACE(period);
        const QDateTime from = overview::OldFrom(kNoon, period);
        // The empty braces are an invalid time: the line was never lost, so only the age can
        // decide.
        EXPECT_EQ(overview::AgeOf(kNoon, period, {}, from), TAge::OldByAge);
        EXPECT_EQ(overview::AgeOf(kNoon, period, {}, from.addMSecs(-1)), TAge::Current);
    }
}

// The age is set by hand and no time of day is passed, so the cell must go by the row's Age and
// not work it out again.
TEST(Staleness, TimeCellSaysWhyAReadingIsOld) {
    overview::TOverviewRow row;
    row.HasReading = true;
    row.ReadingTime = kNoon;
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    struct TCase {
        TAge Age;
        QDate Today;
        const char* Text;
    };
    // The date is put before the time only when the reading is not from today, as in the last
    // case, seen a day later.
    const std::vector<TCase> cases = {
        {TAge::Current, kNoon.date(), "12:00:00"},
        {TAge::OldByAge, kNoon.date(), "12:00:00 (устарело)"},
        {TAge::OldByLineLoss, kNoon.date(), "12:00:00 (устарело: связь потеряна)"},
        {TAge::OldByAge, kNoon.date().addDays(1), "14.03.2026 12:00:00 (устарело)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        row.Age = c.Age;
        EXPECT_EQ(overview::CellText(row, overview::kColTime, russian, c.Today),
                  QString::fromUtf8(c.Text));
    }
}

} // namespace
