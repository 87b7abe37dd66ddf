/*
 * Turns chart points into the samples of a line, with NaN values where the line must break.
 * PointSeconds gives the time of a point, TimeSpanOf the extent of such times, and LineSamples
 * takes points and times as parallel lists, puts them in time order and asks LongPauses where the
 * recording was interrupted. Times that are not finite are left out throughout, so an invalid time
 * affects neither the span nor the line.
 */
#include "ChartTimeLine.h"

#include "ChartScale.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace chart {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The median of the few pauses around one (at most 2 * kGapNeighbours), sorted in place.
double Median(double* values, int count) {
    // Insertion sort, enough for so few values.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && values[j] < values[j - 1]; --j)
            std::swap(values[j], values[j - 1]);
    // Needs at least one value, as an empty list would read before the array. An even count takes
    // the mean of the middle two: 3, 1, 2, 10 gives 2.5.
    const int middle = count / 2;
    return count % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

double PointSeconds(const TChartPoint& point) {
    if (!point.Time.isValid())
        return kNaN;
    return double(point.Time.toMSecsSinceEpoch()) / 1000.0;
}

TTimeSpan TimeSpanOf(std::span<const double> seconds) {
    TTimeSpan span;
    for (const double t : seconds) {
        if (!std::isfinite(t))
            continue;
        // Any marks whether a finite time was seen, so the zeros of an empty span are not taken
        // for a time.
        if (!span.Any) {
            span = {t, t, true};
        } else {
            span.First = std::min(span.First, t);
            span.Last = std::max(span.Last, t);
        }
    }
    return span;
}

std::vector<bool> LongPauses(std::span<const double> times) {
    const size_t n = times.size();
    std::vector<bool> longPause(n, false);
    // Two times make one pause, which has no neighbour to be compared with. From three times on
    // each pause has at least one, as the median requires.
    if (n < 3)
        return longPause;
    // pause[k] is the pause before time k + 1.
    std::vector<double> pause(n - 1);
    for (size_t k = 0; k + 1 < n; ++k)
        pause[k] = times[k + 1] - times[k];
    double around[2 * kGapNeighbours];
    for (size_t k = 0; k < pause.size(); ++k) {
        // Most pauses are the polling period: shorter than any gap, decided without a median.
        if (!(pause[k] > kShortestGapSeconds))
            continue;
        int count = 0;
        // The window is cut off at both ends of the list, so the first and last pauses are judged
        // by fewer neighbours.
        const size_t from = k >= size_t(kGapNeighbours) ? k - kGapNeighbours : 0;
        const size_t to = std::min(pause.size(), k + 1 + kGapNeighbours);
        // The pause under test is left out, or a long one would raise the median it is measured
        // against.
        for (size_t j = from; j < to; ++j)
            if (j != k)
                around[count++] = pause[j];
        // Measured against its surroundings, so a slower polling period does not break the line at
        // every point. The mark goes to the time after the pause, where the new piece begins.
        if (pause[k] > kGapFactor * Median(around, count))
            longPause[k + 1] = true;
    }
    return longPause;
}

TLineSamples LineSamples(std::span<const TChartPoint> points, std::span<const double> seconds,
                         int unitKind) {
    // Sorts indices instead of points, so each time stays paired with its point and the caller's
    // data is untouched.
    std::vector<size_t> order;
    order.reserve(points.size());
    for (size_t i = 0; i < points.size() && i < seconds.size(); ++i)
        if (std::isfinite(seconds[i]))
            order.push_back(i);
    const auto earlier = [&](size_t a, size_t b) { return seconds[a] < seconds[b]; };
    // Points come in time order unless the clock was set back; the sort is for that case.
    if (!std::is_sorted(order.begin(), order.end(), earlier))
        std::stable_sort(order.begin(), order.end(), earlier);

    std::vector<double> times(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        times[k] = seconds[order[k]];
    // Pauses are taken over the points of every unit kind, so a stretch recorded in another unit
    // does not count as an interruption.
    const std::vector<bool> longPause = LongPauses(times);

    TLineSamples line;
    line.T.reserve(order.size());
    line.V.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const TChartPoint& p = points[order[k]];
        // The NaN goes in before the point itself, so the line ends at the previous sample and
        // starts afresh here. A failed point leaves just the break, since it never belongs. A
        // valid point of another kind adds no sample and, without a long pause, no break either:
        // the line runs on across it.
        if (longPause[k] || !p.Valid) {
            line.T.push_back(times[k]);
            line.V.push_back(kNaN);
        }
        if (Belongs(p, unitKind)) {
            line.T.push_back(times[k]);
            line.V.push_back(ChartValue(p, unitKind));
        }
    }
    return line;
}

} // namespace chart
