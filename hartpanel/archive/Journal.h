// The journal of readings not yet in the archive: every record is appended to it as it is
// taken, one line each and on the disk (fsync) before the append returns, so a kill or a power
// cut loses nothing the archive did not get. Comments and deletions are journalled too. Once
// the archive has taken records they leave the journal; the file is emptied when nothing is
// left in it. The next start reads back what is still there.
//
// The file is text in Windows-1251 like the archive, CR LF after each line, fields as in the
// archive's CSV (";", quotes where needed):
//     R;<id>;<device>;<yyyy-MM-ddTHH:mm:ss.zzz>;<status, 4 hex digits>;<unit kind>;<value>;
//       <temperature>;<current>;<state text>;<comment>        a record (one line)
//     C;<id>;<comment>                                        a record's new comment
//     D;<id>                                                  a record deleted
// Numbers are written in full precision with a full stop; in texts a backslash, CR and LF are
// written as \\, \r and \n, so every entry stays one line.
#pragma once

#include "FileAppend.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace journal {

// The fields of one measurement record.
struct TRecord {
    int Device = 0;
    QDateTime Time;
    uint16_t Status = 0;
    uint8_t UnitKind = 0;
    double Value = 0;
    double Temperature = 0;
    double Current = 0;
    QString StateText;
    QString Comment;
    bool operator==(const TRecord&) const = default;
};

using TEntries = std::map<uint64_t, TRecord>; // by id, in the order they were taken

// What a journal's bytes hold: the records still there after their comments and deletions.
struct TContent {
    TEntries Records;
    bool TornEnd = false; // the last line lacks its end (cut off mid-write): skipped
    int Damaged = 0;      // other lines that could not be read: skipped
    uint64_t LastId = 0;  // the highest id a line that was read named
};

TContent Parse(const QByteArray& bytes);
QByteArray RecordLine(uint64_t id, const TRecord& record);
QByteArray CommentLine(uint64_t id, const QString& comment);
QByteArray RemoveLine(uint64_t id);

// One running program per journal: an exclusive advisory lock (flock) on the journal's folder,
// held while the object lives. Two programs started on one folder (COM1 and COM2) would
// otherwise take each other's records out of the journal.
class TFolderLock {
public:
    TFolderLock() = default;
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;
    // False when another holder has it; true also when the folder cannot be opened (then there
    // is nothing to share).
    bool TryLock(const QString& folder);

private:
    int fd_ = -1;
};

class TJournal {
public:
    // fileName: the journal; nothing is read or written before Load.
    explicit TJournal(QString fileName, fileappend::TWriteCall write = {});

    const QString& FileName() const { return fileName_; }
    // Reads the file (a missing file is an empty journal). False with *error set when it
    // exists but cannot be read. New ids continue after the highest one read.
    bool Load(TContent* content, QString* error);

    // Appends a record under a new id (*id). False with *error set when the line could not be
    // written; the record is kept all the same and goes with the next rewrite.
    bool Add(const TRecord& record, uint64_t* id, QString* error);
    bool Comment(uint64_t id, const QString& comment, QString* error);
    bool Remove(const std::vector<uint64_t>& ids, QString* error);
    // The records the archive has taken (or that are gone for good) leave the journal: an
    // empty journal is emptied on the disk, otherwise the file is written anew with what is
    // left (beside it and renamed over it).
    bool Drop(const std::vector<uint64_t>& ids, QString* error);
    // Writes the file anew with the records held (empty when none).
    bool Rewrite(QString* error);

    const TEntries& Records() const { return records_; }
    // Keeps a record read by Load (under its id) that the archive did not take yet.
    void Keep(uint64_t id, const TRecord& record);

private:
    bool AppendBytes(const QByteArray& bytes, QString* error);

    QString fileName_;
    fileappend::TWriteCall write_;
    TEntries records_;
    uint64_t nextId_ = 1;
};

} // namespace journal
