// The chart control offscreen: fit mode, zoom commands, mouse zoom with the 2 % rule, pan, the
// right click passed on, and what PaintTo draws.
#include "GraphicControl.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// gtest_main runs the tests; the widgets need an application object for all of them.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        static int argc = 1;
        static char name[] = "hartchart_widget";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

// The points' times are seconds after 15.12.2026 10:00:00 local time.
const QDateTime kStart(QDate(2026, 12, 15), QTime(10, 0, 0));
const double kStartSeconds = double(kStart.toSecsSinceEpoch());

TChartPoint P(int second, int kind, double value, double current = 0,
              const void* record = nullptr) {
    TChartPoint p;
    p.Time = kStart.addSecs(second);
    p.UnitKind = uint8_t(kind);
    p.Value = value;
    p.Current = current;
    p.Record = record;
    return p;
}

void ExpectRange(const TChartRange& r, double xMin, double xMax, double yMin, double yMax) {
    EXPECT_NEAR(r.XMin, xMin, 1e-9);
    EXPECT_NEAR(r.XMax, xMax, 1e-9);
    EXPECT_NEAR(r.YMin, yMin, 1e-9);
    EXPECT_NEAR(r.YMax, yMax, 1e-9);
}

// The same with the times in seconds after kStart (a double holds seconds since the epoch to
// about 2e-7 s).
void ExpectTimeRange(const TChartRange& r, double xMin, double xMax, double yMin, double yMax) {
    EXPECT_NEAR(r.XMin - kStartSeconds, xMin, 1e-6);
    EXPECT_NEAR(r.XMax - kStartSeconds, xMax, 1e-6);
    EXPECT_NEAR(r.YMin, yMin, 1e-9);
    EXPECT_NEAR(r.YMax, yMax, 1e-9);
}

// Records the right clicks the chart passes on.
struct ClickLog {
    explicit ClickLog(TMeasGraphic& chart) {
        QObject::connect(&chart, &TMeasGraphic::RightClicked,
                         [this](const QPoint& pos) { clicks.push_back(pos); });
    }
    int count() const { return int(clicks.size()); }
    std::vector<QPoint> clicks;
};

bool IsRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

// A 600 x 390 chart: the plot spans x 80..580 (500 px) and y 20..320 (300 px).
class Chart : public testing::Test {
protected:
    void SetUp() override { chart.resize(600, 390); }

    // Eleven pH points a second apart alternating 6 and 8: fit range x 0..10 s, y 5.9..8.105.
    void AddElevenPoints() {
        for (int i = 0; i <= 10; ++i)
            chart.AddPoint(P(i, 0, i % 2 ? 8.0 : 6.0));
    }

    void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint pos) {
        Qt::MouseButtons held = m_held;
        if (type == QEvent::MouseButtonPress)
            held |= button;
        else if (type == QEvent::MouseButtonRelease)
            held &= ~button;
        m_held = held;
        QMouseEvent e(type, QPointF(pos), chart.mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&chart, &e);
    }
    void Press(Qt::MouseButton b, QPoint p) { Mouse(QEvent::MouseButtonPress, b, p); }
    void Move(QPoint p) { Mouse(QEvent::MouseMove, Qt::NoButton, p); }
    void Release(Qt::MouseButton b, QPoint p) { Mouse(QEvent::MouseButtonRelease, b, p); }

    TMeasGraphic chart;
    Qt::MouseButtons m_held;
};

TEST_F(Chart, StartsEmptyInFitMode) {
    EXPECT_TRUE(chart.IsAutoFit());
    EXPECT_EQ(chart.PointCount(), 0);
    EXPECT_EQ(chart.UnitKind(), 0);
    EXPECT_FALSE(chart.CanFit());
    EXPECT_FALSE(chart.CanZoom());
    ExpectRange(chart.GetRange(), -0.5, 0.5, -0.5, 0.5);
}

TEST_F(Chart, OnePointRange) {
    chart.AddPoint(P(0, 0, 7));
    ExpectTimeRange(chart.GetRange(), -0.5, 0.5, -3, 17);
    EXPECT_TRUE(chart.CanZoom());
}

