// Time to paint the whole chart with 1 000, 10 000 and 100 000 points a second apart on the time
// axis (fit mode, pH, a 1000 x 600 client area, offscreen). Prints the first paint, which also
// makes the line's samples (time order, long pauses), then the fastest and the median of 15
// paints per size, and the fastest in processor time of this thread: on a loaded machine the
// median mostly measures the other processes, the processor time does not.
#include "GraphicControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDateTime start(QDate(2026, 12, 15), QTime(0, 0));
    for (const int count : {1000, 10000, 100000}) {
        TMeasGraphic chart;
        chart.resize(1000, 600);
        std::vector<TChartPoint> points(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            TChartPoint& p = points[size_t(i)];
            p.Time = start.addSecs(i);
            p.Value = 7 + std::sin(i / 50.0) + 0.1 * std::sin(i * 1.7);
            p.Current = 12 + std::sin(i / 30.0);
        }
        chart.SetPoints(std::move(points));
        QImage image(chart.size(), QImage::Format_RGB32);
        QElapsedTimer firstTimer;
        firstTimer.start();
        {
            QPainter painter(&image);
            chart.PaintTo(painter);
        }
        const double first = firstTimer.nsecsElapsed() / 1e6;
        std::vector<double> ms;
        double cpu = INFINITY;
        for (int run = 0; run < 15; ++run) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = ThreadCpuMs();
            QPainter painter(&image);
            chart.PaintTo(painter);
            painter.end();
            cpu = std::min(cpu, ThreadCpuMs() - cpuStart);
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%6d points: first %7.2f ms, fastest %7.2f ms, median %7.2f ms, processor "
                    "%7.2f ms per paint\n",
                    count, first, ms.front(), ms[ms.size() / 2], cpu);
    }
    return 0;
}
