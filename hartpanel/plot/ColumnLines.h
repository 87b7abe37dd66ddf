// The lines a chart draws for one series of samples over a visible time window: at most a
// minimum and a maximum (with the first and last value, to join the neighbours) per pixel
// column, so that a month of readings draws as fast as an hour and a single reading's spike
// stays visible; every sample itself once there are few enough in view. A sample without a
// value, or a stretch without samples longer than the window's gap, breaks the line. Used by
// the measurement chart and the history chart.
#pragma once

#include <QPointF>

#include <cstddef>
#include <vector>

namespace plot {

struct TSample {
    double T = 0; // seconds
    double V = 0;
    bool Valid = false; // false: a break (a failed poll, no value in the quantity)
};

struct TPlotWindow {
    double T0 = 0;         // time at the left edge of column 0, seconds
    double T1 = 0;         // time at the right edge of the last column
    int Columns = 1;       // pixel columns of the plot
    double GapSeconds = 0; // neighbours further apart are not joined; 0: never by time
};

// Polylines with x in columns (0 at T0, Columns at T1; the neighbours just outside the window
// are included so lines leave the plot at its edges) and y the value. A polyline of a single
// point is a sample between two breaks.
using TPolylines = std::vector<std::vector<QPointF>>;

// The samples in view are drawn one by one when there are at most this many per column.
inline constexpr double kRawPointsPerColumn = 2.0;

// `count` samples in time order, `at(i)` the i-th.
template <class SampleAt>
TPolylines PlotLines(size_t count, const SampleAt& at, const TPlotWindow& window);

// Whether PlotLines gives every sample in view as it is (at most kRawPointsPerColumn a column)
// rather than a minimum and a maximum per column: a chart marks the samples only then.
template <class SampleAt>
bool DrawsEverySample(size_t count, const SampleAt& at, const TPlotWindow& window);

} // namespace plot

#include "ColumnLines.inl"
