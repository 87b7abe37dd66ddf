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

struct TFileJob {
    size_t Series = 0;
    QDate Date;
    QString FileName;
};

// What one day file gave, before it joins its series.
struct TFileResult {
    std::vector<TReading> Readings;
    QStringList Texts{QString()};
    int Skipped = 0;
    bool Exists = false;
    QString Error;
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

TFileResult ReadFile(const TFileJob& job, bool lm320, const QLocale& locale,
                     const std::atomic<bool>* cancel) {
    TFileResult result;
    result.Exists = QFileInfo::exists(job.FileName);
    if (!result.Exists)
        return result;
    dayreload::TLineReader reader(locale, job.Date);
    unitfile::TCursor units(unitfile::FileName(job.FileName));
    TTextPool texts(&result.Texts);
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
        if (!reader.Read(fields, lm320, &record, unit)) {
            ++result.Skipped;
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
        result.Readings.push_back(reading);
    };
    int unreadable = 0;
    if (!archive::ForEachDayLine(job.FileName, take, &unreadable, &result.Error))
        return result;
    result.Skipped += unreadable;
    return result;
}

// Appends a file's readings to its series, its text indexes turned into the series' own.
void Join(TFileResult& file, TSeries& series, TTextPool& pool) {
    std::vector<uint32_t> map(size_t(file.Texts.size()));
    for (int i = 0; i < file.Texts.size(); ++i)
        map[size_t(i)] = pool.Index(file.Texts[i]);
    for (TReading r : file.Readings) {
        r.StateText = map[r.StateText];
        r.Comment = map[r.Comment];
        series.Readings.push_back(r);
    }
    file.Readings = {};
    file.Texts = {};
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
    std::vector<TFileJob> jobs;
    if (request.From.isValid() && request.To.isValid())
        for (size_t s = 0; s < request.Devices.size(); ++s)
            for (QDate d = request.From; d <= request.To; d = d.addDays(1))
                jobs.push_back(
                    {s, d, DayFile(request.ArchiveFolder, request.Devices[s].Number, d)});

    std::vector<TFileResult> files(jobs.size());
    std::atomic<size_t> next{0};
    std::mutex progressLock;
    int done = 0;
    const auto work = [&] {
        for (;;) {
            if (cancel && cancel->load())
                return;
            const size_t i = next.fetch_add(1);
            if (i >= jobs.size())
                return;
            files[i] =
                ReadFile(jobs[i], request.Devices[jobs[i].Series].Lm320, request.Locale, cancel);
            const std::lock_guard lock(progressLock);
            ++done;
            if (progress)
                progress(done, int(jobs.size()));
        }
    };
    const int threads = std::clamp(QThread::idealThreadCount(), 1,
                                   std::max(1, int(std::min<size_t>(jobs.size(), 4))));
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    if (cancel && cancel->load()) {
        result.Cancelled = true;
        return result;
    }

    result.Series.resize(request.Devices.size());
    std::vector<size_t> counts(request.Devices.size(), 0);
    for (size_t i = 0; i < jobs.size(); ++i)
        counts[jobs[i].Series] += files[i].Readings.size();
    std::vector<TTextPool> pools;
    for (size_t s = 0; s < result.Series.size(); ++s) {
        TSeries& series = result.Series[s];
        series.DeviceNumber = request.Devices[s].Number;
        series.Lm320 = request.Devices[s].Lm320;
        series.Readings.reserve(counts[s]);
        pools.emplace_back(&series.Texts);
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        TFileResult& file = files[i];
        result.Files += file.Exists ? 1 : 0;
        result.Skipped += file.Skipped;
        if (!file.Error.isEmpty())
            result.Errors.append(file.Error);
        Join(file, result.Series[jobs[i].Series], pools[jobs[i].Series]);
    }
    files = {};
#if defined(__GLIBC__)
    // The files' readings were gathered on the worker threads, whose memory pools keep what
    // was freed; handing it back keeps the view's cost to that of the readings it holds.
    malloc_trim(0);
#endif
    for (TSeries& series : result.Series) {
        // A clock set back leaves a file out of order; the chart and the table need time order.
        const auto byTime = [](const TReading& a, const TReading& b) {
            return a.TimeMs < b.TimeMs;
        };
        if (!std::is_sorted(series.Readings.begin(), series.Readings.end(), byTime))
            std::stable_sort(series.Readings.begin(), series.Readings.end(), byTime);
        series.GapSeconds = GapThreshold(series.Readings);
    }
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
