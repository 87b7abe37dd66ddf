/*
 * Converts between values and pixels by linear interpolation over the plot rectangle. Values are
 * rounded and limited on the way to pixels, while the way back stays in doubles and is not
 * limited. Both directions share the same divisors, so they remain inverses of each other apart
 * from rounding. The object holds only the size and range given at construction, so a resize or a
 * zoom needs a new one.
 */
#include "ChartGeometry.h"

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

// Far outside any screen, yet well inside int: a point zoomed that far off is clipped anyway.
constexpr double kPixelLimit = 1 << 24;

int ToInt(double px) {
    // NaN has to be caught first: clamp would let it through, and converting it to int is
    // undefined. Infinities are handled by the clamp.
    if (std::isnan(px))
        return -int(kPixelLimit);
    return int(std::clamp(px, -kPixelLimit, kPixelLimit));
}

} // namespace

TChartGeometry::TChartGeometry(int width, int height, const TChartRange& range)
    : m_width(width), m_height(height), m_range(range) {}

double TChartGeometry::XDivisor() const {
    return std::max(1, XPixelSpan());
}

double TChartGeometry::YDivisor() const {
    return std::max(1, YPixelSpan());
}

bool TChartGeometry::InActiveArea(const QPoint& p) const {
    return p.x() >= Left() + 1 && p.x() <= Right() - 1 && p.y() >= Top() + 1 &&
           p.y() <= Bottom() - 1;
}

int TChartGeometry::ToPixelX(double v) const {
    // The range must have different ends. Equal ones divide by zero, and the result lands on one
    // of the pixel limits.
    const double t = (v - m_range.XMin) / (m_range.XMax - m_range.XMin);
    return ToInt(std::round(XDivisor() * t) + Left());
}

int TChartGeometry::ToPixelY(double v) const {
    const double t = (v - m_range.YMin) / (m_range.YMax - m_range.YMin);
    // Pixels grow downwards, so YMin lies on the bottom line. With a height of 290 the bottom is
    // 220 and the span 200; in a range of 0 to 10 the value 2.5 gives 220 - 50 = 170.
    return ToInt(Bottom() - std::round(YDivisor() * t));
}

double TChartGeometry::ToValueX(double x) const {
    return m_range.XMin + (m_range.XMax - m_range.XMin) * (x - Left()) / XDivisor();
}

double TChartGeometry::ToValueY(double y) const {
    return m_range.YMin + (m_range.YMax - m_range.YMin) * (Bottom() - y) / YDivisor();
}

TChartRange TChartGeometry::RectToRange(const QPoint& a, const QPoint& b) const {
    const int left = std::min(a.x(), b.x());
    const int right = std::max(a.x(), b.x());
    const int top = std::min(a.y(), b.y());
    const int bottom = std::max(a.y(), b.y());
    // The lower edge has the larger pixel number but the smaller value, hence bottom before top.
    return {ToValueX(left), ToValueX(right), ToValueY(bottom), ToValueY(top)};
}

int TChartGeometry::MaxTicks(int pixelSpan) {
    return std::max(1, pixelSpan / kTickSpacing);
}

int TChartGeometry::MaxTimeTicks(int pixelSpan) {
    return std::max(1, pixelSpan / kTimeTickSpacing);
}

} // namespace chart
