// Tick values of the chart's vertical axis for a visible range (the time axis takes its ticks
// from plot::TimeTicks).
#pragma once

#include "ChartTypes.h"

#include <vector>

namespace chart {

// Values to label along the vertical axis: multiples of a step from the series
// 1, 2, 5, 10, 20, 50 ... x 10^(e - 2), e the decade of the span, the smallest step that gives
// at most maxTicks values between YMin and YMax.
std::vector<double> VerticalTicks(const TChartRange& r, int maxTicks);

} // namespace chart
