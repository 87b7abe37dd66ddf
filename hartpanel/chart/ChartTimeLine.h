// The measurement chart's horizontal axis is time (seconds since the epoch, as the history
// chart's): where the points stand on it, and the samples its line is drawn from.
//
// The line breaks at a failed poll (a point that is not Valid) and at a long pause. The chart
// knows no polling period, so a pause is judged against its neighbours: the pause between two
// polls is long when it lasts more than kShortestGapSeconds (2 minutes) and more than
// kGapFactor (3) times the median of the pauses around it (up to kGapNeighbours before and as
// many after, itself not counted). An eight-hour outage in a one-second poll and a two-minute
// one in a ten-second poll are breaks; an hourly poll is joined hour to hour, and a chart of two
// points, with nothing to compare, is joined. Points of another unit kind are polls too (they
// keep the rhythm) but are not drawn, and do not break the line.
#pragma once

#include "ChartTypes.h"
#include "ColumnLines.h"

#include <span>
#include <vector>

namespace chart {

inline constexpr double kShortestGapSeconds = 120;
inline constexpr double kGapFactor = 3;
inline constexpr int kGapNeighbours = 4;

// Seconds since the epoch of the point's time; NaN for a point without a valid time, which
// has no place on the axis.
double PointSeconds(const TChartPoint& point);

// The earliest and the latest of the times that are finite; Any false when none is.
struct TTimeSpan {
    double First = 0;
    double Last = 0;
    bool Any = false;
};
TTimeSpan TimeSpanOf(std::span<const double> seconds);

// For times in ascending order: element i is true when the pause before time i is long (see
// above). Element 0 is always false.
std::vector<bool> LongPauses(std::span<const double> times);

// The samples of the chart's line in time order: a sample per belonging point (its chart
// value), a break at every failed poll and before every poll that follows a long pause.
// Points are taken in time order (the order of addition where times are equal); points
// without a valid time are left out.
struct TLineSamples {
    std::vector<double> T;
    std::vector<double> V; // NaN: a break
    plot::TSample operator()(size_t i) const { return {T[i], V[i], V[i] == V[i]}; }
    size_t Size() const { return T.size(); }
};
TLineSamples LineSamples(std::span<const TChartPoint> points, std::span<const double> seconds,
                         int unitKind);

} // namespace chart
