// The history chart's lines of one series in one quantity: the readings turned into samples
// for the shared column lines (plot/ColumnLines.h: at most a minimum and a maximum per pixel
// column). A failed poll, a reading of another unit, or a stretch without readings longer than
// the series' gap breaks the line.
#pragma once

#include "ColumnLines.h"
#include "HistoryReading.h"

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

// The lines themselves are the shared column lines of plot/ColumnLines.h.
using plot::kRawPointsPerColumn;
using plot::PlotLines;
using plot::TPlotWindow;
using plot::TPolylines;
using plot::TSample;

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
