// The time axis of the measurement chart by table: times to pixels, the long-pause rule, the
// samples the line is drawn from (breaks at failed polls and long pauses), and the ticks the
// chart asks for over minutes and days.
#include "ChartTimeLine.h"
#include "ChartGeometry.h"
#include "TimeTicks.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <limits>
#include <vector>

using namespace chart;

namespace {

const QDateTime kStart(QDate(2026, 12, 15), QTime(10, 0, 0));
const double kStartSeconds = double(kStart.toSecsSinceEpoch());
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 600 x 390 chart: the plot spans x 80..580 (500 px).
TEST(TimeAxis, SecondsToPixels) {
    struct TCase {
        const char* Name;
        double Span; // seconds from kStart shown
        double At;   // seconds from kStart
        int X;
    } cases[] = {
        {"hourStart", 3600, 0, 80},
        {"hourFifth", 3600, 720, 180},
        {"hourMiddle", 3600, 1800, 330},
        {"hourEnd", 3600, 3600, 580},
        {"beforeTheRange", 3600, -360, 30},
        // A quarter of a day: 500 * 21600 / 86400 = 125.
        {"dayQuarter", 86400, 21600, 205},
        // A second in a day is a fraction of a pixel: 500 / 86400 = 0.0058 -> 80.
        {"daySecond", 86400, 1, 80},
        // 500 * 40 / 60 = 333.33 -> 333.
        {"minute", 60, 40, 413},
    };
    for (const TCase& c : cases) {
        const TChartGeometry g(600, 390, {kStartSeconds, kStartSeconds + c.Span, 0, 1});
        EXPECT_EQ(g.ToPixelX(kStartSeconds + c.At), c.X) << c.Name;
        EXPECT_NEAR(g.ToValueX(c.X), kStartSeconds + c.At, c.Span / 500 / 2 + 1e-6) << c.Name;
    }
}

TEST(TimeAxis, PointSecondsAndSpan) {
    TChartPoint p;
    p.Time = kStart.addSecs(90);
    EXPECT_EQ(PointSeconds(p), kStartSeconds + 90);
    p.Time = kStart.addMSecs(250);
    EXPECT_EQ(PointSeconds(p), kStartSeconds + 0.25);
    p.Time = QDateTime();
    EXPECT_TRUE(std::isnan(PointSeconds(p)));

    const std::vector<double> times = {30, kNaN, 10, 20};
    const TTimeSpan span = TimeSpanOf(times);
    EXPECT_TRUE(span.Any);
    EXPECT_EQ(span.First, 10);
    EXPECT_EQ(span.Last, 30);
    EXPECT_FALSE(TimeSpanOf(std::vector<double>{kNaN}).Any);
    EXPECT_FALSE(TimeSpanOf({}).Any);
}

std::vector<double> Every(double step, int count, double from = 0) {
    std::vector<double> t;
    for (int i = 0; i < count; ++i)
        t.push_back(from + i * step);
    return t;
}

std::vector<double> Joined(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TimeAxis, LongPauses) {
    struct TCase {
        const char* Name;
        std::vector<double> Times;
        std::vector<size_t> Breaks; // indices with a long pause before them
    } cases[] = {
        {"steadyPoll", Every(10, 11), {}},
        // Eight hours without a reading in a ten-second poll.
        {"eightHourOutage", Joined(Every(10, 5), Every(10, 5, 40 + 28800)), {5}},
        // 130 s is over 2 minutes and over 3 x 10 s.
        {"twoMinutesInTenSeconds", Joined(Every(10, 5), Every(10, 4, 170)), {5}},
        // 100 s is over 3 x 10 s, but under 2 minutes.
        {"underTwoMinutes", Joined(Every(10, 5), Every(10, 4, 140)), {}},
        // In a one-minute poll, 170 s is under 3 x 60 s; 190 s is over.
        {"underThreePeriods", Joined(Every(60, 5), Every(60, 4, 240 + 170)), {}},
        {"overThreePeriods", Joined(Every(60, 5), Every(60, 4, 240 + 190)), {5}},
        // An hourly poll is joined hour to hour.
        {"hourlyPoll", Every(3600, 6), {}},
        // Nothing to compare a single pause with.
        {"twoPoints", {0, 28800}, {}},
        // Two outages close together: each is judged by the median of its neighbours, in which
        // the other counts once.
        {"twoOutages",
         Joined(Joined(Every(10, 4), Every(10, 3, 10000)), Every(10, 3, 20000)),
         {4, 7}},
        // Irregular polls by hand: 300 s against 30 s and 2070 s (median 1050) is not long,
        // 2070 s against 300 s and 30 s (median 165) is.
        {"byHand", {0, 300, 330, 2400}, {3}},
        // Polls within the same second: any pause over 2 minutes is long.
        {"sameSecond", {0, 0, 0, 0, 121, 121}, {4}},
        {"empty", {}, {}},
    };
    for (const TCase& c : cases) {
        const std::vector<bool> pauses = LongPauses(c.Times);
        ASSERT_EQ(pauses.size(), c.Times.size()) << c.Name;
        std::vector<size_t> breaks;
        for (size_t i = 0; i < pauses.size(); ++i)
            if (pauses[i])
                breaks.push_back(i);
        EXPECT_EQ(breaks, c.Breaks) << c.Name;
    }
}

TChartPoint P(double second, int kind, double value, double current = 0, bool valid = true) {
    TChartPoint p;
    p.Time = kStart.addMSecs(qint64(second * 1000));
    p.UnitKind = uint8_t(kind);
    p.Value = value;
    p.Current = current;
    p.Valid = valid;
    return p;
}

TEST(TimeAxis, LineSamples) {
    struct TSampleCase {
        double T; // seconds from kStart
        double V; // NaN: a break
    };
    struct TCase {
        const char* Name;
        std::vector<TChartPoint> Points;
        int Kind;
        std::vector<TSampleCase> Samples;
    };
    const TChartPoint failed = P(10, 0, 0, 0, false);
    TChartPoint timeless = P(5, 0, 9);
    timeless.Time = QDateTime();
    std::vector<TChartPoint> outage;
    for (int i = 0; i < 4; ++i)
        outage.push_back(P(i * 10, 0, 6 + i));
    outage.push_back(P(30 + 28800, 0, 10));
    const TCase cases[] = {
        {"failedPollBreaks", {P(0, 0, 6), failed, P(20, 0, 7)}, 0, {{0, 6}, {10, kNaN}, {20, 7}}},
        // A point of another kind is not drawn and does not break the line ...
        {"otherKindSkipped", {P(0, 0, 6), P(10, 1, 100), P(20, 0, 7)}, 0, {{0, 6}, {20, 7}}},
        // ... and in the loop current's view every point is drawn.
        {"currentOfEveryKind",
         {P(0, 0, 6, 4), P(10, 1, 100, 12), P(20, 0, 7, 20)},
         5,
         {{0, 4}, {10, 12}, {20, 20}}},
        {"concentrationInMgPerLitre", {P(0, 3, 0.0025)}, 3, {{0, 2.5}}},
        // Added out of time order (a clock set back): drawn in time order; equal times keep the
        // order of addition.
        {"timeOrder",
         {P(20, 0, 7), P(0, 0, 5), P(10, 0, 6), P(10, 0, 6.5)},
         0,
         {{0, 5}, {10, 6}, {10, 6.5}, {20, 7}}},
        {"longPauseBreaks",
         outage,
         0,
         {{0, 6}, {10, 7}, {20, 8}, {30, 9}, {28830, kNaN}, {28830, 10}}},
        {"timelessLeftOut", {P(0, 0, 6), timeless, P(10, 0, 7)}, 0, {{0, 6}, {10, 7}}},
    };
    for (const TCase& c : cases) {
        std::vector<double> seconds;
        for (const TChartPoint& p : c.Points)
            seconds.push_back(PointSeconds(p));
        const TLineSamples line = LineSamples(c.Points, seconds, c.Kind);
        ASSERT_EQ(line.Size(), c.Samples.size()) << c.Name;
        for (size_t i = 0; i < line.Size(); ++i) {
            EXPECT_NEAR(line.T[i] - kStartSeconds, c.Samples[i].T, 1e-6) << c.Name << " " << i;
            const plot::TSample s = line(i);
            EXPECT_EQ(s.Valid, !std::isnan(c.Samples[i].V)) << c.Name << " " << i;
            if (s.Valid) {
                EXPECT_NEAR(s.V, c.Samples[i].V, 1e-12) << c.Name << " " << i;
            }
        }
    }
}

// The ticks the chart draws: plot::TimeTicks over the visible range with one tick per 90
// pixels at most (5 on a 500-pixel plot), at their pixels.
TEST(TimeAxis, TicksOverMinutesAndDays) {
    struct TTickCase {
        double At; // seconds from kStart
        int X;
        const char* Label;
    };
    struct TCase {
        const char* Name;
        double From, To; // seconds from kStart
        std::vector<TTickCase> Ticks;
    } cases[] = {
        // A minute: 15 s (4 steps, under 5); the first tick carries the date.
        {"minute",
         0,
         60,
         {{0, 80, "15.12\n10:00:00"},
          {15, 205, "10:00:15"},
          {30, 330, "10:00:30"},
          {45, 455, "10:00:45"},
          {60, 580, "10:01:00"}}},
        // Ten minutes from 09:58: 5 minutes (2 minutes would give 5 steps).
        {"tenMinutes", -120, 480, {{0, 180, "15.12\n10:00"}, {300, 430, "10:05"}}},
        // Eight hours over midnight: 2 hours, the date where the day changes.
        {"overMidnight",
         12 * 3600,
         20 * 3600,
         {{12 * 3600, 80, "15.12\n22:00"},
          {14 * 3600, 205, "16.12\n00:00"},
          {16 * 3600, 330, "02:00"},
          {18 * 3600, 455, "04:00"},
          {20 * 3600, 580, "06:00"}}},
        // Seventy hours from 02:00: a day, at midnight, labelled with the date only;
        // 500 * 22 / 70 = 157.14, 500 * 46 / 70 = 328.57.
        {"threeDays",
         -8 * 3600,
         62 * 3600,
         {{14 * 3600, 237, "16.12"}, {38 * 3600, 409, "17.12"}, {62 * 3600, 580, "18.12"}}},
    };
    for (const TCase& c : cases) {
        const TChartGeometry g(600, 390, {kStartSeconds + c.From, kStartSeconds + c.To, 0, 1});
        const std::vector<plot::TTimeTick> ticks =
            plot::TimeTicks(kStartSeconds + c.From, kStartSeconds + c.To,
                            TChartGeometry::MaxTimeTicks(g.XPixelSpan()));
        ASSERT_EQ(ticks.size(), c.Ticks.size()) << c.Name;
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_EQ(ticks[i].T, kStartSeconds + c.Ticks[i].At) << c.Name << " " << i;
            EXPECT_EQ(g.ToPixelX(ticks[i].T), c.Ticks[i].X) << c.Name << " " << i;
            EXPECT_EQ(ticks[i].Label, QString::fromUtf8(c.Ticks[i].Label)) << c.Name << " " << i;
        }
    }
}

} // namespace
