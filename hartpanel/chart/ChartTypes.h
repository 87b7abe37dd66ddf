// Plain data the measurement chart works with: what the owner feeds it and the visible range.
#pragma once

#include <QDateTime>

#include <cstdint>

// Unit kinds the chart can show (the numbering of the analyser model).
namespace chart {
inline constexpr int kKindPH = 0;
inline constexpr int kKindMillivolt = 1;
inline constexpr int kKindPNa = 2;
inline constexpr int kKindConcentration = 3; // records hold g/l, the chart shows mg/l
inline constexpr int kKindCurrent = 5;       // loop current of every record
} // namespace chart

// The visible range: the horizontal axis is time in seconds since the epoch (the points'
// TChartPoint::Time), the vertical axis is in the unit of the chart's value.
struct TChartRange {
    double XMin = 0;
    double XMax = 0;
    double YMin = 0;
    double YMax = 0;

    friend bool operator==(const TChartRange&, const TChartRange&) = default;
};

// One plotted measurement: the fields of a measurement record that the chart needs. The chart
// keeps copies of these, so it never reads the record itself; Record only identifies it for
// RemovePoint and is never dereferenced.
struct TChartPoint {
    QDateTime Time;       // moment of the measurement: the point's place on the time axis
    uint8_t UnitKind = 0; // unit kind of Value: 0 pH, 1 mV, 2 pNa, 3 g/l
    double Value = 0;     // primary value in the unit of UnitKind
    double Current = 0;   // loop current, mA
    bool Valid = true;    // false for a failed exchange: never plotted, a break in the line
    const void* Record = nullptr;
};
