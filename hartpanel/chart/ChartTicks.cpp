#include "ChartTicks.h"

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

// Quotients that should be whole numbers come out a hair off in binary (0.7 / 0.1 is
// 6.9999999999999991); this tolerance, in units of the step, keeps ticks at the range's ends.
constexpr double kSlack = 1e-9;

} // namespace

std::vector<double> VerticalTicks(const TChartRange& r, int maxTicks) {
    std::vector<double> ticks;
    const double span = r.YMax - r.YMin;
    if (!std::isfinite(r.YMin) || !std::isfinite(r.YMax) || !std::isfinite(span))
        return ticks;
    maxTicks = std::max(1, maxTicks);
    const double e = span == 0 ? 1 : std::floor(std::log10(std::fabs(span)));
    double step = std::pow(10.0, e - 2);
    // A range zoomed in to a denormal width has no step that a double can count in.
    if (!std::isfinite(step) || step <= 0)
        return ticks;
    double firstIndex = 0;
    double count = 0;
    // The step grows at least twofold per round, so this ends within a few dozen rounds; the
    // bound only guards against a range of denormal width.
    for (int i = 0; i < 2200; ++i) {
        firstIndex = std::ceil(r.YMin / step - kSlack);
        const double first = firstIndex * step;
        count = r.YMax > first ? std::trunc((r.YMax - first) / step + kSlack) + 1 : 0;
        if (count <= maxTicks)
            break;
        step *= (i % 3 == 1) ? 2.5 : 2.0;
    }
    if (!(count <= maxTicks) || !std::isfinite(firstIndex))
        return ticks;
    for (int k = 0; k < int(count); ++k)
        ticks.push_back((firstIndex + k) * step);
    return ticks;
}

} // namespace chart
