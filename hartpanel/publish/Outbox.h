// The outbox journal: every record to publish is appended to "mqtt-outbox.jsonl" (one JSON
// payload a line, synced to the disk) before it is sent, and leaves the journal once the
// broker has acknowledged it. After an outage or a restart the records go out again from
// the oldest, before the new ones.
//
// Files in the folder of mqtt.ini:
//   mqtt-outbox.jsonl  the records not yet acknowledged (and, until the space is reclaimed,
//                      acknowledged ones before them);
//   mqtt-outbox.state  "removed=N": every record up to seq N has been acknowledged or
//                      dropped; written atomically, so a restart neither resends those nor
//                      numbers a new record with a seq already used;
//   mqtt-outbox.lock   held while a program uses the journal.
//
// The journal holds at most `limit` waiting records: beyond that the oldest are dropped and
// counted. Only an index (seq, place in the file) is kept in memory.
//
// Used by one thread at a time.
#pragma once

#include "FileLock.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

namespace mqtt {

struct TOutMessage {
    uint64_t Seq = 0;
    QByteArray Serial;  // the topic's serial level
    QByteArray Payload; // without the line end
};

class TOutbox {
public:
    TOutbox() = default;
    ~TOutbox();
    TOutbox(const TOutbox&) = delete;
    TOutbox& operator=(const TOutbox&) = delete;

    static constexpr char kJournalName[] = "mqtt-outbox.jsonl";
    static constexpr char kStateName[] = "mqtt-outbox.state";
    static constexpr char kLockName[] = "mqtt-outbox.lock";

    // Opens the journal of the folder (creating it), takes its lock and loads the waiting
    // records. False with Error() when it cannot; a damaged line is skipped and counted.
    bool Open(const QString& folder, qint64 limit);
    // Writes the state; the journal stays for the next run.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The last failure, in Russian.
    QString Error() const { return error_; }
    // Lines of the journal that could not be read at Open (damaged or cut short).
    qint64 SkippedLines() const { return skipped_; }

    // The seq the next appended record must carry; records are numbered without gaps.
    uint64_t NextSeq() const { return nextSeq_; }
    // Appends the records, numbered NextSeq(), NextSeq() + 1, ..., and syncs the file once.
    // When the disk refuses them they wait in memory instead (false, Error() says why).
    // Then drops the oldest records beyond the limit.
    bool Append(const std::vector<TOutMessage>& records);

    // Records not yet acknowledged.
    qint64 Pending() const { return static_cast<qint64>(entries_.size()) - acked_; }
    // Records dropped because the journal was full, since Open (including at Open).
    qint64 Dropped() const { return dropped_; }
    bool HasUnsent() const;
    // The oldest record not yet sent on this connection; false when all are out.
    bool TakeNext(TOutMessage& message);
    // The broker acknowledged the record; unknown numbers are ignored.
    void Acknowledge(uint64_t seq);
    // The connection ended: what was sent but not acknowledged goes again, oldest first.
    void Rewind() { cursor_ = 0; }
    // The newest waiting record of each serial, read back from the journal.
    std::vector<TOutMessage> NewestPerSerial() const;

    // Keeps the files in step: an empty journal is cut to nothing, a journal whose removed
    // head is large is rewritten without it, and the state is written at most every
    // `stateIntervalMs` (at once with `force`). Returns false with Error() on a failure.
    bool Maintain(bool force, int stateIntervalMs = 1000);

private:
    struct TEntry {
        uint64_t Seq = 0;
        qint64 Offset = -1; // -1: not on disk, the payload is in Held
        int32_t Length = 0;
        uint16_t Serial = 0; // index into serials_
        bool Acked = false;
        QByteArray Held;
    };

    bool Load();
    void DropBeyondLimit();
    void PopAcknowledgedHead();
    void PopFront();
    uint16_t SerialIndex(const QByteArray& serial);
    bool ReadPayload(const TEntry& entry, QByteArray& payload) const;
    bool WriteState();
    bool Compact(qint64 head);
    bool Fail(const QString& what);

    QString folder_;
    qint64 limit_ = 0;
    int fd_ = -1;
    fileio::TFileLock lock_;
    qint64 fileSize_ = 0;
    std::deque<TEntry> entries_;
    size_t cursor_ = 0;
    qint64 acked_ = 0;
    qint64 dropped_ = 0;
    qint64 skipped_ = 0;
    std::vector<QByteArray> serials_;
    uint64_t nextSeq_ = 1;
    uint64_t removedThrough_ = 0;
    uint64_t persistedThrough_ = 0;
    qint64 lastStateWriteMs_ = 0;
    // Read-ahead of the journal: bytes from cacheOffset_ on (-1: none).
    mutable QByteArray cache_;
    mutable qint64 cacheOffset_ = -1;
    QString error_;
};

} // namespace mqtt