TEST_F(Chart, ZoomInTwiceThenOutTwiceRestoresTheRange) {
    chart.AddPoint(P(0, 0, 6));
    chart.AddPoint(P(1, 0, 8));
    chart.AddPoint(P(2, 0, 7));
    chart.ZoomIn();
    EXPECT_FALSE(chart.IsAutoFit());
    EXPECT_TRUE(chart.CanFit());
    // x 0..2 s -> 0.5..1.5; y 5.9..8.105 (span 2.205) -> 6.45125..7.55375.
    ExpectTimeRange(chart.GetRange(), 0.5, 1.5, 6.45125, 7.55375);
    chart.ZoomIn();
    chart.ZoomOut();
    chart.ZoomOut();
    ExpectTimeRange(chart.GetRange(), 0, 2, 5.9, 8.105);
    EXPECT_FALSE(chart.IsAutoFit());
    chart.FitAll();
    EXPECT_TRUE(chart.IsAutoFit());
}

TEST_F(Chart, ZoomOnEmptyChartLeavesFitModeAndNewPointsKeepTheRange) {
    chart.ZoomIn();
    EXPECT_FALSE(chart.IsAutoFit());
    ExpectRange(chart.GetRange(), -0.5, 0.5, -0.5, 0.5); // an empty chart shows no range
    chart.AddPoint(P(0, 0, 7));
    ExpectRange(chart.GetRange(), -0.25, 0.25, -0.25, 0.25);
    chart.AddPoint(P(1, 0, 9));
    ExpectRange(chart.GetRange(), -0.25, 0.25, -0.25, 0.25);
}

TEST_F(Chart, UnitKindChangeRefits) {
    chart.AddPoint(P(0, 3, 0.002, 4));
    chart.AddPoint(P(1, 3, 0.003, 20));
    chart.SetUnitKind(3);
    ExpectTimeRange(chart.GetRange(), 0, 1, 1.95, 3.0525); // plotted in mg/l
    chart.ZoomIn();
    chart.SetUnitKind(3); // the same kind changes nothing
    EXPECT_FALSE(chart.IsAutoFit());
    chart.SetUnitKind(5);
    EXPECT_TRUE(chart.IsAutoFit());
    ExpectTimeRange(chart.GetRange(), 0, 1, 3.2, 20.84);
}

TEST_F(Chart, RemovingTheLastPointReturnsToFitMode) {
    const int a = 0, b = 0;
    chart.AddPoint(P(0, 0, 6, 0, &a));
    chart.AddPoint(P(1, 0, 8, 0, &b));
    chart.ZoomIn();
    EXPECT_FALSE(chart.RemovePoint(&chart));
    EXPECT_TRUE(chart.RemovePoint(&a));
    EXPECT_EQ(chart.PointCount(), 1);
    EXPECT_EQ(chart.PointAt(0).Record, &b);
    EXPECT_FALSE(chart.IsAutoFit());
    EXPECT_TRUE(chart.RemovePoint(&b));
    EXPECT_TRUE(chart.IsAutoFit());
    EXPECT_FALSE(chart.CanZoom());
}

TEST_F(Chart, RangeThatIsNotFiniteIsIgnored) {
    chart.AddPoint(P(0, 0, 7));
    chart.SetRange({0, 1, 0, std::numeric_limits<double>::infinity()});
    EXPECT_TRUE(chart.IsAutoFit());
    ExpectTimeRange(chart.GetRange(), -0.5, 0.5, -3, 17);
}

struct DragCase {
    const char* name;
    QPoint from;
    QPoint to;
    bool zooms;
};

class ZoomDrag : public Chart, public testing::WithParamInterface<DragCase> {};

TEST_P(ZoomDrag, TwoPercentRule) {
    AddElevenPoints();
    const DragCase& c = GetParam();
    const TChartRange before = chart.GetRange();
    Press(Qt::LeftButton, c.from);
    EXPECT_TRUE(chart.IsSelecting());
    Move(c.to);
    Release(Qt::LeftButton, c.to);
    EXPECT_FALSE(chart.IsSelecting());
    EXPECT_EQ(chart.IsAutoFit(), !c.zooms);
    if (!c.zooms) {
        EXPECT_EQ(chart.GetRange(), before);
    }
}

