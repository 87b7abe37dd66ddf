// The journal of a long outage brought back at start: `journal_bench generate <folder> <lines>`
// writes a journal of that many readings (two devices, spread over the three days before
// today, so none of them joins today's model); `journal_bench replay <folder>` does what the
// program's start does with it (read the journal, append its readings to their day files,
// empty the journal) and prints the time it took. Peak memory: run it under /usr/bin/time -v
// (bench/journal/run.sh does).
#include "Journal.h"
#include "MeasRows.h"
#include "Project.h"
#include "RecordJournal.h"

#include "AddressManager.h"
#include "DataCore.h"
#include "DeviceRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>

#include <cstdio>
#include <cstdlib>

namespace {

int Generate(const QString& folder, long lines) {
    QFile file(QDir(folder).filePath(QStringLiteral("hartpanel-journal.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(file.fileName()));
        return 1;
    }
    const QDateTime start(QDate::currentDate().addDays(-3), QTime(0, 0));
    QByteArray chunk;
    for (long i = 0; i < lines; ++i) {
        journal::TRecord r;
        r.Device = static_cast<int>(i % 2);
        r.Time = start.addMSecs(i * 100);
        r.Value = 7 + static_cast<double>(i % 1000) / 1000;
        r.Temperature = 25.04;
        r.Current = 12.293;
        r.StateText = QStringLiteral("Нет ошибок");
        chunk += journal::RecordLine(static_cast<uint64_t>(i + 1), r);
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return 0;
}

int Replay(const QString& folder) {
    TDataManagerOptions options;
    options.OpenAtCreation = false;
    options.PortName = [](int) { return QStringLiteral("/nonexistent/journal-bench-port"); };
    TDataManager engine(options);
    TDeviceRegistry registry;
    TAddressManager book(registry);
    TProject project(engine, book);
    TRecordJournal journal(QDir(folder).filePath(QStringLiteral("hartpanel-journal.txt")), project,
                           [](const TMeasItem& r) { return FieldsOf(r); });
    QElapsedTimer timer;
    timer.start();
    const TRecordJournal::TStartReport report = journal.Start(folder, measrows::CsvHeader());
    std::printf("journal readings: %d, archived: %d, kept: %d, time: %.2f s\n", report.Found,
                report.Archived, report.Kept, static_cast<double>(timer.elapsed()) / 1000);
    for (const QString& e : report.Errors)
        std::printf("error: %s\n", qUtf8Printable(e));
    return report.Kept == 0 && report.Errors.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("generate"))
        return Generate(args[2], std::atol(qPrintable(args[3])));
    if (args.size() == 3 && args[1] == QLatin1String("replay"))
        return Replay(args[2]);
    std::fprintf(stderr, "usage: journal_bench generate <folder> <lines> | replay <folder>\n");
    return 2;
}
