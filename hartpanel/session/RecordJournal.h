// Keeps the journal (journal::TJournal) in step with the measurement model: every record the
// model takes is journalled at once, its comment and its deletion too, and the records the
// archive has taken leave it. At start the records a killed run left in the journal are written
// into their days' archive files first.
#pragma once

#include "DailyArchive.h"
#include "Journal.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TMeasItem;
class TProject;

class TRecordJournal {
public:
    // The fields of a record's archive line, as the window writes it.
    using TLineFormat = std::function<TRecordFields(const TMeasItem&)>;

    TRecordJournal(const QString& fileName, TProject& project, TLineFormat lineFormat);
    TRecordJournal(const TRecordJournal&) = delete;
    TRecordJournal& operator=(const TRecordJournal&) = delete;

    struct TStartReport {
        int Archived = 0;     // records written into the archive
        int Kept = 0;         // records the archive refused, kept in the journal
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
    // from now on every new record of the model is journalled.
    void Attach(const QDate& today);

    // What the window does to records.
    void Commented(const TMeasItem& record);
    void Removing(const QList<const TMeasItem*>& records);
    void Archived(const std::vector<const void*>& records);
    // Every record of the model was freed (the roll-over, after the archive took them).
    void AllCleared();

    const journal::TJournal& Journal() const { return journal_; }
    // The last error of a journal write, for the log; empty when none.
    QString LastError() const { return lastError_; }

private:
    void Added(const TMeasItem& record);
    void Report(bool ok, const QString& error);

    journal::TFolderLock lock_;
    bool active_ = false;
    journal::TJournal journal_;
    TProject& project_;
    TLineFormat lineFormat_;
    QHash<const void*, uint64_t> ids_; // live records and their journal ids
    QString lastError_;
};
