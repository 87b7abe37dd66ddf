// The lines the history chart draws for one series over a visible time window: at most a
// minimum and a maximum (with the first and last value, to join the neighbours) per pixel
// column, so that a month of readings draws as fast as an hour and a single reading's spike
// stays visible; every reading itself once there are few enough in view. A failed poll, a
// reading of another unit, or a stretch without readings longer than the series' gap breaks
// the line.
#pragma once

#include "HistoryReading.h"

#include <QPointF>

#include <optional>
#include <vector>

namespace history {

// What the chart shows on its vertical axis, numbered as the model's value kinds
// (FormatValue, UnitText).
enum class TQuantity : uint8_t {
    PH = 0,
    Millivolt = 1,
    PNa = 2,
    Concentration = 3, // shown in mg/l
    Temperature = 4,
    Current = 5,
};

// The reading's value in the quantity; none for a failed poll, a reading of another unit, and
// (for the measured value) a reading whose unit is only guessed.
std::optional<double> PlotValue(const TReading& reading, TQuantity quantity);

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
// point is a reading between two breaks.
using TPolylines = std::vector<std::vector<QPointF>>;

// The readings in view are drawn one by one when there are at most this many per column.
inline constexpr double kRawPointsPerColumn = 2.0;

// `count` samples in time order, `at(i)` the i-th.
template <class SampleAt>
TPolylines PlotLines(size_t count, const SampleAt& at, const TPlotWindow& window);

// The same over a series in the quantity.
TPolylines SeriesLines(const TSeries& series, TQuantity quantity, const TPlotWindow& window);

// A series' samples in one quantity, kept by the chart between redraws (12 bytes a reading):
// a redraw then walks two packed arrays instead of the readings.
struct TSampleArray {
    std::vector<double> T;
    std::vector<float> V; // NaN: no value (a break)
    double GapSeconds = 0;
    TSample operator()(size_t i) const { return {T[i], double(V[i]), V[i] == V[i]}; }
    size_t Size() const { return T.size(); }
};
TSampleArray SampleArray(const TSeries& series, TQuantity quantity);
TPolylines ArrayLines(const TSampleArray& samples, const TPlotWindow& window);

} // namespace history

#include "PlotLines.inl"
