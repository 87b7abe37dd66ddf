// The chart of the history view: one line per device in its own colour over a real time axis,
// with a legend. Each line is drawn as at most a minimum and a maximum per pixel column
// (history::SeriesLines), so a month of readings redraws as fast as an hour; failed polls and
// stretches without readings are breaks. The mouse works as on the measurement chart: the left
// button draws a rectangle to zoom into, the right one drags the view; the wheel zooms the time
// axis about the pointer.
#pragma once

#include "HistoryLoader.h"
#include "PlotLines.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;

class THistoryChart : public QWidget {
    Q_OBJECT
public:
    explicit THistoryChart(QWidget* parent = nullptr);

    // The readings, a name for each series and which series are drawn; the view fits all.
    void SetData(std::shared_ptr<const history::TResult> data, QStringList names);
    void SetShown(const std::vector<bool>& shown);
    void SetQuantity(history::TQuantity quantity);
    history::TQuantity Quantity() const { return quantity_; }

    // The whole time span of the data and the values in it.
    void Fit();
    // The visible time window (seconds since the epoch); the values fit it unless a
    // rectangle chose them.
    void SetTimeWindow(double t0, double t1);
    double T0() const { return t0_; }
    double T1() const { return t1_; }
    // Zooms the time axis by `factor` (< 1 in) keeping the time under pixel x in place.
    void ZoomTime(double factor, int x);

    static QColor SeriesColour(int index);

    void PaintTo(QPainter& painter) const;
    QImage Snapshot() const;
    // The picture as PNG, written whole; false with *reason set when it cannot be.
    bool SavePng(const QString& fileName, QString* reason) const;

signals:
    void ViewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct TValueRange {
        double Lo = 0;
        double Hi = 1;
    };
    // The value range of the last picture: chosen by a rectangle or a pan, or fitted to the
    // lines in view.
    TValueRange Values() const { return shownValues_; }
    void Changed();
    QString LegendText(size_t series, const history::TPolylines& lines) const;

    std::shared_ptr<const history::TResult> data_;
    QStringList names_;
    std::vector<bool> shown_;
    history::TQuantity quantity_ = history::TQuantity::PH;
    double t0_ = 0;
    double t1_ = 1;
    bool autoValues_ = true;
    TValueRange values_;
    mutable TValueRange shownValues_;
    // The shown quantity's samples of each series, made at the first redraw after a change of
    // the data or the quantity.
    mutable std::vector<history::TSampleArray> samples_;
    mutable bool samplesValid_ = false;

    bool selecting_ = false;
    QRect selection_;
    bool panning_ = false;
    QPoint panLast_;
};