// 2 % of 500 px is 10 px, of 300 px 6 px.
INSTANTIATE_TEST_SUITE_P(Cases, ZoomDrag,
                         testing::Values(DragCase{"narrow", {100, 50}, {109, 300}, false},
                                         DragCase{"wideEnough", {100, 50}, {111, 300}, true},
                                         DragCase{"flat", {100, 50}, {300, 55}, false},
                                         DragCase{"highEnough", {100, 50}, {300, 57}, true},
                                         DragCase{"leftwardsNarrow", {300, 300}, {291, 50}, false},
                                         DragCase{"leftwardsUp", {300, 300}, {100, 50}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Chart, ZoomRectangleBecomesTheRange) {
    AddElevenPoints();
    Press(Qt::LeftButton, {100, 50});
    Move({300, 300});
    Release(Qt::LeftButton, {300, 300});
    // x 100 -> 10 * 20 / 500 = 0.4, 300 -> 4.4;
    // y 300 -> 5.9 + 2.205 * 20 / 300 = 6.047, 50 -> 5.9 + 2.205 * 270 / 300 = 7.8845.
    ExpectTimeRange(chart.GetRange(), 0.4, 4.4, 6.047, 7.8845);
}

TEST_F(Chart, ZoomRectangleIsClampedToThePlot) {
    AddElevenPoints();
    Press(Qt::LeftButton, {100, 50});
    Move({700, 500});
    EXPECT_EQ(chart.SelectionRect().right(), 580);
    EXPECT_EQ(chart.SelectionRect().bottom(), 320);
    Move({10, 5});
    EXPECT_EQ(chart.SelectionRect().right(), 81);
    EXPECT_EQ(chart.SelectionRect().bottom(), 21);
    Move({700, 500});
    Release(Qt::LeftButton, {700, 500});
    ExpectTimeRange(chart.GetRange(), 0.4, 10, 5.9, 7.8845);
}

TEST_F(Chart, NoZoomOutsideThePlotOrOnAnEmptyChart) {
    Press(Qt::LeftButton, {100, 50});
    EXPECT_FALSE(chart.IsSelecting());
    Release(Qt::LeftButton, {300, 300});
    AddElevenPoints();
    Press(Qt::LeftButton, {80, 50}); // on the frame
    EXPECT_FALSE(chart.IsSelecting());
    Release(Qt::LeftButton, {300, 300});
    EXPECT_TRUE(chart.IsAutoFit());
}

TEST_F(Chart, RightButtonCancelsTheZoomRectangle) {
    AddElevenPoints();
    ClickLog clicks(chart);
    Press(Qt::LeftButton, {100, 50});
    Move({300, 300});
    Press(Qt::RightButton, {300, 300});
    EXPECT_FALSE(chart.IsSelecting());
    EXPECT_FALSE(chart.IsPanning());
    Release(Qt::LeftButton, {300, 300});
    EXPECT_TRUE(chart.IsAutoFit());
    Release(Qt::RightButton, {300, 300});
    EXPECT_EQ(clicks.count(), 1); // not a pan: the release goes on
}

TEST_F(Chart, RightDragPansAndIsNotAClick) {
    AddElevenPoints();
    ClickLog clicks(chart);
    Press(Qt::RightButton, {300, 200});
    EXPECT_TRUE(chart.IsPanning());
    Move({320, 200});
    // dx = -20 px: XMin = 10 * -20 / 500 = -0.4.
    ExpectTimeRange(chart.GetRange(), -0.4, 9.6, 5.9, 8.105);
    Move({350, 180});
    // Then dx = -30, dy = 20: XMin = -0.4 - 10 * 30 / 500 = -1;
    // YMin = 5.9 - 2.205 * 20 / 300 = 5.753, the span 2.205 kept.
    ExpectTimeRange(chart.GetRange(), -1, 9, 5.753, 7.958);
    EXPECT_FALSE(chart.IsAutoFit());
    Release(Qt::RightButton, {350, 180});
    EXPECT_FALSE(chart.IsPanning());
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(Chart, RightClickWithoutMovingIsPassedOn) {
    AddElevenPoints();
    ClickLog clicks(chart);
    Press(Qt::RightButton, {300, 200});
    Release(Qt::RightButton, {300, 200});
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.clicks[0], QPoint(300, 200));
    EXPECT_TRUE(chart.IsAutoFit());
    // Outside the plot and on an empty chart there is no pan: always a click.
    Press(Qt::RightButton, {10, 10});
    EXPECT_FALSE(chart.IsPanning());
    Release(Qt::RightButton, {40, 15});
    chart.ClearPoints();
    Press(Qt::RightButton, {300, 200});
    EXPECT_FALSE(chart.IsPanning());
    Release(Qt::RightButton, {310, 200});
    EXPECT_EQ(clicks.count(), 3);
}

// The page that holds the chart sees the right-button releases the chart passes on.
class ReleaseCounter : public QWidget {
public:
    int releases = 0;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        ++releases;
        event->accept();
    }
};

TEST(ChartInAPage, OnlyAClickReachesTheParent) {
    ReleaseCounter page;
    page.resize(600, 390);
    TMeasGraphic* chart = new TMeasGraphic(&page);
    chart->resize(600, 390);
    for (int i = 0; i < 3; ++i)
        chart->AddPoint(P(i, 0, 6 + i));
    auto send = [chart](QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(pos), chart->mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::RightButton, held,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &e);
    };
    send(QEvent::MouseButtonPress, {300, 200}, Qt::RightButton);
    send(QEvent::MouseMove, {320, 200}, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {320, 200}, Qt::NoButton);
    EXPECT_EQ(page.releases, 0);
    send(QEvent::MouseButtonPress, {300, 200}, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {300, 200}, Qt::NoButton);
    EXPECT_EQ(page.releases, 1);
}

