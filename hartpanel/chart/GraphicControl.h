// TMeasGraphic: the measurement chart control. It plots the points its owner hands it as a red
// polyline with square markers over a dotted grid, on a time axis (each point at its time, the
// ticks of plot::TimeTicks from seconds to weeks) and a value axis, one quantity at a time
// chosen by a unit kind. The line breaks at failed polls and long pauses (ChartTimeLine.h);
// with more points in view than pixel columns it is drawn as a minimum and a maximum per column
// (plot::PlotLines), without markers. A left drag zooms into a rectangle, a right drag pans; a
// right click without movement is passed on through RightClicked so the owner can show its context
// menu.
//
// The arithmetic (range, mapping, ticks, labels) lives in ChartScale, ChartGeometry, ChartTicks
// and ChartLabels; this class only draws and follows the mouse.
#pragma once

#include "ChartTimeLine.h"
#include "ChartTypes.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <vector>

class QPainter;

class TMeasGraphic : public QWidget {
    Q_OBJECT

public:
    explicit TMeasGraphic(QWidget* parent = nullptr);

    // Points, in order of addition; each is drawn at its time. Adding keeps the visible range
    // when the chart is not in fit mode; removing the last point puts it back into fit mode.
    void AddPoint(const TChartPoint& point);
    void SetPoints(std::vector<TChartPoint> points);
    // Removes the first point that stands for record; false when there is none.
    bool RemovePoint(const void* record);
    void RemovePointAt(int index);
    void ClearPoints();
    int PointCount() const { return int(m_points.size()); }
    const TChartPoint& PointAt(int index) const { return m_points.at(size_t(index)); }

    // 0 pH, 1 mV, 2 pNa, 3 concentration (plotted in mg/l), 5 loop current of every point.
    // A different kind puts the chart into fit mode.
    void SetUnitKind(int kind);
    int UnitKind() const { return m_unitKind; }

    void FitAll();
    bool IsAutoFit() const { return m_autoFit; }
    TChartRange GetRange() const;
    // Leaves fit mode. A range with a value that is not finite is ignored.
    void SetRange(const TChartRange& range);

    // The window's zoom commands: the middle half of both axes, or both spans doubled about
    // their centre.
    void ZoomIn();
    void ZoomOut();
    // Enabled rules of the window's fit and zoom commands (the page checks are the window's).
    bool CanFit() const { return !m_autoFit; }
    bool CanZoom() const { return !m_points.empty(); }

    // Draws the whole chart as for a canvas of the control's size.
    void PaintTo(QPainter& painter) const;
    // The chart as a picture of the control's size (for the BMP snapshot).
    QImage Snapshot() const;

    // Mouse state, for the owner's and the tests' eyes.
    bool IsSelecting() const { return m_selecting; }
    bool IsPanning() const { return m_panning; }
    QRect SelectionRect() const { return m_selectionRect; }

signals:
    // A right click that did not pan: pos in the control's coordinates.
    void RightClicked(const QPoint& pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Changed();
    void PointsChanged();
    const chart::TLineSamples& Line() const;
    void CancelSelection();
    bool InActiveArea(const QPoint& pos) const;

    bool m_selecting = false;
    QRect m_selectionRect; // left/top at the press, right/bottom following the pointer
    bool m_panning = false;
    QPoint m_panLast;
    QPoint m_rightDownPos;
    std::vector<TChartPoint> m_points;
    std::vector<double> m_seconds; // PointSeconds of each point: QDateTime's is slow at 100 000
    int m_unitKind = chart::kKindPH;
    bool m_autoFit = true;
    TChartRange m_storedRange;

    // The line's samples, made again at the first use after a change of points or unit kind.
    mutable chart::TLineSamples m_line;
    mutable bool m_lineValid = false;

    // The drawn chart, reused while only the zoom rectangle changes.
    mutable QPixmap m_cache;
    mutable bool m_cacheValid = false;
};
