#include "GraphicControl.h"

#include "ChartGeometry.h"
#include "ChartLabels.h"
#include "ChartScale.h"
#include "ChartTicks.h"
#include "ChartTimeLine.h"
#include "ColumnLines.h"
#include "TimeTicks.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

using namespace chart;

namespace {

const QColor kGridColour(192, 192, 192);

// Text with its top-left corner at (x, y), as a canvas writes it.
void TextAt(QPainter& painter, int x, int y, const QString& text) {
    painter.drawText(QRect(x, y, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

// Column x of the plot lines (0 at the plot's left edge) as a pixel: far-off points of a
// zoomed-in view stay well inside int, and are clipped anyway.
int PixelX(const TChartGeometry& g, double column) {
    constexpr double kLimit = 1 << 24;
    return g.Left() + int(std::lround(std::clamp(column, -kLimit, kLimit)));
}

// The red line through the samples in view: every sample with its square marker while there
// are at most two a pixel column, else a minimum and a maximum per column, markers only on
// readings that stand alone between two breaks.
void DrawLine(QPainter& painter, const TChartGeometry& g, const TChartRange& range,
              const TLineSamples& samples) {
    const plot::TPlotWindow window{range.XMin, range.XMax, std::max(1, g.XPixelSpan()), 0};
    const plot::TPolylines lines = plot::PlotLines(samples.Size(), samples, window);
    const bool everySample = plot::DrawsEverySample(samples.Size(), samples, window);

    // Vertices that land on the pixel of the one before add nothing to a line, and a marker
    // drawn twice looks the same: both are left out, which keeps dense charts fast.
    std::vector<QPolygon> polygons;
    polygons.reserve(lines.size());
    std::vector<qint64> markerKeys;
    for (const std::vector<QPointF>& line : lines) {
        QPolygon polygon;
        polygon.reserve(qsizetype(line.size()));
        for (const QPointF& p : line) {
            const QPoint pixel(PixelX(g, p.x()), g.ToPixelY(p.y()));
            if (polygon.isEmpty() || polygon.constLast() != pixel)
                polygon << pixel;
            if (everySample || line.size() == 1)
                markerKeys.push_back((qint64(pixel.x()) << 32) | quint32(pixel.y()));
        }
        polygons.push_back(std::move(polygon));
    }
    std::sort(markerKeys.begin(), markerKeys.end());
    markerKeys.erase(std::unique(markerKeys.begin(), markerKeys.end()), markerKeys.end());
    // Each marker outline, (x - 2, y - 2) to (x + 2, y + 2), as four filled strips: the same
    // pixels as a one-pixel pen, at half the cost.
    QList<QRect> strips;
    strips.reserve(qsizetype(markerKeys.size() * 4));
    for (const qint64 key : markerKeys) {
        const int x = int(key >> 32);
        const int y = int(qint32(quint32(key & 0xFFFFFFFF)));
        strips << QRect(x - 2, y - 2, 5, 1) << QRect(x - 2, y + 2, 5, 1)
               << QRect(x - 2, y - 1, 1, 3) << QRect(x + 2, y - 1, 1, 3);
    }
    painter.save();
    painter.setClipRect(g.PlotRect());
    painter.setPen(QPen(Qt::red, 0, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    for (const QPolygon& polygon : polygons)
        if (polygon.size() > 1)
            painter.drawPolyline(polygon);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawRects(strips);
    painter.restore();
}

} // namespace

TMeasGraphic::TMeasGraphic(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true); // the cursor changes over the plot without a button held
    // Every right-button press and release comes here; a click that did not pan is handed on
    // through RightClicked.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_selectionRect.setCoords(0, 0, 0, 0);
}

void TMeasGraphic::Changed() {
    m_cacheValid = false;
    update();
}

void TMeasGraphic::PointsChanged() {
    m_lineValid = false;
    Changed();
}

const TLineSamples& TMeasGraphic::Line() const {
    if (!m_lineValid) {
        m_line = LineSamples(m_points, m_seconds, m_unitKind);
        m_lineValid = true;
    }
    return m_line;
}

void TMeasGraphic::AddPoint(const TChartPoint& point) {
    m_points.push_back(point);
    m_seconds.push_back(PointSeconds(point));
    PointsChanged();
}

void TMeasGraphic::SetPoints(std::vector<TChartPoint> points) {
    m_points = std::move(points);
    m_seconds.clear();
    m_seconds.reserve(m_points.size());
    for (const TChartPoint& p : m_points)
        m_seconds.push_back(PointSeconds(p));
    if (m_points.empty())
        m_autoFit = true;
    PointsChanged();
}

bool TMeasGraphic::RemovePoint(const void* record) {
    const auto it = std::find_if(m_points.begin(), m_points.end(),
                                 [record](const TChartPoint& p) { return p.Record == record; });
    if (it == m_points.end())
        return false;
    RemovePointAt(int(it - m_points.begin()));
    return true;
}

void TMeasGraphic::RemovePointAt(int index) {
    if (index < 0 || index >= PointCount())
        return;
    m_points.erase(m_points.begin() + index);
    m_seconds.erase(m_seconds.begin() + index);
    if (m_points.empty())
        m_autoFit = true;
    PointsChanged();
}

void TMeasGraphic::ClearPoints() {
    m_points.clear();
    m_seconds.clear();
    m_autoFit = true;
    PointsChanged();
}

void TMeasGraphic::SetUnitKind(int kind) {
    if (kind == m_unitKind)
        return;
    m_unitKind = kind;
    m_lineValid = false;
    FitAll();
}

void TMeasGraphic::FitAll() {
    m_autoFit = true;
    Changed();
}

TChartRange TMeasGraphic::GetRange() const {
    return VisibleRange(m_points, TimeSpanOf(m_seconds), m_unitKind, m_autoFit, m_storedRange);
}

void TMeasGraphic::SetRange(const TChartRange& range) {
    // Zooming out far enough overflows; such a range could not be drawn or mapped back.
    if (!IsFinite(range))
        return;
    m_storedRange = range;
    m_autoFit = false;
    Changed();
}

void TMeasGraphic::ZoomIn() {
    SetRange(ZoomedIn(GetRange()));
}

void TMeasGraphic::ZoomOut() {
    SetRange(ZoomedOut(GetRange()));
}

QImage TMeasGraphic::Snapshot() const {
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintTo(painter);
    return image;
}

void TMeasGraphic::PaintTo(QPainter& painter) const {
    const int w = width();
    const int h = height();
    const TChartRange range = GetRange();
    const TChartGeometry g(w, h, range);
    painter.save();
    painter.setFont(font());
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(0, 0, w, h), Qt::white);

    const QPen black(Qt::black, 0, Qt::SolidLine);
    const QPen grid(kGridColour, 0, Qt::DotLine);

    if (m_points.empty()) {
        painter.setPen(black);
        const QRect plot = g.PlotRect();
        const QString text =
            painter.fontMetrics().elidedText(NoDataText(), Qt::ElideRight, plot.width());
        painter.drawText(plot, Qt::AlignCenter | Qt::TextSingleLine, text);
    } else {
        painter.setPen(black);
        TextAt(painter, 5, 20, UnitCaption(m_unitKind));

        for (const plot::TTimeTick& tick : plot::TimeTicks(
                 range.XMin, range.XMax, TChartGeometry::MaxTimeTicks(g.XPixelSpan()))) {
            const int x = g.ToPixelX(tick.T);
            painter.setPen(grid);
            painter.drawLine(x, g.Top(), x, g.Bottom());
            painter.setPen(black);
            painter.drawLine(x, g.Bottom(), x, g.Bottom() + 6);
            // Centred under its tick, but kept inside the control: a tick near the plot's right
            // end would otherwise lose the end of its time.
            const int textWidth =
                painter.fontMetrics().boundingRect(QRect(), Qt::AlignHCenter, tick.Label).width();
            const int left = std::clamp(x - textWidth / 2, 0, std::max(0, w - textWidth - 1));
            painter.drawText(QRect(left, g.Bottom() + 8, textWidth, 40),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, tick.Label);
        }
        const QLocale loc = locale();
        for (const double v : VerticalTicks(range, TChartGeometry::MaxTicks(g.YPixelSpan()))) {
            const int y = g.ToPixelY(v);
            painter.setPen(grid);
            painter.drawLine(g.Left(), y, g.Right(), y);
            painter.setPen(black);
            painter.drawLine(g.Left(), y, g.Left() - 6, y);
            TextAt(painter, 35, y - 8, ValueLabel(m_unitKind, v, loc));
        }
        DrawLine(painter, g, range, Line());
    }

    painter.setPen(black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(g.PlotRect());
    painter.restore();
}

void TMeasGraphic::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (!m_cacheValid || m_cache.size() != size() * ratio) {
        m_cache = QPixmap(size() * ratio);
        m_cache.setDevicePixelRatio(ratio);
        QPainter cachePainter(&m_cache);
        PaintTo(cachePainter);
        m_cacheValid = true;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
    if (m_selecting) {
        // Inverting the pixels keeps the rectangle visible over white, grid and line alike.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(m_selectionRect.topLeft(), m_selectionRect.bottomRight())
                             .normalized()
                             .adjusted(0, 0, -1, -1));
    }
}

void TMeasGraphic::resizeEvent(QResizeEvent* event) {
    m_cacheValid = false;
    QWidget::resizeEvent(event);
}

void TMeasGraphic::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange)
        m_cacheValid = false;
    QWidget::changeEvent(event);
}

bool TMeasGraphic::InActiveArea(const QPoint& pos) const {
    return TChartGeometry(width(), height(), TChartRange{}).InActiveArea(pos);
}

void TMeasGraphic::CancelSelection() {
    m_selecting = false;
    m_selectionRect.setCoords(0, 0, 0, 0);
    update();
}

void TMeasGraphic::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (!m_panning && InActiveArea(pos) && !m_points.empty()) {
            m_selecting = true;
            m_selectionRect.setCoords(pos.x(), pos.y(), pos.x(), pos.y());
            update();
            event->accept(); // keeps the moves and the release coming here
            return;
        }
    } else if (event->button() == Qt::RightButton) {
        m_rightDownPos = pos;
        if (m_selecting) {
            CancelSelection();
        } else if (InActiveArea(pos) && !m_points.empty()) {
            m_panning = true;
            m_panLast = pos;
        }
        // Taken in every case: the release decides whether this was a click to pass on.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TMeasGraphic::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const TChartGeometry g(width(), height(), GetRange());
    if (m_selecting) {
        m_selectionRect.setRight(
            std::clamp(pos.x(), g.Left() + 1, std::max(g.Left() + 1, g.Right())));
        m_selectionRect.setBottom(
            std::clamp(pos.y(), g.Top() + 1, std::max(g.Top() + 1, g.Bottom())));
        update();
    } else if (m_panning) {
        if (pos != m_panLast) {
            const QPoint d = m_panLast - pos;
            const TChartRange r = GetRange();
            const double xMin = g.ToValueX(g.Left() + d.x());
            const double yMin = g.ToValueY(g.Bottom() + d.y());
            SetRange({xMin, xMin + (r.XMax - r.XMin), yMin, yMin + (r.YMax - r.YMin)});
            m_panLast = pos;
            repaint(); // the content follows the pointer without waiting for the event loop
        }
        event->accept();
        return;
    } else {
        setCursor(g.InActiveArea(pos) && !m_points.empty() ? Qt::CrossCursor : Qt::ArrowCursor);
    }
    QWidget::mouseMoveEvent(event);
}

void TMeasGraphic::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        const TChartRange r = GetRange();
        const TChartGeometry g(width(), height(), r);
        const TChartRange s = g.RectToRange(
            m_selectionRect.topLeft(), QPoint(m_selectionRect.right(), m_selectionRect.bottom()));
        m_selectionRect.setCoords(0, 0, 0, 0);
        if (ZoomAccepted(s, r))
            SetRange(s);
        else
            update();
        event->accept();
        return;
    } else if (event->button() == Qt::RightButton) {
        if (m_panning) {
            m_panning = false;
            m_panLast = QPoint();
            if (pos != m_rightDownPos) {
                event->accept(); // a pan, not a click
                return;
            }
        }
        emit RightClicked(pos);
    }
    QWidget::mouseReleaseEvent(event); // passed on to the parent as well
}