TEST_F(Chart, CrossHairOverThePlotWithPoints) {
    Move({300, 200});
    EXPECT_EQ(chart.cursor().shape(), Qt::ArrowCursor);
    AddElevenPoints();
    Move({300, 200});
    EXPECT_EQ(chart.cursor().shape(), Qt::CrossCursor);
    Move({30, 200});
    EXPECT_EQ(chart.cursor().shape(), Qt::ArrowCursor);
}

class Painting : public Chart {
protected:
    static int CountNonWhite(const QImage& image, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    ++n;
        return n;
    }
    static int CountRed(const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (IsRed(image.pixel(x, y)))
                    ++n;
        return n;
    }
};

TEST_F(Painting, EmptyChartSaysNoData) {
    const QImage image = chart.Snapshot();
    ASSERT_EQ(image.size(), QSize(600, 390));
    // The frame on its four lines, the text in the middle, nothing red, no caption.
    EXPECT_EQ(image.pixel(80, 100), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(580, 100), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(300, 20), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(300, 320), qRgb(0, 0, 0));
    EXPECT_GT(CountNonWhite(image, QRect(200, 150, 260, 40)), 20);
    EXPECT_EQ(CountNonWhite(image, QRect(81, 21, 498, 120)), 0);
    EXPECT_EQ(CountNonWhite(image, QRect(0, 0, 79, 330)), 0);
    EXPECT_EQ(CountRed(image), 0);
}

TEST_F(Painting, RemovingTheLastPointShowsNoDataAgain) {
    const QImage empty = chart.Snapshot();
    const int record = 0;
    chart.AddPoint(P(0, 0, 7, 0, &record));
    EXPECT_NE(chart.Snapshot(), empty);
    chart.RemovePoint(&record);
    EXPECT_EQ(chart.Snapshot(), empty);
}

TEST_F(Painting, PointsThatDoNotBelongLeaveTheirTimeEmpty) {
    // Seconds 0, 1, 2 at x 80, 330, 580.
    chart.AddPoint(P(0, 0, 6, 4));
    chart.AddPoint(P(1, 1, 100, 12));
    chart.AddPoint(P(2, 0, 8, 20));
    // Current chart: y of 12 mA in 3.2..20.84 is 320 - round(300 * 8.8 / 17.64) = 170; the
    // marker's corner (328, 168) lies off the line.
    chart.SetUnitKind(5);
    QImage image = chart.Snapshot();
    EXPECT_TRUE(IsRed(image.pixel(328, 168)));
    EXPECT_TRUE(IsRed(image.pixel(332, 172)));
    // pH chart: the line runs from (80, 306) to (580, 34) through (330, 170) without a marker.
    chart.SetUnitKind(0);
    image = chart.Snapshot();
    EXPECT_TRUE(IsRed(image.pixel(330, 170)));
    EXPECT_FALSE(IsRed(image.pixel(328, 168)));
    EXPECT_FALSE(IsRed(image.pixel(332, 172)));
    // Markers of the end points, clipped at the frame: (82, 306) and (578, 34).
    EXPECT_TRUE(IsRed(image.pixel(82, 305)));
    EXPECT_TRUE(IsRed(image.pixel(578, 35)));
}

// Red pixels in the plot's columns from x0 to x1.
int RedInColumns(const QImage& image, int x0, int x1) {
    int n = 0;
    for (int y = 21; y < 320; ++y)
        for (int x = x0; x <= x1; ++x)
            n += IsRed(image.pixel(x, y));
    return n;
}

