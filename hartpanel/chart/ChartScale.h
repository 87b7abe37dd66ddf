// Which points a chart shows, their chart values, the automatic value range, the visible range
// and the window's zoom steps. Pure functions, used by the chart control and tested alone.
#pragma once

#include "ChartTimeLine.h"
#include "ChartTypes.h"

#include <span>

namespace chart {

// Every point belongs to the current chart (kind 5); otherwise a point belongs when it has the
// chart's unit kind. Failed points and points whose value is not finite never belong.
bool Belongs(const TChartPoint& point, int unitKind);
// Concentration in mg/l for kind 3, the loop current for kind 5, else the value itself.
double ChartValue(const TChartPoint& point, int unitKind);

struct TValueSpan {
    double Lo = 0;
    double Hi = 0;
};
// The vertical range that fits every belonging point with a margin (5 % of the data span
// below, then 5 % of the widened span above); spans under 1 get 10 on each side; no belonging
// point gives -10 ... 10.
TValueSpan AutoValueRange(std::span<const TChartPoint> points, int unitKind);

// The visible range: empty chart 0 ... 0; in fit mode the points' times (from the first to the
// last of `times`, seconds since the epoch) and the automatic value range; otherwise the
// stored range. An axis whose ends are equal is widened by 0.5 each side.
TChartRange VisibleRange(std::span<const TChartPoint> points, const TTimeSpan& times, int unitKind,
                         bool autoFit, const TChartRange& stored);

TChartRange ZoomedIn(const TChartRange& r);
TChartRange ZoomedOut(const TChartRange& r);
bool IsFinite(const TChartRange& r);

// A zoom rectangle is taken only when it spans more than 2 % of the visible range on both axes.
bool ZoomAccepted(const TChartRange& selection, const TChartRange& visible);

} // namespace chart
