/*
 * Keeps outgoing messages in an append-only journal, one JSON line each, until they are
 * acknowledged, so that they survive a restart. Open takes the lock, reads the state file and
 * replays the journal; Append writes to disk and queues; TakeNext hands out messages from a
 * cursor; Acknowledge marks them and frees the head of the queue. Memory holds mainly offsets into
 * the journal, with payloads kept there only when writing failed. Entries stay sorted by seq,
 * which searching and replay rely on. Maintain reclaims disk space and records how far the queue
 * has been removed.
 */
#include "Outbox.h"

#include "FileSave.h"
#include "FileWrite.h"
#include "SysError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace mqtt {

namespace {

// A journal whose acknowledged head is larger than this (and than the rest) is rewritten.
constexpr qint64 kCompactBytes = 1 << 20;
// Bytes read at once when records are taken from the journal.
constexpr qint64 kReadAhead = 256 << 10;

QString Describe(int err) {
    return syserror::Describe(err);
}

// A steady clock, so setting the system time neither delays nor hastens the next write of the
// state.
qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray Path(const QString& folder, const char* name) {
    return QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(name)));
}

} // namespace

TOutbox::~TOutbox() {
    Close();
}

bool TOutbox::Fail(const QString& what) {
    error_ = what;
    return false;
}

// Starts by closing whatever was open, so it may be called again on the same object. A limit below
// 1 is raised to 1.
bool TOutbox::Open(const QString& folder, qint64 limit) {
    Close();
    folder_ = folder;
    limit_ = std::max<qint64>(1, limit);
    entries_.clear();
    serials_.clear();
    cursor_ = 0;
    cacheOffset_ = -1;
    acked_ = dropped_ = skipped_ = 0;
    nextSeq_ = 1;
    removedThrough_ = 0;
    error_.clear();
    if (!QDir().mkpath(folder))
        return Fail(QStringLiteral("не удаётся создать папку %1").arg(folder));

    // Taken before the state and the journal are read: two copies appending to one journal would
    // overwrite each other and hand out the same seqs.
    const QByteArray lockPath = Path(folder, kLockName);
    if (const int err = lock_.LockFile(QFile::decodeName(lockPath)); err == EWOULDBLOCK)
        return Fail(QStringLiteral("журнал отправки в папке %1 занят другой запущенной копией "
                                   "программы")
                        .arg(folder));
    else if (err != 0)
        return Fail(QStringLiteral("не удаётся открыть %1: %2")
                        .arg(QFile::decodeName(lockPath), Describe(err)));

    QFile state(QFile::decodeName(Path(folder, kStateName)));
    if (state.open(QIODevice::ReadOnly)) {
        const QByteArray text = state.readAll().trimmed();
        // The state is one line, such as "removed=41": records up to seq 41 need no sending.
        // Damaged text is counted as skipped and does not stop the start.
        bool ok = text.startsWith("removed=");
        const qulonglong removed = ok ? text.mid(8).toULongLong(&ok) : 0;
        if (ok)
            removedThrough_ = removed;
        else
            ++skipped_;
    }

    const QByteArray journalPath = Path(folder, kJournalName);
    // O_EXCL shows whether this call created the file, because only a new name needs the folder
    // synced. An existing journal is opened by the second call.
    fd_ = ::open(journalPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        // A new journal's name in the folder survives a power cut as its lines do.
        fileio::SyncFolder(folder);
    } else if (errno == EEXIST) {
        fd_ = ::open(journalPath.constData(), O_RDWR | O_CLOEXEC);
    }
    if (fd_ < 0) {
        const QString why = Describe(errno);
        Close();
        return Fail(
            QStringLiteral("не удаётся открыть %1: %2").arg(QFile::decodeName(journalPath), why));
    }
    if (!Load()) {
        Close();
        return false;
    }
    persistedThrough_ = removedThrough_;
    lastStateWriteMs_ = NowMs();
    return true;
}

