/*
 * Turns stored readings into chart samples and hands them to the shared PlotLines. PlotValue
 * decides whether a reading has a value in the chosen quantity. SeriesLines asks it during the
 * walk, while SampleArray stores the answers once for ArrayLines to redraw from. Both paths put
 * the series' own gap into a copy of the window.
 */
#include "PlotLines.h"

#include "Formatting.h"

#include <limits>

namespace history {

std::optional<double> PlotValue(const TReading& r, TQuantity quantity) {
    if (!IsSuccess(r.Status))
        return std::nullopt;
    switch (quantity) {
    case TQuantity::Current:
        return r.Current;
    case TQuantity::Temperature:
        return r.Temperature;
    case TQuantity::Concentration:
        if (r.UnitKind != 3 || r.UnitUnknown)
            return std::nullopt;
        // Stored in g/l, shown in mg/l: 0.002 becomes 2.0.
        return r.Value * 1000.0;
    default:
        // The first three quantities have the same numbers as the unit codes, so one comparison
        // serves pH, mV and pNa.
        if (r.UnitKind != uint8_t(quantity) || r.UnitUnknown)
            return std::nullopt;
        return r.Value;
    }
}

namespace {

struct TSeriesSamples {
    // A reference: the readings must outlive this sampler.
    const std::vector<TReading>& Readings;
    TQuantity Quantity;
    TSample operator()(size_t i) const {
        const TReading& r = Readings[i];
        const std::optional<double> v = PlotValue(r, Quantity);
        return {double(r.TimeMs) / 1000.0, v.value_or(0), v.has_value()};
    }
};

} // namespace

TPolylines SeriesLines(const TSeries& series, TQuantity quantity, const TPlotWindow& window) {
    TPlotWindow w = window;
    w.GapSeconds = series.GapSeconds;
    return PlotLines(series.Readings.size(), TSeriesSamples{series.Readings, quantity}, w);
}

TSampleArray SampleArray(const TSeries& series, TQuantity quantity) {
    TSampleArray samples;
    samples.GapSeconds = series.GapSeconds;
    samples.T.reserve(series.Readings.size());
    samples.V.reserve(series.Readings.size());
    for (const TReading& r : series.Readings) {
        const std::optional<double> v = PlotValue(r, quantity);
        samples.T.push_back(double(r.TimeMs) / 1000.0);
        // NaN marks a break; TSampleArray finds it by V[i] == V[i] being false.
        samples.V.push_back(v ? float(*v) : std::numeric_limits<float>::quiet_NaN());
    }
    return samples;
}

TPolylines ArrayLines(const TSampleArray& samples, const TPlotWindow& window) {
    TPlotWindow w = window;
    w.GapSeconds = samples.GapSeconds;
    return PlotLines(samples.Size(), samples, w);
}

} // namespace history
