// Tick positions of both chart axes for a visible range.
#pragma once

#include "ChartTypes.h"

#include <vector>

namespace chart {

// Point positions to label along the horizontal axis: whole positions from ceil(XMin) to
// trunc(XMax) with the smallest whole step that gives at most maxTicks of them; positions
// without a point (outside 0 ... pointCount - 1) are left out.
std::vector<int> HorizontalTicks(const TChartRange& r, int pointCount, int maxTicks);

// Values to label along the vertical axis: multiples of a step from the series
// 1, 2, 5, 10, 20, 50 ... x 10^(e - 2), e the decade of the span, the smallest step that gives
// at most maxTicks values between YMin and YMax.
std::vector<double> VerticalTicks(const TChartRange& r, int maxTicks);

} // namespace chart
