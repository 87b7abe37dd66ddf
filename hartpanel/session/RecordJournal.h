// Keeps the journal (journal::TJournal) in step with the measurement model: every record the
// model takes is journalled at once, its comment and its deletion too, and the records the
// archive has taken leave it, once their day files are on the disk. At start the records a
// killed run left in the journal are written into their days' archive files first, each line
// once (journalreplay::AppendOnce).
#pragma once

#include "DailyArchive.h"
#include "Journal.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TMeasItem;
class TProject;

class TRecordJournal {
public:
    // The journal of a folder of files: hartpanel-journal.txt.
    static QString FileIn(const QString& filesFolder);

    // The fields of a record's archive line, as the window writes it.
    using TLineFormat = std::function<TRecordFields(const TMeasItem&)>;

    TRecordJournal(const QString& fileName, TProject& project, TLineFormat lineFormat);
    TRecordJournal(const TRecordJournal&) = delete;
    TRecordJournal& operator=(const TRecordJournal&) = delete;

    // The publishing to MQTT as the journal drives it (empty members: nothing is published).
    // Each record's seq is reserved and journalled with the record before the outbox gets it,
    // so the next start publishes exactly the records whose seq the outbox never took.
    struct TPublishing {
        std::function<std::optional<uint64_t>(const TMeasItem&)> Reserve;
        std::function<void(const TMeasItem&, uint64_t seq)> Post;
        // Every record with a lower seq is in the outbox on the disk.
        std::function<std::optional<uint64_t>()> DurableBelow;
        // Waits (bounded) until the record of the seq is in the outbox on the disk.
        std::function<bool(uint64_t seq)> WaitDurable;
    };
    // Before Start.
    void SetPublishing(TPublishing publishing) { publishing_ = std::move(publishing); }
    // Start took the journal (no other program keeps it).
    bool Active() const { return active_; }

    struct TStartReport {
        int Found = 0;        // records the journal held
        int Archived = 0;     // records written into the archive (or found there already)
        int Kept = 0;         // records the archive refused, kept in the journal
        int Published = 0;    // records handed to the outbox that an earlier run had not
        bool TornEnd = false; // a last line cut off mid-write, skipped
        int Damaged = 0;      // other unreadable lines, skipped
        QStringList Errors;
    };

    // When another running program keeps the journal of this folder, nothing is read or
    // journalled (Errors says so). Otherwise: reads the journal and appends its records to the
    // archive files of their days in `programFolder` (below `header` in a new file; in the
    // file's format, with their unit entries: archive::AppendRecords); the journal is
    // then written anew with what the archive refused (empty when it took everything). Those
    // records stay in the journal for the next start.
    TStartReport Start(const QString& programFolder, const QString& header);
    // The records of `today` that the archive refused at Start become records of their streams
    // again, not yet archived (after today's archive was read back, so they come last), and
    // from now on every new record of the model is journalled. Those the archive took but the
    // outbox could not confirm stay in the journal only (the day file shows them already).
    void Attach(const QDate& today);

    // What the window does to records.
    void Commented(const TMeasItem& record);
    void Removing(const QList<const TMeasItem*>& records);
    // The archive wrote these records into the files of `date` (on the disk already).
    void Archived(const std::vector<const void*>& records, const QDate& date);
    // Every record of the model was freed (the roll-over, after the archive took them).
    void AllCleared();

    const journal::TJournal& Journal() const { return journal_; }
    // The last error of a journal write, for the log; empty when none.
    QString LastError() const { return lastError_; }

    // Told when records stop being on the disk (a journal append failed: the reason) and when
    // they are again (an empty reason).
    using TSafetyListener = std::function<void(const QString& reason)>;
    void SetSafetyListener(TSafetyListener listener) { safety_ = std::move(listener); }
    bool AllOnDisk() const { return journal_.AllOnDisk(); }

private:
    void Added(const TMeasItem& record);
    // Records of the start the outbox never took go to it now (new seqs, journalled).
    void PublishMissing(const journal::TContent& content, TStartReport& report);
    // Whether the outbox holds every record of the ids that has a seq (waiting a little).
    bool OutboxHolds(const std::vector<uint64_t>& ids);
    void Report(bool ok, const QString& error);

    journal::TFolderLock lock_;
    QString programFolder_;
    TSafetyListener safety_;
    TPublishing publishing_;
    bool toldUnsafe_ = false;
    bool active_ = false;
    journal::TJournal journal_;
    TProject& project_;
    TLineFormat lineFormat_;
    QHash<const void*, uint64_t> ids_; // live records and their journal ids
    QString lastError_;
};
