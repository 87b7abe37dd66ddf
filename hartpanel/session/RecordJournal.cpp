#include "RecordJournal.h"

#include "Project.h"

#include <QDebug>
#include <QFileInfo>

#include <map>
#include <utility>

namespace {

journal::TRecord JournalRecord(const TMeasItem& item) {
    journal::TRecord r;
    r.Device = item.Stream ? item.Stream->DeviceNumber : 0;
    r.Time = item.Time;
    r.Status = item.Status;
    r.UnitKind = item.UnitKind;
    r.Value = item.Value;
    r.Temperature = item.Temperature;
    r.Current = item.Current;
    r.StateText = item.StateText;
    r.Comment = item.Comment;
    return r;
}

void Fill(TMeasItem& item, const journal::TRecord& r) {
    item.Time = r.Time;
    item.Status = r.Status;
    item.UnitKind = r.UnitKind;
    item.Value = r.Value;
    item.Temperature = r.Temperature;
    item.Current = r.Current;
    item.StateText = r.StateText;
    item.Comment = r.Comment;
}

} // namespace

TRecordJournal::TRecordJournal(const QString& fileName, TProject& project, TLineFormat lineFormat)
    : journal_(fileName), project_(project), lineFormat_(std::move(lineFormat)) {}

TRecordJournal::TStartReport TRecordJournal::Start(const QString& programFolder,
                                                   const QString& header) {
    TStartReport report;
    if (!lock_.TryLock(QFileInfo(journal_.FileName()).absolutePath())) {
        report.Errors.append(QStringLiteral("Журнал %1 ведёт другая запущенная копия программы; "
                                            "показания этой копии до записи в архив хранятся "
                                            "только в памяти.")
                                 .arg(journal_.FileName()));
        return report;
    }
    active_ = true;
    journal::TContent content;
    QString error;
    if (!journal_.Load(&content, &error)) {
        // Left as it is: nothing in it is lost, and new records are still appended.
        report.Errors.append(error);
        return report;
    }
    report.TornEnd = content.TornEnd;
    report.Damaged = content.Damaged;

    // Lines per device and day, in the order they were taken.
    std::map<std::pair<int, QDate>, std::vector<uint64_t>> groups;
    for (const auto& [id, record] : content.Records)
        groups[{record.Device, record.Time.date()}].push_back(id);
    for (const auto& [key, ids] : groups) {
        std::vector<TRecordFields> records;
        TMeasStream scratch(key.first);
        for (uint64_t id : ids) {
            TMeasItem item;
            item.Stream = &scratch;
            Fill(item, content.Records.at(id));
            records.push_back(lineFormat_(item));
        }
        QString appendError;
        if (archive::AppendRecords(archive::DayFileName(programFolder, key.first, key.second),
                                   header, records, &appendError)) {
            report.Archived += static_cast<int>(ids.size());
            continue;
        }
        report.Errors.append(appendError);
        report.Kept += static_cast<int>(ids.size());
        for (uint64_t id : ids)
            journal_.Keep(id, content.Records.at(id));
    }
    if (!journal_.Rewrite(&error))
        report.Errors.append(error);
    return report;
}

void TRecordJournal::Attach(const QDate& today) {
    if (!active_)
        return;
    for (const auto& [id, record] : journal_.Records()) {
        if (record.Time.date() != today)
            continue;
        TMeasStream& stream = project_.FindOrCreateStream(record.Device);
        auto item = stream.NewRecord();
        Fill(*item, record);
        ids_.insert(stream.AppendRecord(std::move(item)), id);
    }
    project_.AddRecordListener([this](const TMeasItem& r) { Added(r); });
}

void TRecordJournal::Report(bool ok, const QString& error) {
    if (ok || error == lastError_)
        return;
    // A full disk would fail every record: the log says it once per different reason.
    lastError_ = error;
    qWarning("%s", qUtf8Printable(error));
}

void TRecordJournal::Added(const TMeasItem& record) {
    QString error;
    uint64_t id = 0;
    Report(journal_.Add(JournalRecord(record), &id, &error), error);
    ids_.insert(&record, id);
}

void TRecordJournal::Commented(const TMeasItem& record) {
    const auto it = ids_.constFind(&record);
    if (it == ids_.constEnd())
        return;
    QString error;
    Report(journal_.Comment(*it, record.Comment, &error), error);
}

void TRecordJournal::Removing(const QList<const TMeasItem*>& records) {
    std::vector<uint64_t> ids;
    for (const TMeasItem* record : records)
        if (const auto it = ids_.find(record); it != ids_.end()) {
            ids.push_back(*it);
            ids_.erase(it);
        }
    QString error;
    Report(journal_.Remove(ids, &error), error);
}

void TRecordJournal::Archived(const std::vector<const void*>& records) {
    std::vector<uint64_t> ids;
    for (const void* record : records)
        if (const auto it = ids_.find(record); it != ids_.end()) {
            ids.push_back(*it);
            ids_.erase(it);
        }
    QString error;
    Report(journal_.Drop(ids, &error), error);
}

void TRecordJournal::AllCleared() {
    std::vector<uint64_t> ids(ids_.cbegin(), ids_.cend());
    ids_.clear();
    QString error;
    Report(journal_.Drop(ids, &error), error);
}
