// The template of ColumnLines.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

namespace plot {

namespace plotdetail {

// The first index whose time is not below t.
template <class SampleAt> size_t LowerBound(size_t count, const SampleAt& at, double t) {
    size_t lo = 0, hi = count;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (at(mid).T < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The samples in view and one neighbour on each side: [first, last).
template <class SampleAt>
std::pair<size_t, size_t> InView(size_t count, const SampleAt& at, const TPlotWindow& w) {
    size_t first = LowerBound(count, at, w.T0);
    size_t last = LowerBound(count, at, std::nextafter(w.T1, INFINITY));
    first = first > 0 ? first - 1 : 0;
    last = std::min(count, last + 1);
    return {first, last};
}

} // namespace plotdetail

template <class SampleAt>
bool DrawsEverySample(size_t count, const SampleAt& at, const TPlotWindow& w) {
    const auto [first, last] = plotdetail::InView(count, at, w);
    return double(last - first) <= kRawPointsPerColumn * w.Columns;
}

template <class SampleAt>
TPolylines PlotLines(size_t count, const SampleAt& at, const TPlotWindow& w) {
    TPolylines lines;
    if (count == 0 || !(w.T1 > w.T0) || w.Columns < 1)
        return lines;
    const double scale = w.Columns / (w.T1 - w.T0);
    const auto [first, last] = plotdetail::InView(count, at, w);
    const bool raw = double(last - first) <= kRawPointsPerColumn * w.Columns;

    std::vector<QPointF>* line = nullptr;
    double previousT = 0;
    bool open = false; // a line is being drawn; the next valid sample may join it
    // Decimated: the column being gathered.
    long column = 0;
    double firstV = 0, minV = 0, maxV = 0, lastV = 0;
    bool gathering = false;
    const auto flush = [&] {
        if (!gathering)
            return;
        const double x = double(column) + 0.5;
        line->push_back({x, firstV});
        if (minV != firstV || maxV != firstV || lastV != firstV) {
            line->push_back({x, minV});
            line->push_back({x, maxV});
            line->push_back({x, lastV});
        }
        gathering = false;
    };
    for (size_t i = first; i < last; ++i) {
        const TSample s = at(i);
        const bool joins =
            open && s.Valid && (w.GapSeconds <= 0 || s.T - previousT <= w.GapSeconds);
        if (!joins) {
            if (!raw)
                flush();
            open = false;
        }
        if (!s.Valid)
            continue;
        if (!open) {
            lines.emplace_back();
            line = &lines.back();
            open = true;
        }
        previousT = s.T;
        const double x = (s.T - w.T0) * scale;
        if (raw) {
            line->push_back({x, s.V});
            continue;
        }
        const long c = long(std::floor(x));
        if (gathering && c != column)
            flush();
        if (!gathering) {
            column = c;
            firstV = minV = maxV = s.V;
            gathering = true;
        } else {
            minV = std::min(minV, s.V);
            maxV = std::max(maxV, s.V);
        }
        lastV = s.V;
    }
    if (!raw)
        flush();
    return lines;
}

} // namespace plot