// Rebuilds the queue from the journal. Only offset, length and serial are kept for each record;
// payloads are read again when needed.
bool TOutbox::Load() {
    QFile file(QFile::decodeName(Path(folder_, kJournalName)));
    if (!file.open(QIODevice::ReadOnly))
        return Fail(
            QStringLiteral("не удаётся прочитать %1: %2").arg(file.fileName(), file.errorString()));
    qint64 offset = 0;
    uint64_t highest = removedThrough_;
    uint64_t last = removedThrough_;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (!line.endsWith('\n')) {
            // The program stopped while writing this line: it never was a record.
            ++skipped_;
            // Cuts the unfinished tail off, so that the next append starts on a line of its own
            // instead of continuing the broken one.
            if (::ftruncate(fd_, offset) != 0)
                return Fail(QStringLiteral("не удаётся исправить %1: %2")
                                .arg(file.fileName(), Describe(errno)));
            break;
        }
        const qint64 at = offset;
        offset += line.size();
        line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
        const QJsonObject object = document.object();
        const double seqValue = object.value(QLatin1String("seq")).toDouble(-1);
        const QString serial = object.value(QLatin1String("serial")).toString();
        // JSON numbers arrive as doubles, which hold every whole number exactly up to 2^53, the
        // bound used here. Fractions, a missing seq (read as -1) and an empty serial are refused
        // too.
        if (parseError.error != QJsonParseError::NoError || seqValue < 1 ||
            seqValue > 9007199254740992.0 || std::floor(seqValue) != seqValue || serial.isEmpty()) {
            ++skipped_;
            continue;
        }
        const auto seq = static_cast<uint64_t>(seqValue);
        // Counted before the record may be passed over below, so that its seq is not given out
        // again even if the record is not queued.
        highest = std::max(highest, seq);
        if (seq <= removedThrough_)
            continue; // acknowledged before the space was reclaimed
        if (seq <= last) {
            ++skipped_; // out of order: not written by this program
            continue;
        }
        last = seq;
        TEntry entry;
        entry.Seq = seq;
        entry.Offset = at;
        // The length leaves out the line end, which was chopped off above, while the running
        // offset includes it.
        entry.Length = static_cast<int32_t>(line.size());
        entry.Serial = SerialIndex(serial.toUtf8());
        entries_.push_back(std::move(entry));
    }
    fileSize_ = offset;
    nextSeq_ = highest + 1;
    DropBeyondLimit();
    return true;
}

// Gives each distinct serial a small number, so entries need not carry the text. The search is
// linear, which suits a handful of devices; numbers stay valid until the next Open.
uint16_t TOutbox::SerialIndex(const QByteArray& serial) {
    for (size_t i = 0; i < serials_.size(); ++i)
        if (serials_[i] == serial)
            return static_cast<uint16_t>(i);
    serials_.push_back(serial);
    return static_cast<uint16_t>(serials_.size() - 1);
}

// Expects records in ascending seq order, above those already queued. False means that the disk
// write failed, not that the records were lost: they are queued in memory and a later append tries
// them again.
bool TOutbox::Append(const std::vector<TOutMessage>& records) {
    if (records.empty())
        return true;
    QByteArray buffer;
    // Records an earlier append could not write go first, in seq order: a later record on the
    // disk above them would make the next start take them for written (the journal's replay
    // publishes only seqs from the highest on the disk up), and they would never be published.
    std::vector<TEntry*> held;
    for (TEntry& entry : entries_)
        if (entry.Offset < 0 && !entry.Acked) {
            held.push_back(&entry);
            buffer += entry.Held;
            buffer += '\n';
        }
    std::vector<TEntry> added;
    added.reserve(records.size());
    for (const TOutMessage& record : records) {
        TEntry entry;
        entry.Seq = record.Seq;
        // The buffer already holds the retried records: with a file of 1000 bytes and one held
        // payload of 49, the first new record starts at 1050.
        entry.Offset = fileSize_ + buffer.size();
        entry.Length = static_cast<int32_t>(record.Payload.size());
        entry.Serial = SerialIndex(record.Serial);
        added.push_back(std::move(entry));
        buffer += record.Payload;
        buffer += '\n';
    }
    nextSeq_ = std::max(nextSeq_, records.back().Seq + 1);
    int err = fd_ >= 0 ? fileio::WriteAllAt(fd_, buffer.constData(),
                                            static_cast<size_t>(buffer.size()), fileSize_)
                       : EBADF;
    // Records count as written only after the sync; before it, a power cut could still lose them.
    if (err == 0 && ::fdatasync(fd_) != 0)
        err = errno;
    const bool written = err == 0;
    if (written) {
        qint64 offset = fileSize_;
        // Follows the order in which the buffer was filled, one byte more per record for the line
        // end. The pointers are still valid because new entries join the queue only further down.
        for (TEntry* entry : held) {
            entry->Offset = offset;
            offset += entry->Held.size() + 1;
            entry->Held.clear();
        }
        fileSize_ += buffer.size();
    } else {
        error_ = QStringLiteral("не удаётся записать журнал отправки в папке %1: %2; записи "
                                "ждут отправки в памяти")
                     .arg(folder_, Describe(err));
        // Removes what a partial write may have left beyond the known end of the journal.
        if (fd_ >= 0 && ::ftruncate(fd_, fileSize_) != 0) {
            // The cut-short line is dropped as damaged at the next start.
        }
        for (size_t i = 0; i < added.size(); ++i) {
            added[i].Offset = -1;
            added[i].Held = records[i].Payload;
        }
    }
    for (TEntry& entry : added)
        entries_.push_back(std::move(entry));
    DropBeyondLimit();
    return written;
}

