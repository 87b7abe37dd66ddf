/*
 * Decides which points count for a unit kind and derives the range to show from them. Belongs
 * filters, ChartValue converts, and AutoValueRange uses both to find the vertical bounds, which
 * VisibleRange combines with the time span or replaces by the stored range. The zoom steps then
 * work on such a range alone. Nothing here keeps state.
 */
#include "ChartScale.h"

#include <cmath>

namespace chart {

bool Belongs(const TChartPoint& point, int unitKind) {
    if (!point.Valid)
        return false;
    if (unitKind != kKindCurrent && point.UnitKind != unitKind)
        return false;
    // A value that is not a number would poison the range and every pixel mapped from it.
    return std::isfinite(ChartValue(point, unitKind));
}

double ChartValue(const TChartPoint& point, int unitKind) {
    switch (unitKind) {
    case kKindConcentration:
        return point.Value * 1000.0;
    case kKindCurrent:
        return point.Current;
    default:
        return point.Value;
    }
}

TValueSpan AutoValueRange(std::span<const TChartPoint> points, int unitKind) {
    // The start values stay bounds of the result: a single point at 20000 gives 10000 ... 20000.
    double lo = 10000;
    double hi = -10000;
    for (const TChartPoint& p : points) {
        if (!Belongs(p, unitKind))
            continue;
        const double v = ChartValue(p, unitKind);
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    // Both start values are untouched only when no point belonged: a finite value is below 10000
    // or above -10000, so it moves at least one bound.
    if (lo == 10000 && hi == -10000) {
        lo = -10;
        hi = 10;
    }
    // Also covers a single value, whose span is zero: a lone 7 gives -3 to 17.
    if (std::fabs(hi - lo) < 1) {
        lo -= 10;
        hi += 10;
    } else {
        // Values from 0 to 100 give -5 below, then 100 + 0.05 * 105 = 105.25 above.
        lo -= 0.05 * (hi - lo);
        hi += 0.05 * (hi - lo); // with the lowered lo: the top margin comes out a little larger
    }
    return {lo, hi};
}

TChartRange VisibleRange(std::span<const TChartPoint> points, const TTimeSpan& times, int unitKind,
                         bool autoFit, const TChartRange& stored) {
    // An empty chart keeps the default range even when a stored one exists, and the widening below
    // then opens it to -0.5 to 0.5.
    TChartRange r;
    if (!points.empty()) {
        if (autoFit) {
            const TValueSpan v = AutoValueRange(points, unitKind);
            r = {times.First, times.Last, v.Lo, v.Hi};
        } else {
            r = stored;
        }
    }
    // A single point in fit mode has equal first and last times. Without the widening the mapping
    // to pixels would divide by zero.
    if (r.XMin == r.XMax) {
        r.XMin -= 0.5;
        r.XMax += 0.5;
    }
    if (r.YMin == r.YMax) {
        r.YMin -= 0.5;
        r.YMax += 0.5;
    }
    return r;
}

TChartRange ZoomedIn(const TChartRange& r) {
    const double dx = r.XMax - r.XMin;
    const double dy = r.YMax - r.YMin;
    // Keeps the middle half of each axis: 0 to 8 becomes 2 to 6.
    return {r.XMin + dx / 4, r.XMax - dx / 4, r.YMin + dy / 4, r.YMax - dy / 4};
}

TChartRange ZoomedOut(const TChartRange& r) {
    const double dx = r.XMax - r.XMin;
    const double dy = r.YMax - r.YMin;
    // Doubles each axis around its centre, which undoes one step in: 2 to 6 becomes 0 to 8 again.
    return {r.XMin - dx / 2, r.XMax + dx / 2, r.YMin - dy / 2, r.YMax + dy / 2};
}

bool IsFinite(const TChartRange& r) {
    // The widths are checked as well, since two finite ends can lie too far apart: -1e308 to 1e308
    // overflows to infinity.
    return std::isfinite(r.XMin) && std::isfinite(r.XMax) && std::isfinite(r.YMin) &&
           std::isfinite(r.YMax) && std::isfinite(r.XMax - r.XMin) &&
           std::isfinite(r.YMax - r.YMin);
}

bool ZoomAccepted(const TChartRange& selection, const TChartRange& visible) {
    // A plain click has zero width and is refused. So is a range holding NaN, because the
    // comparison is then false.
    return selection.XMax - selection.XMin > 0.02 * (visible.XMax - visible.XMin) &&
           selection.YMax - selection.YMin > 0.02 * (visible.YMax - visible.YMin);
}

} // namespace chart
