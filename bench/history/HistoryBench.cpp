// The history view at a month of readings: the load of a range of day files in this fresh
// process (time, memory above the process's baseline, peak), the chart's redraw after zoom and
// pan steps (painted offscreen into a picture) and the table model's opening and row texts.
// Usage: history_bench ARCHIVE_FOLDER FIRST_DAY(dd.MM.yyyy) DAYS [DEVICES]
#include "HistoryChart.h"
#include "HistoryLoader.h"
#include "HistoryTableModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// The kernel's high-water mark never falls, so each call reports the highest use since the process
// started, not the use of the latest step. Linux gives ru_maxrss in KiB, so no conversion is
// needed.
long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Current resident size, which unlike the peak can go down again. It returns 0 when the status
// file can't be opened or has no such line.
long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line looks like "VmRSS:    51200 kB": dropping six characters removes the label,
    // trimming removes the padding, and the part before the next space is 51200.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

double Ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// Collects the durations of one kind of step in milliseconds. Print sorts them in place, so their
// order of measurement is lost, and it needs at least one sample. The median is the element at
// size / 2: the exact middle of 15 samples, the eleventh smallest of 20.
struct TTimes {
    std::vector<double> Ms;
    void Print(const char* what) {
        std::sort(Ms.begin(), Ms.end());
        std::printf("%-44s median %7.2f ms, max %7.2f ms (%zu draws)\n", what, Ms[Ms.size() / 2],
                    Ms.back(), Ms.size());
    }
};

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does at start (hartpanel/forms/main.cpp).
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: history_bench ARCHIVE FIRST_DAY DAYS [DEVICES]\n");
        return 2;
    }
    history::TRequest request;
    request.ArchiveFolder = QString::fromLocal8Bit(argv[1]);
    request.From = QDate::fromString(QString::fromLatin1(argv[2]), QStringLiteral("dd.MM.yyyy"));
    // Minus one because the first day counts too: 30 days from 01.06.2024 end on 30.06.2024.
    request.To = request.From.addDays(std::atoi(argv[3]) - 1);
    const int devices = argc > 4 ? std::atoi(argv[4]) : 15;
    // Odd device numbers get the flag set, which makes 7 of the default 15.
    for (int d = 0; d < devices; ++d)
        request.Devices.push_back({d, d % 2 == 1});
    request.Locale = QLocale(QLocale::Russian, QLocale::Russia);

    // Taken after QApplication exists and before the load, so Qt's own start-up memory stays out
    // of the growth figures.
    const long baseline = ResidentKiB();
    QElapsedTimer timer;
    timer.start();
    // One result is shared by the chart and the table model below.
    auto result = std::make_shared<history::TResult>(history::Load(request));
    const double loadMs = Ms(timer);
    size_t readings = 0;
    for (const history::TSeries& s : result->Series)
        readings += s.Readings.size();
    const long loaded = ResidentKiB();
    std::printf("load: %zu readings, %d files, %d skipped, %lld errors in %.0f ms\n", readings,
                result->Files, result->Skipped, qint64(result->Errors.size()), loadMs);
    // Growth in KiB times 1024 over the count gives bytes a reading: 102400 KiB for 1000000
    // readings prints 100.0 MB and 104.9 B. Without readings it prints 0.0 instead of dividing by
    // zero.
    std::printf("memory: baseline %ld KiB, after load %ld KiB: %.1f MB above baseline, "
                "%.1f B a reading; peak %ld KiB\n",
                baseline, loaded, double(loaded - baseline) / 1024.0,
                readings ? double(loaded - baseline) * 1024.0 / double(readings) : 0.0, PeakKiB());

    QStringList names;
    for (int d = 0; d < devices; ++d)
        names.append(QStringLiteral("Прибор %1").arg(d));
    THistoryChart chart;
    chart.resize(1200, 700);
    chart.SetData(result, names);
    chart.SetQuantity(history::TQuantity::Current);
    QImage image(chart.size(), QImage::Format_RGB32);
    // Times one full paint into the same image, including the painter's creation. The duration is
    // read before the painter is destroyed.
    const auto draw = [&] {
        QElapsedTimer t;
        t.start();
        QPainter painter(&image);
        chart.PaintTo(painter);
        return Ms(t);
    };
    draw(); // fonts and glyphs loaded once
    TTimes whole, zoomed, panned, hour, linesOnly;
    {
        // The arrays are built outside the timed loop, so the figure covers only making the lines
        // and counting their points.
        std::vector<history::TSampleArray> arrays;
        for (const history::TSeries& s : result->Series)
            arrays.push_back(history::SampleArray(s, history::TQuantity::Current));
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer t;
            t.start();
            size_t points = 0;
            for (const history::TSampleArray& a : arrays)
                for (const auto& line : history::ArrayLines(a, {chart.T0(), chart.T1(), 1100, 0}))
                    points += line.size();
            // Stored before the printf, which therefore costs the first sample nothing.
            linesOnly.Ms.push_back(Ms(t));
            if (i == 0)
                std::printf("lines of the whole range: %zu points for 1 100 columns\n", points);
        }
    }
    linesOnly.Print("lines of the whole range, without painting");
    for (int i = 0; i < 20; ++i)
        whole.Ms.push_back(draw());
    whole.Print("redraw, the whole range");
    // Zoom steps of the wheel from the month towards a day, and pans of 50 pixels.
    for (int i = 0; i < 15; ++i) {
        // If each step scales the span by 0.8, fifteen leave about 0.035 of it: 30 days shrink to
        // roughly 1.06 days.
        chart.ZoomTime(0.8, 700);
        zoomed.Ms.push_back(draw());
    }
    zoomed.Print("redraw after each wheel step (month to ~day)");
    const double span = chart.T1() - chart.T0();
    for (int i = 0; i < 20; ++i) {
        // Pixels to seconds, with 1100 columns for the span: a window of 86400 s moves by about
        // 3927 s. The span is read once, so every step is equal.
        const double step = span * 50 / 1100;
        chart.SetTimeWindow(chart.T0() + step, chart.T1() + step);
        panned.Ms.push_back(draw());
    }
    panned.Print("redraw after each pan step of 50 pixels");
    // Window bounds are in seconds, so 3600 is one hour.
    chart.SetTimeWindow(chart.T0(), chart.T0() + 3600);
    for (int i = 0; i < 20; ++i)
        hour.Ms.push_back(draw());
    // Pictures to look at: the month and the second day's outage, when asked for.
    if (const QString folder = qEnvironmentVariable("HISTORY_PICTURES"); !folder.isEmpty()) {
        chart.Fit();
        chart.Snapshot().save(folder + QStringLiteral("/month.png"));
        // Local midnight of the second day in epoch seconds, so this depends on the time zone set
        // at start.
        const double day2 = double(request.From.addDays(1).startOfDay().toSecsSinceEpoch());
        chart.SetTimeWindow(day2, day2 + 86400);
        chart.Snapshot().save(folder + QStringLiteral("/day2.png"));
        chart.SetTimeWindow(day2 + 7.5 * 3600, day2 + 8.5 * 3600);
        chart.Snapshot().save(folder + QStringLiteral("/hour.png"));
        chart.SetTimeWindow(chart.T0(), chart.T0() + 3600);
    }
    hour.Print("redraw of an hour (every reading drawn)");
    chart.Fit();
    chart.SetQuantity(history::TQuantity::PH);
    TTimes ph;
    for (int i = 0; i < 10; ++i)
        ph.Ms.push_back(draw());
    ph.Print("redraw, the whole range, pH (half the devices)");

    THistoryTableModel model;
    timer.restart();
    model.SetData(result, names); // all devices merged by time
    const double openMs = Ms(timer);
    timer.restart();
    int chars = 0;
    for (int row = 0; row < model.rowCount(); row += model.rowCount() / 100)
        for (int c = 0; c < model.columnCount(); ++c)
            chars += int(model.data(model.index(row, c), Qt::DisplayRole).toString().size());
    const double pageMs = Ms(timer);
    timer.restart();
    model.SetDevice(3);
    const double oneMs = Ms(timer);
    std::printf("table: %d rows of all devices opened in %.1f ms; one device's %d rows in %.1f "
                "ms; 100 rows' texts in %.2f ms (%d characters)\n",
                model.rowCount() ? int(readings) : 0, openMs, model.rowCount(), oneMs, pageMs,
                chars);
    // The timer starts before the switch back to all devices, so the export time includes that
    // switch.
    timer.restart();
    model.SetDevice(-1);
    const QByteArray csv = model.ExportBytes({}, request.Locale);
    std::printf("export of every row: %lld bytes in %.0f ms\n", qint64(csv.size()), Ms(timer));
    // By now the peak also covers drawing, the table and the export, unlike the one printed after
    // the load.
    std::printf("peak resident memory: %ld KiB\n", PeakKiB());
    return 0;
}
