// The time axis: the step grows from seconds to days with the span, ticks fall on whole
// multiples of the step in local time, and labels carry the date where the day changes.
#include "TimeTicks.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>

namespace {

double At(int day, int hour, int minute, int second = 0) {
    return double(QDateTime(QDate(2026, 3, day), QTime(hour, minute, second)).toSecsSinceEpoch());
}

TEST(TimeTicks, StepAndLabelsFollowTheSpan) {
    struct TCase {
        const char* Name;
        double T0, T1;
        int MaxTicks;
        int Step;
        QString FirstLabel;
        QString SecondLabel;
    };
    const std::vector<TCase> cases{
        {"a minute", At(5, 10, 0, 3), At(5, 10, 1, 3), 10, 10, "05.03\n10:00:10", "10:00:20"},
        {"an hour", At(5, 10, 7), At(5, 11, 7), 10, 10 * 60, "05.03\n10:10", "10:20"},
        {"a day", At(5, 0, 30), At(6, 0, 30), 10, 3 * 3600, "05.03\n03:00", "06:00"},
        {"over midnight", At(5, 22, 0), At(6, 2, 0), 10, 30 * 60, "05.03\n22:00", "22:30"},
        {"a week", At(1, 12, 0), At(8, 12, 0), 10, 86400, "02.03", "03.03"},
        // Several days a tick: whole multiples of the step counted in local days.
        {"a month", At(1, 0, 0), At(31, 0, 0), 10, 5 * 86400, "03.03", "08.03"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(plot::TimeStep(c.T0, c.T1, c.MaxTicks), c.Step);
        const auto ticks = plot::TimeTicks(c.T0, c.T1, c.MaxTicks);
        ASSERT_GE(ticks.size(), 2u);
        EXPECT_LE(int(ticks.size()), c.MaxTicks);
        EXPECT_EQ(ticks[0].Label, c.FirstLabel);
        EXPECT_EQ(ticks[1].Label, c.SecondLabel);
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i].T, c.T0);
            EXPECT_LE(ticks[i].T, c.T1);
            if (i > 0) {
                EXPECT_EQ(ticks[i].T - ticks[i - 1].T, c.Step);
            }
        }
    }
}

TEST(TimeTicks, DateWhereTheDayChanges) {
    const auto ticks = plot::TimeTicks(At(5, 20, 0), At(6, 4, 0), 10);
    int dated = 0;
    for (const auto& tick : ticks)
        dated += tick.Label.contains('\n') ? 1 : 0;
    EXPECT_EQ(dated, 2); // the first tick and midnight
    bool midnight = false;
    for (const auto& tick : ticks)
        midnight = midnight || tick.Label == "06.03\n00:00";
    EXPECT_TRUE(midnight);
}

TEST(TimeTicks, NoneForEmptyOrFarOutWindows) {
    const double t = At(5, 12, 0);
    EXPECT_TRUE(plot::TimeTicks(t, t, 5).empty());
    EXPECT_TRUE(plot::TimeTicks(t + 60, t, 5).empty());
    EXPECT_TRUE(plot::TimeTicks(t, t + 60, 0).empty());
    // The measurement chart zoomed out thirty-odd times from an hour.
    EXPECT_TRUE(plot::TimeTicks(-4e13, 4e13, 5).empty());
    EXPECT_TRUE(plot::TimeTicks(t, 1e300, 5).empty());
    EXPECT_TRUE(plot::TimeTicks(std::nan(""), t, 5).empty());
    // Still ticks (a week apart) at a 200-year view around now.
    EXPECT_FALSE(plot::TimeTicks(t - 3e9, t + 3e9, 5).empty());
}

} // namespace
