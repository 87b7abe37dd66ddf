/*
 * Draws the loaded readings as lines over time and lets the mouse change the view. Painting turns
 * each series into a cached sample array, cuts it into polylines for the current time window,
 * settles the value range and only then maps values to pixels. The range used is left in
 * shownValues_, which the mouse handlers read back so that their pixel arithmetic matches the
 * picture on screen. Changes to the data or the view end in Changed(), which schedules a redraw
 * and tells listeners.
 */
#include "HistoryChart.h"

#include "ChartGeometry.h"
#include "ChartLabels.h"
#include "ChartTicks.h"
#include "FileSave.h"
#include "TimeTicks.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using chart::TChartGeometry;

namespace {

const QColor kGridColour(192, 192, 192);

// The rectangle has no size; with clipping off it merely anchors the text, so x and y are its top
// left corner and not its baseline.
void TextAt(QPainter& painter, int x, int y, const QString& text) {
    painter.drawText(QRect(x, y, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

// The shortest time window the wheel and the rectangle zoom to.
constexpr double kShortestWindow = 10.0;

} // namespace

THistoryChart::THistoryChart(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over the plot.
    setMouseTracking(true);
    // The right button drags the view, so its presses must reach the mouse handlers and not open a
    // menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Qt no longer clears the background, which is why PaintTo must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 240);
}

QColor THistoryChart::SeriesColour(int index) {
    static const QColor colours[] = {
        QColor(0xd6, 0x27, 0x28), QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c),
        QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
        QColor(0x17, 0xbe, 0xcf), QColor(0x00, 0x00, 0x80), QColor(0x80, 0x00, 0x00),
        QColor(0x00, 0x80, 0x00), QColor(0xff, 0x00, 0xff), QColor(0x80, 0x80, 0x00),
        QColor(0x00, 0x80, 0x80)};
    // The sixteen colours repeat: series 16 gets the colour of series 0 again.
    return colours[size_t(index) % std::size(colours)];
}

void THistoryChart::SetData(std::shared_ptr<const history::TResult> data, QStringList names) {
    data_ = std::move(data);
    names_ = std::move(names);
    // The cached samples belong to the previous data and must be rebuilt at the next redraw.
    samplesValid_ = false;
    // PaintTo indexes shown_ by series without a check, so its length must equal the number of
    // series; null data leaves it empty.
    shown_.assign(data_ ? data_->Series.size() : 0, true);
    Fit();
}

void THistoryChart::SetShown(const std::vector<bool>& shown) {
    shown_ = shown;
    // Brings the list to one flag per series: surplus flags are dropped and missing ones count as
    // shown. With three series, {false} becomes false, true, true.
    shown_.resize(data_ ? data_->Series.size() : 0, true);
    Changed();
}

void THistoryChart::SetQuantity(history::TQuantity quantity) {
    quantity_ = quantity;
    samplesValid_ = false;
    // A value range chosen for one quantity means nothing for another, so the fit is switched back
    // on. The time window stays as it is.
    autoValues_ = true;
    Changed();
}

// Takes the span from the first and last reading of each series, hidden ones included, which
// relies on the readings being in time order.
void THistoryChart::Fit() {
    double lo = INFINITY, hi = -INFINITY;
    if (data_)
        for (const history::TSeries& s : data_->Series)
            if (!s.Readings.empty()) {
                lo = std::min(lo, double(s.Readings.front().TimeMs) / 1000.0);
                hi = std::max(hi, double(s.Readings.back().TimeMs) / 1000.0);
            }
    // Also true when there are no readings, as lo and hi are still infinite; the window is then 0
    // to 3600. A single instant gets an hour around it: 5000 gives 3200 to 6800.
    if (!(hi > lo)) {
        lo = std::isfinite(lo) ? lo - 1800 : 0;
        hi = lo + 3600;
    }
    t0_ = lo;
    t1_ = hi;
    autoValues_ = true;
    Changed();
}

void THistoryChart::SetTimeWindow(double t0, double t1) {
    // The comparison is negated so that NaN fails it too. A refused window leaves the view
    // unchanged and emits nothing.
    if (!(t1 - t0 >= kShortestWindow) || !std::isfinite(t0) || !std::isfinite(t1))
        return;
    t0_ = t0;
    t1_ = t1;
    Changed();
}

void THistoryChart::ZoomTime(double factor, int x) {
    // Only the time axis is converted here, so the value range 0 to 1 is just a filler.
    const TChartGeometry g(width(), height(), {t0_, t1_, 0, 1});
    // A pointer over the axis labels counts as the nearest edge of the plot.
    const double at = g.ToValueX(std::clamp(x, g.Left(), g.Right()));
    double span = std::max((t1_ - t0_) * factor, kShortestWindow);
    // Keeps the time under the pointer at the same fraction of the window. For 0 to 100 with the
    // pointer at 25 and a factor of 0.8, the span is 80 and left is 25 - 25 * 80 / 100 = 5; in 5
    // to 85, 25 is still a quarter of the way.
    const double left = at - (at - t0_) * span / (t1_ - t0_);
    SetTimeWindow(left, left + span);
}

void THistoryChart::Changed() {
    update();
    emit ViewChanged();
}

namespace {

// The value range that fits the lines' points inside the plot's columns, with the margins of
// the measurement chart (5 % of the span below and above); -10 ... 10 without a point.
std::pair<double, double> FittedValues(const std::vector<history::TPolylines>& lines, int columns) {
    // x is a pixel column counted from the plot's left edge, while y is still a value. Points
    // outside the columns are skipped, so they cannot stretch the range.
    double lo = INFINITY, hi = -INFINITY;
    for (const history::TPolylines& series : lines)
        for (const std::vector<QPointF>& line : series)
            for (const QPointF& p : line)
                if (p.x() >= 0 && p.x() <= columns) {
                    lo = std::min(lo, p.y());
                    hi = std::max(hi, p.y());
                }
    if (!(hi >= lo))
        return {-10, 10};
    // A flat line would give a range of zero height, and PaintTo divides by that height. All
    // values at 7 give 6.5 to 7.5, and all at 100 give 95 to 105.
    double margin = (hi - lo) * 0.05;
    if (margin == 0)
        margin = std::max(std::fabs(lo) * 0.05, 0.5);
    return {lo - margin, hi + margin};
}

} // namespace

QString THistoryChart::LegendText(size_t series, const history::TPolylines& lines) const {
    // A device without a value of this quantity in view (an ЛМ-320 on the pH chart, or all its
    // readings failed) says so rather than leave its colour unexplained.
    const QString name = names_.value(int(series));
    // A missing name yields an empty string here and not an error, since value() checks the index.
    return lines.empty() ? name + QStringLiteral(" — нет значений") : name;
}

// Although const, it refreshes the sample cache and shownValues_. The painter gets its state back
// at the end, so a widget and an image can be drawn through the same code.
void THistoryChart::PaintTo(QPainter& painter) const {
    const int w = width(), h = height();
    // The lines first: the fitted value range is that of what they draw.
    const int columns = std::max(1, TChartGeometry(w, h, {}).XPixelSpan());
    const history::TPlotWindow window{t0_, t1_, columns, 0};
    std::vector<history::TPolylines> lines(data_ ? data_->Series.size() : 0);
    // The samples depend on the data and the quantity but not on the time window, so panning and
    // zooming reuse them.
    if (!samplesValid_) {
        samples_.clear();
        for (size_t i = 0; i < lines.size(); ++i)
            samples_.push_back(history::SampleArray(data_->Series[i], quantity_));
        samplesValid_ = true;
    }
    // Hidden series keep an empty entry: indexes still match the data, and their values do not
    // affect the fit.
    for (size_t i = 0; i < lines.size(); ++i)
        if (shown_[i])
            lines[i] = history::ArrayLines(samples_[i], window);
    if (autoValues_) {
        const auto [lo, hi] = FittedValues(lines, columns);
        shownValues_ = {lo, hi};
    } else {
        shownValues_ = values_;
    }
    const TValueRange v = shownValues_;
    // A second geometry is needed because the value range was unknown when the columns were
    // counted.
    const TChartGeometry g(w, h, {t0_, t1_, v.Lo, v.Hi});
    painter.save();
    painter.setFont(font());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(0, 0, w, h), Qt::white);
    const QPen black(Qt::black, 0, Qt::SolidLine);
    const QPen grid(kGridColour, 0, Qt::DotLine);
    const QLocale loc = locale();
    const int kind = int(quantity_);

    // Asks whether a shown series has readings at any time, not just in view. Panning into an
    // empty stretch therefore keeps the axes and legend, and the message appears only when there
    // is nothing to find.
    bool any = false;
    if (data_)
        for (size_t i = 0; i < data_->Series.size(); ++i)
            any = any || (shown_[i] && !data_->Series[i].Readings.empty());
    if (!any) {
        painter.setPen(black);
        painter.drawText(g.PlotRect(), Qt::AlignCenter | Qt::TextSingleLine, chart::NoDataText());
    } else {
        painter.setPen(black);
        TextAt(painter, 5, 2, chart::UnitCaption(kind));
        // The count allows about 90 pixels for each label, the width of the box it is drawn in; a
        // plot 700 pixels wide passes 7.
        for (const plot::TTimeTick& tick :
             plot::TimeTicks(t0_, t1_, std::max(1, g.XPixelSpan() / 90))) {
            const int x = g.ToPixelX(tick.T);
            painter.setPen(grid);
            painter.drawLine(x, g.Top(), x, g.Bottom());
            painter.setPen(black);
            painter.drawLine(x, g.Bottom(), x, g.Bottom() + 6);
            painter.drawText(QRect(x - 45, g.Bottom() + 8, 90, 40), Qt::AlignHCenter | Qt::AlignTop,
                             tick.Label);
        }
        for (const double value : chart::VerticalTicks({t0_, t1_, v.Lo, v.Hi},
                                                       TChartGeometry::MaxTicks(g.YPixelSpan()))) {
            const int y = g.ToPixelY(value);
            painter.setPen(grid);
            painter.drawLine(g.Left(), y, g.Right(), y);
            painter.setPen(black);
            painter.drawLine(g.Left(), y, g.Left() - 6, y);
            TextAt(painter, 5, y - 8, chart::ValueLabel(kind, value, loc));
        }

        painter.save();
        // Lines can run past the plot's edges. The clip is undone before the legend is drawn.
        painter.setClipRect(g.PlotRect());
        // Pixels per unit of value: for a range of 6 to 8 over 400 pixels it is 200, so 7 lands
        // 200 pixels above the bottom edge.
        const double yScale = g.YPixelSpan() / (v.Hi - v.Lo);
        // Whole pixels, a point on the pixel of the one before left out: the raster engine's
        // integer lines are the fast ones, and a column's four points often share pixels.
        QPolygon polygon;
        for (size_t i = 0; i < data_->Series.size(); ++i) {
            if (!shown_[i])
                continue;
            const QColor colour = SeriesColour(int(i));
            painter.setPen(QPen(colour, 0, Qt::SolidLine));
            for (const std::vector<QPointF>& line : lines[i]) {
                polygon.clear();
                for (const QPointF& p : line) {
                    const QPoint pixel(int(std::lround(g.Left() + p.x())),
                                       int(std::lround(g.Bottom() - (p.y() - v.Lo) * yScale)));
                    if (polygon.isEmpty() || polygon.constLast() != pixel)
                        polygon << pixel;
                }
                // Points that all fall on one pixel end up here as well. A polyline of one point
                // would draw nothing, hence the small square.
                if (polygon.size() == 1) // a reading between two breaks
                    painter.fillRect(QRect(polygon[0].x() - 1, polygon[0].y() - 1, 3, 3), colour);
                else
                    painter.drawPolyline(polygon);
            }
        }
        painter.restore();

        // The legend: a box in the plot's top right corner, one row per line drawn.
        const QFontMetrics metrics = painter.fontMetrics();
        int rows = 0, widest = 0;
        for (size_t i = 0; i < data_->Series.size(); ++i)
            if (shown_[i]) {
                // At least one row is counted, because this branch is reached only with a shown
                // series.
                ++rows;
                widest = std::max(widest, metrics.horizontalAdvance(LegendText(i, lines[i])));
            }
        const int rowHeight = metrics.height();
        // The text starts 28 pixels in, after the colour bar, and has 6 to spare on the right,
        // which makes widest + 34. Starting at Right - widest - 40 leaves a gap of 6 pixels to the
        // plot's edge.
        const QRect box(g.Right() - widest - 40, g.Top() + 6, widest + 34, rows * rowHeight + 6);
        painter.fillRect(box, QColor(255, 255, 255, 230));
        painter.setPen(black);
        painter.drawRect(box);
        int row = 0;
        for (size_t i = 0; i < data_->Series.size(); ++i) {
            if (!shown_[i])
                continue;
            const int y = box.top() + 3 + row * rowHeight;
            painter.fillRect(QRect(box.left() + 5, y + rowHeight / 2 - 1, 18, 3),
                             SeriesColour(int(i)));
            painter.setPen(black);
            TextAt(painter, box.left() + 28, y, LegendText(i, lines[i]));
            ++row;
        }
    }
    painter.setPen(black);
    painter.setBrush(Qt::NoBrush);
    // The frame comes last so that grid and data lines do not cover it.
    painter.drawRect(g.PlotRect());
    painter.restore();
}

// The new image holds undefined pixels until PaintTo fills it. The selection rectangle is not
// included, as only paintEvent draws it.
QImage THistoryChart::Snapshot() const {
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintTo(painter);
    return image;
}

bool THistoryChart::SavePng(const QString& fileName, QString* reason) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding goes to memory first, so the file is not touched if it fails. The reason pointer is
    // written without a check and must not be null.
    if (!Snapshot().save(&buffer, "PNG")) {
        *reason = QStringLiteral("не удалось составить рисунок");
        return false;
    }
    return fileio::SaveFile(fileName, bytes, reason);
}

void THistoryChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintTo(painter);
    if (selecting_) {
        // XOR with white inverts what lies beneath, so the rectangle shows on the background and
        // on coloured lines alike.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 0, Qt::DotLine));
        painter.drawRect(selection_.normalized().adjusted(0, 0, -1, -1));
    }
}

void THistoryChart::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120 units. Smaller movements round to zero steps and are passed on,
    // not added up.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0 || !data_) {
        event->ignore();
        return;
    }
    // Two notches forward give 0.8 * 0.8 = 0.64 of the window, and one notch back gives 1.25
    // times.
    ZoomTime(std::pow(0.8, steps), int(event->position().x()));
    event->accept();
}

void THistoryChart::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const TChartGeometry g(width(), height(), {t0_, t1_, 0, 1});
    if (!data_ || !g.InActiveArea(pos)) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton && !panning_) {
        selecting_ = true;
        selection_ = QRect(pos, pos);
    } else if (event->button() == Qt::RightButton) {
        // A right press during a selection abandons it. The later left release then finds
        // selecting_ false and does not zoom.
        if (selecting_) {
            selecting_ = false;
        } else {
            panning_ = true;
            panLast_ = pos;
        }
    }
    update();
    event->accept();
}

void THistoryChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The range last painted, which may be a fitted one that values_ does not hold.
    const TValueRange v = Values();
    const TChartGeometry g(width(), height(), {t0_, t1_, v.Lo, v.Hi});
    if (selecting_) {
        // The corner is held inside the plot even when the pointer leaves it.
        selection_.setBottomRight(QPoint(std::clamp(pos.x(), g.Left() + 1, g.Right()),
                                         std::clamp(pos.y(), g.Top() + 1, g.Bottom())));
        update();
    } else if (panning_) {
        // Previous minus current position: a drag to the right gives a negative distance, the
        // window moves to earlier times, and the picture follows the pointer.
        const QPoint d = panLast_ - pos;
        const double dt = g.ToValueX(g.Left() + d.x()) - t0_;
        t0_ += dt;
        t1_ += dt;
        // A purely horizontal drag leaves the automatic fit on. The first vertical step fixes the
        // range, starting from the one on screen.
        if (d.y() != 0) {
            const double dv = g.ToValueY(g.Bottom() + d.y()) - v.Lo;
            values_ = {v.Lo + dv, v.Hi + dv};
            autoValues_ = false;
        }
        panLast_ = pos;
        Changed();
        // Painting at once brings shownValues_ up to date. The next move starts from it, so with a
        // delayed redraw this step's vertical shift could be lost.
        repaint();
    } else {
        setCursor(g.InActiveArea(pos) && data_ ? Qt::CrossCursor : Qt::ArrowCursor);
    }
    event->accept();
}

void THistoryChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        const TValueRange v = Values();
        const TChartGeometry g(width(), height(), {t0_, t1_, v.Lo, v.Hi});
        // The rectangle may have been drawn towards the left or upwards, so its corners are put in
        // order first.
        const QRect r = selection_.normalized();
        // A rectangle of a few pixels is a click, not a zoom.
        if (r.width() > 4 && r.height() > 4) {
            const TChartRange s = g.RectToRange(r.topLeft(), r.bottomRight());
            // A rectangle shorter than the shortest window is dropped entirely, its value range
            // included.
            if (s.XMax - s.XMin >= kShortestWindow) {
                t0_ = s.XMin;
                t1_ = s.XMax;
                values_ = {s.YMin, s.YMax};
                autoValues_ = false;
            }
        }
        // Needed even when no zoom took place, to remove the selection rectangle from the screen.
        Changed();
    } else if (event->button() == Qt::RightButton) {
        panning_ = false;
    }
    event->accept();
}
