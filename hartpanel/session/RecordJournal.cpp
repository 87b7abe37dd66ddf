#include "RecordJournal.h"

#include "Cp1251.h"
#include "DayFormat.h"
#include "JournalReplay.h"
#include "Project.h"
#include "SysError.h"
#include "UnitFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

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

bool SyncFile(const QString& fileName, QString* error) {
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return true; // nothing was written there
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    const int err = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        *error = QStringLiteral("Не удалось записать на диск файл %1: %2")
                     .arg(fileName, syserror::Describe(err));
    return ok;
}

} // namespace

QString TRecordJournal::FileIn(const QString& filesFolder) {
    return QDir(filesFolder).filePath(QStringLiteral("hartpanel-journal.txt"));
}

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
    report.Found = static_cast<int>(content.Records.size());
    programFolder_ = programFolder;
    if (report.Found > 0)
        qInfo(
            "%s",
            qUtf8Printable(
                QStringLiteral("Показания из журнала возвращаются в архив: %1").arg(report.Found)));

    // Records per device and day, in the order they were taken.
    std::map<std::pair<int, QDate>, std::vector<uint64_t>> groups;
    for (const auto& [id, record] : content.Records) {
        // An earlier start put its line into the day file already; it waited for the outbox
        // only (PublishMissing), and appending it again could double it.
        if (record.Archived) {
            ++report.Archived;
            continue;
        }
        groups[{record.Device, record.Time.date()}].push_back(id);
    }
    const QByteArray headerLine = cp1251::Encode(header) + "\r\n";
    for (const auto& [key, ids] : groups) {
        // The lines in the day file's own format, so that those a killed run left at its end
        // are recognised, each with its unit entry (written before its line, as always).
        TMeasStream scratch(key.first);
        std::vector<TRecordFields> records;
        records.reserve(ids.size());
        for (uint64_t id : ids) {
            TMeasItem item;
            item.Stream = &scratch;
            Fill(item, content.Records.at(id));
            records.push_back(lineFormat_(item));
        }
        const QString dayFile = archive::DayFileName(programFolder, key.first, key.second);
        const QLocale locale = archive::DayFileLocale(dayFile, QLocale());
        const auto lineOf = [&](size_t index) {
            return cp1251::Encode(archiveline::Line(records[index], locale)) + "\r\n";
        };
        const auto beforeBatch = [&](size_t from, size_t to, QString* batchError) {
            return archive::AppendUnitEntries(
                dayFile, std::span<const TRecordFields>(records).subspan(from, to - from), locale,
                true, batchError);
        };
        QString appendError;
        if (journalreplay::AppendOnce(dayFile, headerLine, ids.size(), lineOf, &appendError,
                                      nullptr, {}, beforeBatch)) {
            report.Archived += static_cast<int>(ids.size());
            continue;
        }
        report.Errors.append(appendError);
        report.Kept += static_cast<int>(ids.size());
        for (uint64_t id : ids)
            journal_.Keep(id, content.Records.at(id));
    }
    PublishMissing(content, report);
    content = {};
    // Only now that the day files are on the disk (and the outbox holds what it should) does
    // the journal let go of their records.
    if (!journal_.Rewrite(&error))
        report.Errors.append(error);
    return report;
}

void TRecordJournal::PublishMissing(const journal::TContent& content, TStartReport& report) {
    if (!publishing_.DurableBelow || content.Records.empty())
        return;
    const std::optional<uint64_t> below = publishing_.DurableBelow();
    if (!below)
        return; // the outbox did not open: publishing is off this run
    std::map<int, std::unique_ptr<TMeasStream>> scratch;
    const auto itemOf = [&scratch](const journal::TRecord& record) {
        auto& stream = scratch[record.Device];
        if (!stream)
            stream = std::make_unique<TMeasStream>(record.Device);
        auto item = std::make_unique<TMeasItem>();
        item->Stream = stream.get();
        Fill(*item, record);
        return item;
    };
    std::vector<std::pair<uint64_t, uint64_t>> seqs; // id, new seq
    for (const auto& [id, record] : content.Records) {
        // Without a seq the run was killed before it reserved one or while its line was
        // written; with one at or above `below` the outbox never took it.
        if (record.Seq != 0 && record.Seq < *below)
            continue;
        if (const std::optional<uint64_t> seq = publishing_.Reserve(*itemOf(record)))
            seqs.emplace_back(id, *seq);
    }
    if (seqs.empty())
        return;
    // The new seqs are journalled before the outbox gets the records: a kill in between leaves
    // seqs the outbox never took, which the next start publishes again.
    // When the journal cannot take them (a full disk: the lines are held and retried), the
    // records go all the same, as new records do, so the seqs stay without gaps.
    QString error;
    if (!journal_.SetSeqs(seqs, &error))
        report.Errors.append(error);
    for (const auto& [id, seq] : seqs)
        publishing_.Post(*itemOf(content.Records.at(id)), seq);
    report.Published = static_cast<int>(seqs.size());
    if (publishing_.WaitDurable(seqs.back().second))
        return;
    // Not on the disk yet: they stay in the journal under their new seqs. Those the archive
    // took are marked so: the next start only publishes them, and Attach leaves them out (the
    // day file read back shows them already).
    for (const auto& [id, seq] : seqs)
        if (!journal_.Records().count(id)) {
            journal::TRecord record = content.Records.at(id);
            record.Seq = seq;
            record.Archived = true;
            journal_.Keep(id, record);
        }
}

