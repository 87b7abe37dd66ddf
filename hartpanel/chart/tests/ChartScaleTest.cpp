// Automatic range, visible range, zoom steps and the value/pixel mapping, with numbers worked
// out by hand from the chart's rules.
#include "ChartScale.h"
#include "ChartGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace chart;

namespace {

TChartPoint P(int kind, double value, double current = 0, bool valid = true) {
    TChartPoint p;
    p.UnitKind = uint8_t(kind);
    p.Value = value;
    p.Current = current;
    p.Valid = valid;
    return p;
}

void ExpectRange(const TChartRange& r, double xMin, double xMax, double yMin, double yMax) {
    EXPECT_NEAR(r.XMin, xMin, 1e-9);
    EXPECT_NEAR(r.XMax, xMax, 1e-9);
    EXPECT_NEAR(r.YMin, yMin, 1e-9);
    EXPECT_NEAR(r.YMax, yMax, 1e-9);
}

struct AutoCase {
    const char* name;
    int chartKind;
    std::vector<TChartPoint> points;
    double lo;
    double hi;
};

class AutoRange : public testing::TestWithParam<AutoCase> {};

TEST_P(AutoRange, FitsBelongingPointsWithMargins) {
    const AutoCase& c = GetParam();
    const TValueSpan s = AutoValueRange(c.points, c.chartKind);
    EXPECT_NEAR(s.Lo, c.lo, 1e-9);
    EXPECT_NEAR(s.Hi, c.hi, 1e-9);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoRange,
    testing::Values(
        // One value: span under 1, 10 added on each side.
        AutoCase{"onePH", 0, {P(0, 7)}, -3, 17},
        // 6 and 8: lo = 6 - 0.1 = 5.9, hi = 8 + 0.05 * 2.1 = 8.105.
        AutoCase{"twoPH", 0, {P(0, 6), P(0, 8)}, 5.9, 8.105},
        // Span 0.5 < 1: widened by 10.
        AutoCase{"narrow", 0, {P(0, 7), P(0, 7.5)}, -3, 17.5},
        // Nothing belongs: -10 ... 10, then the 5 % margins: -11 and 10 + 0.05 * 21.
        AutoCase{"nothingBelongs", 2, {P(0, 7)}, -11, 11.05}, AutoCase{"empty", 0, {}, -11, 11.05},
        // Concentration in mg/l: 2 and 3, lo = 1.95, hi = 3 + 0.05 * 1.05.
        AutoCase{"concentration", 3, {P(3, 0.002), P(3, 0.003)}, 1.95, 3.0525},
        // Current chart: every point, whatever its kind: 4 and 20 mA, lo = 3.2, hi = 20.84.
        AutoCase{"currentAllKinds", 5, {P(0, 7, 4), P(2, 5, 20), P(1, 100, 12)}, 3.2, 20.84},
        // Only pH points count on the pH chart.
        AutoCase{"otherKindIgnored", 0, {P(0, 7), P(1, 250)}, -3, 17},
        // The start values stay bounds: lo cannot rise above 10000 ...
        AutoCase{"above10000", 1, {P(1, 20000)}, 9500, 20525},
        // ... nor hi fall below -10000.
        AutoCase{"below10000", 1, {P(1, -20000)}, -20500, -9475},
        // Failed measurements and values that are not numbers are never plotted.
        AutoCase{"invalidIgnored", 0, {P(0, 100, 0, false), P(0, 7)}, -3, 17},
        AutoCase{"nanIgnored", 0, {P(0, kNaN), P(0, 7)}, -3, 17},
        AutoCase{"infinityIgnored", 5, {P(0, 7, HUGE_VAL), P(0, 7, 4)}, -6, 14}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChartValue, ByChartKind) {
    const TChartPoint p = P(3, 0.0025, 12.5);
    EXPECT_DOUBLE_EQ(ChartValue(p, 3), 2.5);
    EXPECT_DOUBLE_EQ(ChartValue(p, 5), 12.5);
    EXPECT_DOUBLE_EQ(ChartValue(P(2, 6.25, 9), 2), 6.25);
    EXPECT_TRUE(Belongs(P(1, 5), 5));
    EXPECT_FALSE(Belongs(P(1, 5), 0));
    EXPECT_FALSE(Belongs(P(5, 5, 5), 0));
    EXPECT_FALSE(Belongs(P(0, 5, 5, false), 5));
}

TEST(VisibleRange, EmptyChartIsHalfAroundZero) {
    ExpectRange(VisibleRange({}, {}, 0, true, {}), -0.5, 0.5, -0.5, 0.5);
    // Out of fit mode the stored range only counts once there are points.
    ExpectRange(VisibleRange({}, {}, 0, false, {1, 3, 0, 10}), -0.5, 0.5, -0.5, 0.5);
}

TEST(VisibleRange, FitModeCoversTheTimes) {
    // Seconds since the epoch: 15.12.2026 10:00:00 UTC.
    const double t = 1797328800;
    const std::vector<TChartPoint> one = {P(0, 7)};
    ExpectRange(VisibleRange(one, {t, t, true}, 0, true, {}), t - 0.5, t + 0.5, -3, 17);
    const std::vector<TChartPoint> three = {P(0, 6), P(1, 100), P(0, 8)};
    ExpectRange(VisibleRange(three, {t, t + 3600, true}, 0, true, {}), t, t + 3600, 5.9, 8.105);
    // Points without a time: the horizontal axis has nothing to span.
    ExpectRange(VisibleRange(one, {}, 0, true, {}), -0.5, 0.5, -3, 17);
}

TEST(VisibleRange, StoredRangeOutOfFitModeWidenedWhenDegenerate) {
    const std::vector<TChartPoint> pts = {P(0, 6), P(0, 8)};
    ExpectRange(VisibleRange(pts, {0, 60, true}, 0, false, {1, 3, 0, 10}), 1, 3, 0, 10);
    ExpectRange(VisibleRange(pts, {0, 60, true}, 0, false, {2, 2, 7, 7}), 1.5, 2.5, 6.5, 7.5);
}

TEST(Zoom, InHalvesAndOutDoublesAboutTheCentre) {
    ExpectRange(ZoomedIn({0, 8, -4, 4}), 2, 6, -2, 2);
    ExpectRange(ZoomedOut({2, 6, -2, 2}), 0, 8, -4, 4);
    ExpectRange(ZoomedOut({-0.5, 0.5, -0.5, 0.5}), -1, 1, -1, 1);
    const TChartRange r{0, 9, 5.9, 8.105};
    ExpectRange(ZoomedOut(ZoomedOut(ZoomedIn(ZoomedIn(r)))), 0, 9, 5.9, 8.105);
}

TEST(Zoom, RectangleMustExceedTwoPercentOnBothAxes) {
    const TChartRange visible{0, 100, -50, 50};
    EXPECT_FALSE(ZoomAccepted({10, 12, 0, 50}, visible)); // exactly 2 % wide
    EXPECT_TRUE(ZoomAccepted({10, 12.1, 0, 50}, visible));
    EXPECT_FALSE(ZoomAccepted({10, 50, 3, 5}, visible)); // exactly 2 % high
    EXPECT_TRUE(ZoomAccepted({10, 50, 3, 5.1}, visible));
    EXPECT_FALSE(ZoomAccepted({10, 11, 3, 4}, visible));
}

TEST(Zoom, NonFiniteRangeDetected) {
    EXPECT_TRUE(IsFinite({0, 1, 0, 1}));
    EXPECT_FALSE(IsFinite({0, kNaN, 0, 1}));
    EXPECT_FALSE(IsFinite({-1e308, 1e308, 0, 1})); // the span overflows
}

// A client area of 600 x 390: plot 80..580 across (500 px), 20..320 down (300 px).
struct PixelCase {
    TChartRange range;
    double xValue;
    int x;
    double yValue;
    int y;
};

class Mapping : public testing::TestWithParam<PixelCase> {};

TEST_P(Mapping, ValueToPixelAndBack) {
    const PixelCase& c = GetParam();
    const TChartGeometry g(600, 390, c.range);
    EXPECT_EQ(g.ToPixelX(c.xValue), c.x);
    EXPECT_EQ(g.ToPixelY(c.yValue), c.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mapping,
                         testing::Values(
                             // One point at position 0 in -0.5..0.5 sits in the middle: 250 + 80.
                             PixelCase{{-0.5, 0.5, -3, 17}, 0, 330, 7, 170},
                             PixelCase{{-0.5, 0.5, -3, 17}, -0.5, 80, -3, 320},
                             PixelCase{{-0.5, 0.5, -3, 17}, 0.5, 580, 17, 20},
                             // 500 * 3 / 9 = 166.67 -> 167; 300 * 0.1 / 2.205 = 13.61 -> 14.
                             PixelCase{{0, 9, 5.9, 8.105}, 3, 247, 6.0, 306},
                             // 300 * 2.1 / 2.205 = 285.71 -> 286.
                             PixelCase{{0, 9, 5.9, 8.105}, 9, 580, 8.0, 34},
                             // Outside the range: beyond the plot, not clamped to it.
                             PixelCase{{0, 9, 5.9, 8.105}, 18, 1080, 5.9 - 2.205, 620}));

TEST(Mapping, PixelToValue) {
    const TChartGeometry g(600, 390, {-0.5, 0.5, -3, 17});
    EXPECT_NEAR(g.ToValueX(330), 0, 1e-12);
    EXPECT_NEAR(g.ToValueX(80), -0.5, 1e-12);
    EXPECT_NEAR(g.ToValueX(180), -0.3, 1e-12);
    EXPECT_NEAR(g.ToValueY(170), 7, 1e-12);
    EXPECT_NEAR(g.ToValueY(20), 17, 1e-12);
    EXPECT_NEAR(g.ToValueY(245), 2, 1e-12);
}

TEST(Mapping, RectangleCornersInAnyOrder) {
    const TChartGeometry g(600, 390, {-0.5, 0.5, -3, 17});
    // x 180 -> -0.3, 330 -> 0; y 245 (lower on screen) -> 2, 170 -> 7.
    ExpectRange(g.RectToRange({330, 170}, {180, 245}), -0.3, 0, 2, 7);
    ExpectRange(g.RectToRange({180, 245}, {330, 170}), -0.3, 0, 2, 7);
    ExpectRange(g.RectToRange({180, 170}, {330, 245}), -0.3, 0, 2, 7);
}

TEST(Geometry, PlotRectangleAndActiveArea) {
    const TChartGeometry g(600, 390, {});
    EXPECT_EQ(g.PlotRect(), QRect(80, 20, 500, 300));
    EXPECT_EQ(g.Right(), 580);
    EXPECT_EQ(g.Bottom(), 320);
    struct {
        QPoint p;
        bool inside;
    } cases[] = {{{80, 100}, false},  {{81, 100}, true},   {{579, 100}, true},
                 {{580, 100}, false}, {{200, 20}, false},  {{200, 21}, true},
                 {{200, 319}, true},  {{200, 320}, false}, {{5, 5}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(g.InActiveArea(c.p), c.inside) << c.p.x() << "," << c.p.y();
}

TEST(Geometry, MaxTicksOnePerFiftyPixelsAtLeastOne) {
    EXPECT_EQ(TChartGeometry::MaxTicks(500), 10);
    EXPECT_EQ(TChartGeometry::MaxTicks(300), 6);
    EXPECT_EQ(TChartGeometry::MaxTicks(349), 6);
    EXPECT_EQ(TChartGeometry::MaxTicks(99), 1);
    EXPECT_EQ(TChartGeometry::MaxTicks(0), 1);
    EXPECT_EQ(TChartGeometry::MaxTicks(-40), 1);
}

TEST(Geometry, AreaNoLargerThanTheMarginsStillMapsFinitely) {
    const TChartGeometry g(100, 90, {0, 1, 0, 1});
    EXPECT_TRUE(std::isfinite(g.ToValueX(120)));
    EXPECT_TRUE(std::isfinite(g.ToValueY(5)));
    // A point zoomed far off lands far outside, without overflowing.
    const TChartGeometry far(600, 390, {0, 1e-12, 0, 1});
    EXPECT_GT(far.ToPixelX(1e6), 1000000);
}

} // namespace
