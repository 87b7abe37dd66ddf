// Pixels of the chart for a client area of width W and height H: the plot rectangle
// (left 80, top 20, right W - 20, bottom H - 70) and the mapping between values and pixels for
// a visible range.
#pragma once

#include "ChartTypes.h"

#include <QPoint>
#include <QRect>

namespace chart {

inline constexpr int kPlotLeft = 80;
inline constexpr int kPlotTop = 20;
inline constexpr int kPlotRightMargin = 20;
inline constexpr int kPlotBottomMargin = 70;
inline constexpr int kTickSpacing = 50; // at most one value tick per 50 pixels of an axis
// At most one time tick per 90 pixels: its label ("dd.MM" over "HH:mm:ss") is written across.
inline constexpr int kTimeTickSpacing = 90;

class TChartGeometry {
public:
    TChartGeometry(int width, int height, const TChartRange& range);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Left() const { return kPlotLeft; }
    int Top() const { return kPlotTop; }
    int Right() const { return m_width - kPlotRightMargin; }
    int Bottom() const { return m_height - kPlotBottomMargin; }
    // W - 100 and H - 90.
    int XPixelSpan() const { return m_width - kPlotLeft - kPlotRightMargin; }
    int YPixelSpan() const { return m_height - kPlotTop - kPlotBottomMargin; }
    // The rectangle whose outline lies on the four plot lines (Qt's drawRect of it).
    QRect PlotRect() const { return QRect(Left(), Top(), XPixelSpan(), YPixelSpan()); }
    // The plot rectangle shrunk by one pixel: where the mouse starts a zoom or a pan.
    bool InActiveArea(const QPoint& p) const;

    // Value to pixel, rounded to the nearest integer (ties away from zero).
    int ToPixelX(double v) const;
    int ToPixelY(double v) const;
    // Pixel to value; exact inverses of the above before rounding.
    double ToValueX(double x) const;
    double ToValueY(double y) const;
    // A pixel rectangle given by two corners, in any order, as a range.
    TChartRange RectToRange(const QPoint& a, const QPoint& b) const;

    // Largest number of ticks along an axis of that many pixels: one per 50, at least one.
    static int MaxTicks(int pixelSpan);
    // The same for the time axis: one per 90, at least one.
    static int MaxTimeTicks(int pixelSpan);

private:
    // A client area no larger than the margins leaves no plot; one pixel keeps the mapping
    // from dividing by zero.
    double XDivisor() const;
    double YDivisor() const;

    int m_width;
    int m_height;
    TChartRange m_range;
};

} // namespace chart
