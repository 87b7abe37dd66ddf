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
//     P;<id>;<seq>                                            the seq the record carries in
//                                                             the MQTT outbox (written with
//                                                             its R line, before the outbox
//                                                             takes it)
//     A;<id>                                                  the record's line is in its day
//                                                             file already (kept only for the
//                                                             outbox: published, never
//                                                             archived again)
// Numbers are written in full precision with a full stop; in texts a backslash, CR and LF are
// written as \\, \r and \n, so every entry stays one line.
//
// When an append fails (a full disk), its lines are held and written before the next append's,
// so the file keeps every entry in order once the disk takes them again; AllOnDisk says
// whether any are held.
#pragma once

#include "FileAppend.h"
#include "FileLock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>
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
    uint64_t Seq = 0;      // its seq in the MQTT outbox, 0 when not published
    bool Archived = false; // its line is in its day file (an A line); journals without: false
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

// Reads a journal's lines one by one, in pieces of any size, keeping only what they leave
// (equal state texts share one string): a long journal costs the records it holds, not its
// bytes.
class TReader {
public:
    // Bytes of the journal that follow those fed before.
    void Feed(const QByteArray& bytes);
    // The end of the journal: what it holds.
    TContent Finish();

private:
    void Line(QByteArray raw);
    QString Shared(const QString& text);

    TContent content_;
    QByteArray rest_; // the start of a line whose end has not come yet
    std::map<QString, QString> texts_;
};
QByteArray RecordLine(uint64_t id, const TRecord& record);
QByteArray CommentLine(uint64_t id, const QString& comment);
QByteArray RemoveLine(uint64_t id);
QByteArray SeqLine(uint64_t id, uint64_t seq);
QByteArray ArchivedLine(uint64_t id);

// One running program per journal: an exclusive advisory lock (flock) on the journal's folder,
// held while the object lives. Two programs started on one folder (COM1 and COM2) would
// otherwise take each other's records out of the journal.
class TFolderLock {
public:
    // False when another holder has it; true also when the folder cannot be opened (then there
    // is nothing to share).
    bool TryLock(const QString& folder);

private:
    fileio::TFileLock lock_;
};

class TJournal {
public:
    // fileName: the journal; nothing is read or written before Load.
    explicit TJournal(QString fileName, fileappend::TWriteCall write = {});

    const QString& FileName() const { return fileName_; }
    // Reads the file piece by piece (a missing file is an empty journal). False with *error set
    // when it exists but cannot be read. New ids continue after the highest one read.
    bool Load(TContent* content, QString* error);

    // Appends a record under a new id (*id). False with *error set when the line could not be
    // written; the line is held and goes before the next append's (or with the next rewrite).
    bool Add(const TRecord& record, uint64_t* id, QString* error);
    bool Comment(uint64_t id, const QString& comment, QString* error);
    // New seqs for records of the file (published again at start), journalled at once (P
    // lines, one synced append); the records held take them too.
    bool SetSeqs(const std::vector<std::pair<uint64_t, uint64_t>>& seqs, QString* error);
    bool Remove(const std::vector<uint64_t>& ids, QString* error);
    // The records the archive has taken (or that are gone for good) leave the journal: an
    // empty journal is emptied on the disk, otherwise the file is written anew with what is
    // left (beside it and renamed over it).
    bool Drop(const std::vector<uint64_t>& ids, QString* error);
    // Writes the file anew with the records held (empty when none).
    bool Rewrite(QString* error);

    const TEntries& Records() const { return records_; }
    // No line is held back for want of a disk that takes it.
    bool AllOnDisk() const { return held_.isEmpty(); }
    // Keeps a record read by Load (under its id) that the archive did not take yet.
    void Keep(uint64_t id, const TRecord& record);

private:
    bool AppendBytes(const QByteArray& bytes, QString* error);

    QString fileName_;
    fileappend::TWriteCall write_;
    TEntries records_;
    uint64_t nextId_ = 1;
    QByteArray held_; // lines an append could not write, in their order
};

} // namespace journal
