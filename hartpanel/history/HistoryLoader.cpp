#include "HistoryLoader.h"

#include "DayFileReader.h"
#include "DayReload.h"
#include "MeasItem.h"
#include "UnitFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <thread>

namespace history {

namespace {

// Lines between two looks at the cancel flag.
constexpr int kCancelLines = 4096;

// What the day files of one series gave besides its readings.
struct TSeriesReport {
    int Skipped = 0;
    int Files = 0;
    QStringList Errors;
};

class TTextPool {
public:
    explicit TTextPool(QStringList* texts) : texts_(texts) {
        for (int i = 0; i < texts_->size(); ++i)
            index_.insert(texts_->at(i), uint32_t(i));
    }
    uint32_t Index(const QString& text) {
        if (text.isEmpty())
            return 0;
        const auto it = index_.constFind(text);
        if (it != index_.constEnd())
            return *it;
        const auto index = uint32_t(texts_->size());
        texts_->append(text);
        index_.insert(text, index);
        return index;
    }

private:
    QStringList* texts_;
    QHash<QString, uint32_t> index_;
};

// Appends the readings of one day file to the series. False when the load was cancelled.
bool ReadFile(const QString& fileName, const QDate& date, TSeries& series, TTextPool& texts,
              const QLocale& locale, const std::atomic<bool>* cancel, TSeriesReport& report) {
    if (!QFileInfo::exists(fileName))
        return true;
    ++report.Files;
    dayreload::TLineReader reader(locale, date);
    unitfile::TCursor units(unitfile::FileName(fileName));
    TMeasItem record;
    int lines = 0;
    bool stopped = false;
    const auto take = [&](const QStringList& fields, const QByteArray& bytes) {
        if (stopped)
            return;
        if (++lines % kCancelLines == 0 && cancel && cancel->load()) {
            stopped = true;
            return;
        }
        // Every line takes its entry, failures too, so the entries stay in step.
        const std::optional<unitfile::TEntry> unit = units.Take(unitfile::LineKey(bytes));
        record.Value = record.Temperature = record.Current = 0;
        record.UnitKind = 0;
        record.UnitUnknown = false;
        if (!reader.Read(fields, series.Lm320, &record, unit)) {
            ++report.Skipped;
            return;
        }
        TReading reading;
        reading.TimeMs = record.Time.toMSecsSinceEpoch();
        reading.Value = record.Value;
        reading.Temperature = record.Temperature;
        reading.Current = record.Current;
        reading.Status = record.Status;
        reading.UnitKind = record.UnitKind;
        reading.UnitUnknown = record.UnitUnknown;
        reading.StateText = texts.Index(record.StateText);
        reading.Comment = texts.Index(record.Comment);
        series.Readings.push_back(reading);
    };
    int unreadable = 0;
    QString error;
    if (!archive::ForEachDayLine(fileName, take, &unreadable, &error))
        report.Errors.append(error);
    report.Skipped += unreadable;
    return !stopped;
}

// A guess of the readings in the series' files, from their sizes, so that its storage is
// taken once: an archive line is rarely shorter than 40 bytes.
size_t ExpectedReadings(const std::vector<QString>& files) {
    qint64 bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();
    return size_t(bytes / 40);
}

} // namespace

QString ArchiveFolderOf(const QString& chosen) {
    const QDir dir(chosen);
    const QString archive = dir.filePath(QStringLiteral("Архив"));
    return QFileInfo(archive).isDir() ? archive : dir.path();
}

QString DayFile(const QString& archiveFolder, int deviceNumber, const QDate& date) {
    return QStringLiteral("%1/%2/%3_%4_%5.csv")
        .arg(archiveFolder)
        .arg(deviceNumber)
        .arg(date.day())
        .arg(date.month())
        .arg(date.year());
}

TResult Load(const TRequest& request, const std::atomic<bool>* cancel, const TProgress& progress) {
    TResult result;
    const size_t count = request.Devices.size();
    const int days = request.From.isValid() && request.To.isValid() && request.From <= request.To
                         ? int(request.From.daysTo(request.To) + 1)
                         : 0;
    const int total = int(count) * days;
    result.Series.resize(count);
    std::vector<TSeriesReport> reports(count);
    // Each worker takes whole series: the readings go straight into their series, which holds
    // them in time order day after day, and a month costs the memory of its readings alone.
    std::atomic<size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex progressLock;
    int done = 0;
    const auto work = [&] {
        for (;;) {
            const size_t s = next.fetch_add(1);
            if (s >= count || stopped.load())
                return;
            TSeries& series = result.Series[s];
            series.DeviceNumber = request.Devices[s].Number;
            series.Lm320 = request.Devices[s].Lm320;
            std::vector<QString> files;
            for (int d = 0; d < days; ++d)
                files.push_back(
                    DayFile(request.ArchiveFolder, series.DeviceNumber, request.From.addDays(d)));
            series.Readings.reserve(ExpectedReadings(files));
            TTextPool texts(&series.Texts);
            for (int d = 0; d < days; ++d) {
                if ((cancel && cancel->load()) ||
                    !ReadFile(files[size_t(d)], request.From.addDays(d), series, texts,
                              request.Locale, cancel, reports[s])) {
                    stopped = true;
                    return;
                }
                const std::lock_guard lock(progressLock);
                ++done;
                if (progress)
                    progress(done, total);
            }
            series.Readings.shrink_to_fit();
        }
    };
    const int threads =
        std::clamp(QThread::idealThreadCount(), 1, std::max(1, int(std::min<size_t>(count, 4))));
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    if (stopped.load() || (cancel && cancel->load())) {
        result = {};
        result.Cancelled = true;
        return result;
    }
    for (size_t s = 0; s < count; ++s) {
        result.Files += reports[s].Files;
        result.Skipped += reports[s].Skipped;
        result.Errors += reports[s].Errors;
        TSeries& series = result.Series[s];
        // A clock set back leaves a file out of order; the chart and the table need time order.
        const auto byTime = [](const TReading& a, const TReading& b) {
            return a.TimeMs < b.TimeMs;
        };
        if (!std::is_sorted(series.Readings.begin(), series.Readings.end(), byTime))
            std::stable_sort(series.Readings.begin(), series.Readings.end(), byTime);
        series.GapSeconds = GapThreshold(series.Readings);
    }
#if defined(__GLIBC__)
    // The workers' memory pools keep what their reading freed (line texts, fields); handing it
    // back keeps the view's cost to that of the readings it holds.
    malloc_trim(0);
#endif
    return result;
}

double GapThreshold(const std::vector<TReading>& readings, double periods) {
    std::vector<int64_t> steps;
    steps.reserve(readings.size());
    for (size_t i = 1; i < readings.size(); ++i)
        if (readings[i].TimeMs > readings[i - 1].TimeMs)
            steps.push_back(readings[i].TimeMs - readings[i - 1].TimeMs);
    if (steps.empty())
        return 0;
    const auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return double(*middle) / 1000.0 * periods;
}

} // namespace history