// The one place where entries leave the queue, keeping three things in step: the removed mark, the
// count of acknowledged entries and the cursor. The cursor is an index from the front, so it moves
// down with each removal.
void TOutbox::PopFront() {
    const TEntry& front = entries_.front();
    removedThrough_ = std::max(removedThrough_, front.Seq);
    if (front.Acked)
        --acked_;
    entries_.pop_front();
    if (cursor_ > 0)
        --cursor_;
}

void TOutbox::DropBeyondLimit() {
    while (Pending() > limit_) {
        // Entries already acknowledged are not counted as lost.
        if (!entries_.front().Acked)
            ++dropped_;
        PopFront();
    }
    PopAcknowledgedHead();
}

void TOutbox::PopAcknowledgedHead() {
    while (!entries_.empty() && entries_.front().Acked)
        PopFront();
}

bool TOutbox::HasUnsent() const {
    for (size_t i = cursor_; i < entries_.size(); ++i)
        if (!entries_[i].Acked)
            return true;
    return false;
}

// Returns the record's bytes from memory or from the journal. On failure the error code is left in
// errno for the caller's message.
bool TOutbox::ReadPayload(const TEntry& entry, QByteArray& payload) const {
    if (entry.Offset < 0) {
        payload = entry.Held;
        return true;
    }
    // Records are mostly read in file order: read ahead in large pieces.
    const qint64 end = entry.Offset + entry.Length;
    if (cacheOffset_ < 0 || entry.Offset < cacheOffset_ || end > cacheOffset_ + cache_.size()) {
        // Reads ahead but not past the end of the journal: for a 200-byte record at offset 1000 in
        // a 5000-byte file it reads 4000 bytes, not 256 KiB.
        const qint64 size = std::min(std::max<qint64>(entry.Length, kReadAhead),
                                     std::max(fileSize_ - entry.Offset, qint64(entry.Length)));
        cache_.resize(size);
        // Marked invalid before the buffer is overwritten, so a failed read does not leave broken
        // bytes looking like cached records.
        cacheOffset_ = -1;
        if (const int err =
                fileio::ReadAllAt(fd_, cache_.data(), static_cast<size_t>(size), entry.Offset);
            err != 0) {
            errno = err;
            return false;
        }
        cacheOffset_ = entry.Offset;
    }
    payload = cache_.mid(entry.Offset - cacheOffset_, entry.Length);
    return true;
}

// Hands out the next unacknowledged message and moves the cursor on; the entry stays queued until
// Acknowledge. False means either that nothing is left or that reading failed.
bool TOutbox::TakeNext(TOutMessage& message) {
    while (cursor_ < entries_.size()) {
        const TEntry& entry = entries_[cursor_++];
        if (entry.Acked)
            continue;
        if (!ReadPayload(entry, message.Payload)) {
            error_ = QStringLiteral("не удаётся прочитать журнал отправки в папке %1: %2")
                         .arg(folder_, Describe(errno));
            // Steps back so that the next call tries the same record again instead of passing it
            // over.
            --cursor_;
            return false;
        }
        message.Seq = entry.Seq;
        message.Serial = serials_[entry.Serial];
        return true;
    }
    return false;
}

// Acknowledgements may come out of order. With 5, 6 and 7 queued, 6 is only marked; when 5
// follows, both leave and the removed mark becomes 6. Unknown or repeated seqs are ignored.
void TOutbox::Acknowledge(uint64_t seq) {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), seq,
                                     [](const TEntry& e, uint64_t s) { return e.Seq < s; });
    if (it == entries_.end() || it->Seq != seq || it->Acked)
        return;
    it->Acked = true;
    ++acked_;
    PopAcknowledgedHead();
}

// Walks from the newest entry back and takes the first unacknowledged one of each serial,
// including those already handed out by TakeNext.
std::vector<TOutMessage> TOutbox::NewestPerSerial() const {
    std::vector<TOutMessage> newest;
    std::vector<bool> seen(serials_.size(), false);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->Acked || seen[it->Serial])
            continue;
        // Marked before reading, so an unreadable newest record is left out rather than replaced
        // by an older one.
        seen[it->Serial] = true;
        TOutMessage message;
        message.Seq = it->Seq;
        message.Serial = serials_[it->Serial];
        if (ReadPayload(*it, message.Payload))
            newest.push_back(std::move(message));
    }
    return newest;
}