bool TRecordJournal::OutboxHolds(const std::vector<uint64_t>& ids) {
    uint64_t highest = 0;
    for (uint64_t id : ids)
        if (const auto it = journal_.Records().find(id); it != journal_.Records().end())
            highest = std::max(highest, it->second.Seq);
    return highest == 0 || !publishing_.WaitDurable || publishing_.WaitDurable(highest);
}

void TRecordJournal::Attach(const QDate& today) {
    if (!active_)
        return;
    for (const auto& [id, record] : journal_.Records()) {
        if (record.Time.date() != today || record.Archived)
            continue;
        TMeasStream& stream = project_.FindOrCreateStream(record.Device);
        auto item = stream.NewRecord();
        Fill(*item, record);
        ids_.insert(stream.AppendRecord(std::move(item)), id);
    }
    project_.AddRecordListener([this](const TMeasItem& r) { Added(r); });
}

void TRecordJournal::Report(bool ok, const QString& error) {
    if (!ok && error != lastError_) {
        // A full disk would fail every record: the log says it once per different reason.
        lastError_ = error;
        qWarning("%s", qUtf8Printable(error));
    }
    // The operator hears when records are held in memory only, and when that is over.
    const bool unsafe = !journal_.AllOnDisk();
    if (unsafe == toldUnsafe_)
        return;
    toldUnsafe_ = unsafe;
    if (!unsafe)
        lastError_.clear();
    if (safety_)
        safety_(unsafe ? (error.isEmpty() ? lastError_ : error) : QString());
}

void TRecordJournal::Added(const TMeasItem& record) {
    QString error;
    uint64_t id = 0;
    journal::TRecord entry = JournalRecord(record);
    // The seq is journalled with the record before the outbox may take it.
    const std::optional<uint64_t> seq =
        publishing_.Reserve ? publishing_.Reserve(record) : std::nullopt;
    entry.Seq = seq.value_or(0);
    Report(journal_.Add(entry, &id, &error), error);
    ids_.insert(&record, id);
    if (seq)
        publishing_.Post(record, *seq);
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

void TRecordJournal::Archived(const std::vector<const void*>& records, const QDate& date) {
    std::vector<uint64_t> ids;
    std::set<int> devices;
    for (const void* record : records)
        if (const auto it = ids_.find(record); it != ids_.end()) {
            ids.push_back(*it);
            if (const TMeasStream* stream = static_cast<const TMeasItem*>(record)->Stream)
                devices.insert(stream->DeviceNumber);
        }
    // The day files reach the disk, and the outbox holds the records, before the journal lets
    // go of them; otherwise they stay in the journal (the next start finds the archive's lines
    // of them and publishes what the outbox lacks).
    QString error;
    if (!OutboxHolds(ids))
        return;
    for (int device : devices)
        if (const QString dayFile = archive::DayFileName(programFolder_, device, date);
            !SyncFile(unitfile::FileName(dayFile), &error) || !SyncFile(dayFile, &error)) {
            Report(false, error);
            return;
        }
    for (const void* record : records)
        ids_.remove(record);
    Report(journal_.Drop(ids, &error), error);
}

void TRecordJournal::AllCleared() {
    std::vector<uint64_t> ids(ids_.cbegin(), ids_.cend());
    ids_.clear();
    if (!OutboxHolds(ids))
        return;
    QString error;
    Report(journal_.Drop(ids, &error), error);
}
