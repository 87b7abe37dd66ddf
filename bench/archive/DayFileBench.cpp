// Reading today's archive back at start with a long day file: time and peak memory of
// dayreload::ReloadDay (the file read line by line, each line matched to its unit entry) over a
// day file of N lines, and for comparison the same lines read whole first (the day file in
// memory as a list of lines, then the records).
// Usage: dayfile_bench write FOLDER LINES   writes device 0's day file and unit file of today
//        dayfile_bench read FOLDER          ReloadDay
//        dayfile_bench whole FOLDER         the file read whole, then the records
// Each mode in a process of its own, so the peak memory is that of the mode.
#include "AddressManager.h"
#include "AppObjects.h"
#include "ArchiveLine.h"
#include "DailyArchive.h"
#include "DayFileReader.h"
#include "DayReload.h"
#include "LM_310.h"
#include "Project.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int Write(const QString& folder, int count) {
    const QDate today = QDate::currentDate();
    const QString file = archive::DayFileName(folder, 0, today);
    // In batches, as the program appends them (the unit file first).
    std::vector<TRecordFields> batch;
    for (int i = 0; i < count; ++i) {
        TRecordFields r;
        r.Time = QDateTime(today, QTime(0, 0).addSecs(i % 86400));
        r.UnitKind = 0;
        r.Value = 7.0 + (i % 100) / 100.0;
        r.Temperature = 25.0 + (i % 10) / 10.0;
        r.Current = 12.29;
        r.Status = i % 97 == 0 ? 0xFFFF : 0;
        r.StateText = r.Status ? QStringLiteral("Превышен интервал ожидания ответа")
                               : QStringLiteral("Нет ошибок");
        batch.push_back(r);
        if (batch.size() == 10000 || i + 1 == count) {
            QString error;
            if (!archive::AppendRecords(file, archiveline::Header(), batch, &error)) {
                std::fprintf(stderr, "%s\n", qUtf8Printable(error));
                return 1;
            }
            batch.clear();
        }
    }
    return 0;
}

int Read(const QString& folder, bool whole) {
    TAppObjects app;
    TDataManagerOptions o;
    o.OpenAtCreation = false;
    app.CreateLinkLayer(o);
    TProject& project = AttachAnalyserModel(app);
    app.AddressBook->SetItem(0, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
    const QDate today = QDate::currentDate();
    archive::TWrittenRecords written;
    QElapsedTimer timer;
    timer.start();
    int records = 0;
    if (whole) {
        archive::TDayLines lines;
        QString error;
        archive::ReadDayFile(archive::DayFileName(folder, 0, today), &lines, &error);
        dayreload::TLineReader reader(QLocale(), today);
        TMeasStream& stream = project.FindOrCreateStream(0);
        for (const QStringList& fields : lines.Lines) {
            auto record = std::make_unique<TMeasItem>();
            if (reader.Read(fields, false, record.get())) {
                written.Add(stream.AppendRecord(std::move(record)));
                ++records;
            }
        }
    } else {
        records = dayreload::ReloadDay(project, *app.AddressBook, folder, today, written, QLocale())
                      .Records;
    }
    std::printf("%s: %d records in %.2f s, peak RSS %.0f MiB\n",
                whole ? "read whole, then records" : "ReloadDay (line by line)", records,
                timer.elapsed() / 1000.0, PeakKiB() / 1024.0);
    app.Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() == 4 && args[1] == "write")
        return Write(args[2], args[3].toInt());
    if (args.size() == 3 && (args[1] == "read" || args[1] == "whole"))
        return Read(args[2], args[1] == "whole");
    std::fprintf(stderr, "usage: dayfile_bench write FOLDER LINES | read FOLDER | whole FOLDER\n");
    return 2;
}