bool TOutbox::WriteState() {
    const QString path = QFile::decodeName(Path(folder_, kStateName));
    fileio::TSaveOptions options;
    options.NewFileMode = 0600;
    QString reason;
    if (!fileio::SaveFile(
            path, "removed=" + QByteArray::number(static_cast<qulonglong>(removedThrough_)) + '\n',
            &reason, options))
        return Fail(QStringLiteral("не удаётся записать %1: %2").arg(path, reason));
    persistedThrough_ = removedThrough_;
    lastStateWriteMs_ = NowMs();
    return true;
}

// Drops the first `head` bytes by copying the rest into a new file and renaming it over the
// journal. Until the rename the old journal is untouched, so a failure before it costs nothing.
bool TOutbox::Compact(qint64 head) {
    const QByteArray path = Path(folder_, kJournalName);
    const QByteArray temporary = path + ".tmp";
    const int out = ::open(temporary.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return Fail(QStringLiteral("не удаётся сжать журнал отправки: %1").arg(Describe(errno)));
    // Copied in pieces rather than through SaveFile: the rest of the journal may be large, and
    // the new file stays open as the journal.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    int err = 0;
    for (qint64 at = head; err == 0 && at < fileSize_;) {
        const size_t n = static_cast<size_t>(std::min<qint64>(chunk.size(), fileSize_ - at));
        err = fileio::ReadAllAt(fd_, chunk.data(), n, at);
        if (err == 0)
            err = fileio::WriteAllAt(out, chunk.constData(), n, at - head);
        at += static_cast<qint64>(n);
    }
    // Synced before the rename, so that the journal's name does not come to point at data that has
    // not reached the disk.
    if (err == 0 && ::fsync(out) != 0)
        err = errno;
    if (err == 0 && ::rename(temporary.constData(), path.constData()) != 0)
        err = errno;
    if (err != 0) {
        ::close(out);
        ::unlink(temporary.constData());
        return Fail(QStringLiteral("не удаётся сжать журнал отправки: %1").arg(Describe(err)));
    }
    // Renamed already: the journal is the new file whether or not the folder sync succeeds.
    const int syncErr = fileio::SyncFolder(folder_);
    ::close(fd_);
    // The old descriptor refers to the replaced file, so offsets and cache must change together
    // with it. Records held in memory have no offset and are left alone.
    fd_ = out;
    fileSize_ -= head;
    cacheOffset_ = -1;
    for (TEntry& entry : entries_)
        if (entry.Offset >= 0)
            entry.Offset -= head;
    if (syncErr != 0)
        return Fail(QStringLiteral("не удаётся сжать журнал отправки: %1").arg(Describe(syncErr)));
    return true;
}

bool TOutbox::Maintain(bool force, int stateIntervalMs) {
    if (fd_ < 0)
        return true;
    // With the queue empty the journal can be emptied too. If its last seq was 42, the state says
    // "removed=42" and the next start goes on from 43; a stop between the two steps is harmless,
    // as replay passes over seqs up to 42.
    if (entries_.empty() && fileSize_ > 0) {
        // The state first: the seq numbering must survive the journal's last line.
        if (!WriteState())
            return false;
        if (::ftruncate(fd_, 0) != 0 || ::fdatasync(fd_) != 0)
            return Fail(
                QStringLiteral("не удаётся очистить журнал отправки: %1").arg(Describe(errno)));
        fileSize_ = 0;
        cacheOffset_ = -1;
        return true;
    }
    // Finds where the first record still needed starts; everything before it is dead space.
    qint64 head = fileSize_;
    for (const TEntry& entry : entries_)
        if (entry.Offset >= 0) {
            head = entry.Offset;
            break;
        }
    // The second condition keeps the copied part smaller than the part freed: with 3 MiB and a
    // head of 2 MiB, 1 MiB is copied.
    if (head > kCompactBytes && head > fileSize_ / 2)
        return Compact(head);
    // Writes are spaced out because an older mark costs only repeats: after a crash, some
    // acknowledged records are sent again under the same seq.
    if (removedThrough_ != persistedThrough_ &&
        (force || NowMs() - lastStateWriteMs_ >= stateIntervalMs))
        return WriteState();
    return true;
}

// The lock goes last, so another copy cannot open the journal while this one is still tidying it.
// Repeated calls do no harm.
void TOutbox::Close() {
    if (fd_ >= 0) {
        Maintain(true);
        ::close(fd_);
        fd_ = -1;
    }
    lock_.Release();
}

} // namespace mqtt