TEST_F(Painting, AnOutageIsAGapInPixels) {
    // Two thousand one-second readings, eight hours without any, two thousand more: 30 799 s
    // over 500 px, 61.6 s a pixel. The groups fill x 80..112 and 548..580, each drawn as a
    // minimum and a maximum per column; between them not a red pixel.
    std::vector<TChartPoint> points;
    for (int i = 0; i < 2000; ++i)
        points.push_back(P(i, 0, 7 + (i % 7) * 0.1));
    for (int i = 0; i < 2000; ++i)
        points.push_back(P(28800 + i, 0, 6 + (i % 5) * 0.1));
    chart.SetPoints(std::move(points));
    const QImage image = chart.Snapshot();
    EXPECT_GT(RedInColumns(image, 81, 112), 30);
    EXPECT_GT(RedInColumns(image, 548, 579), 30);
    EXPECT_EQ(RedInColumns(image, 115, 545), 0);
}

TEST_F(Painting, AFailedPollIsAGapInPixels) {
    // Eleven readings a second apart at x 80, 130, ... 580; the sixth poll (x 330) failed. The
    // line stops at the markers of its neighbours (x 280 and 380, both at pH 6).
    for (int i = 0; i <= 10; ++i) {
        TChartPoint p = P(i, 0, i % 2 ? 8.0 : 6.0);
        p.Valid = i != 5;
        chart.AddPoint(p);
    }
    const QImage image = chart.Snapshot();
    EXPECT_GT(RedInColumns(image, 230, 282), 40);
    EXPECT_GT(RedInColumns(image, 378, 430), 40);
    EXPECT_EQ(RedInColumns(image, 284, 376), 0);
    // The neighbours' markers: pH 6 at y 320 - round(300 * 0.1 / 2.205) = 306.
    EXPECT_TRUE(IsRed(image.pixel(282, 304)));
    EXPECT_TRUE(IsRed(image.pixel(378, 308)));
}

TEST_F(Painting, OnePointTicksAndLabels) {
    chart.AddPoint(P(0, 0, 7));
    const QImage image = chart.Snapshot();
    // Range -3..17 over 300 px, at most 6 ticks: 0, 5, 10, 15 at y 275, 200, 125, 50; the
    // point itself (7, y 170) gets no tick.
    for (const int y : {275, 200, 125, 50}) {
        EXPECT_EQ(image.pixel(76, y), qRgb(0, 0, 0)) << y;
        int silver = 0;
        for (int x = 81; x < 580; ++x)
            silver += image.pixel(x, y) == qRgb(192, 192, 192);
        EXPECT_GT(silver, 100) << y; // the dotted grid line
    }
    EXPECT_NE(image.pixel(76, 170), qRgb(0, 0, 0));
    EXPECT_EQ(CountNonWhite(image, QRect(30, 160, 45, 4)), 0); // no label at 7
    // One time tick, at the point's second (x 330) of the range 0.5 s either side: the mark
    // below the frame and its label "15.12" over "10:00:00" centred under it; nothing elsewhere
    // below.
    EXPECT_EQ(image.pixel(330, 324), qRgb(0, 0, 0));
    EXPECT_GT(CountNonWhite(image, QRect(300, 328, 60, 40)), 20);
    EXPECT_EQ(CountNonWhite(image, QRect(81, 321, 200, 69)), 0);
    EXPECT_EQ(CountNonWhite(image, QRect(380, 321, 220, 69)), 0);
    // The marker around (330, 170).
    EXPECT_TRUE(IsRed(image.pixel(328, 168)));
    EXPECT_TRUE(IsRed(image.pixel(332, 172)));
    EXPECT_FALSE(IsRed(image.pixel(330, 170)));
}

TEST_F(Painting, SnapshotMatchesTheWidgetsOwnPainting) {
    AddElevenPoints();
    chart.ZoomIn();
    const QImage own = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage snapshot = chart.Snapshot().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(own.size(), snapshot.size());
    EXPECT_EQ(own, snapshot);
    // Ticks, labels, grid and frame: the area left of the plot holds the value labels.
    EXPECT_GT(CountNonWhite(snapshot, QRect(30, 21, 45, 298)), 20);
    EXPECT_GT(CountRed(snapshot), 100);
    if (!qEnvironmentVariableIsEmpty("HARTCHART_SNAPSHOT"))
        snapshot.save(qEnvironmentVariable("HARTCHART_SNAPSHOT"));
}

} // namespace
