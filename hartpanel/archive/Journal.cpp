/*
 * Keeps measurement records in an append-only text file and in a map in memory, side by side. Each
 * change goes into the map first and then, as one or more lines, through AppendBytes to the file;
 * Rewrite replaces the lines gathered so far with the map's present state. At start the order is
 * Load, which replays the lines through TReader into a TContent, then Keep for each record the
 * journal should go on holding. Lines that could not be written wait in held_ until a later append
 * or rewrite succeeds.
 */
#include "Journal.h"

#include "Cp1251.h"
#include "CsvText.h"
#include "FileSave.h"
#include "SysError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace journal {

namespace {

// Used for both writing and reading R lines, so changing it would turn the records of existing
// journals into damaged lines.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// Texts keep the journal's one line per entry: backslash, CR and LF are written as \\, \r, \n.
QString Escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

QString Unescape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        out += next == QLatin1Char('r')   ? QChar(u'\r')
               : next == QLatin1Char('n') ? QChar(u'\n')
                                          : next;
    }
    return out;
}

// 17 significant digits bring back the same double: 0.1 is written as 0.10000000000000001 and
// reads as 0.1 again.
QString Number(double value) {
    return QString::number(value, 'g', 17);
}

// Zero is refused along with text that is no number; ids given out by TJournal start at 1.
std::optional<uint64_t> Id(const QString& text) {
    bool ok = false;
    const qulonglong id = text.toULongLong(&ok);
    return ok && id > 0 ? std::optional<uint64_t>(id) : std::nullopt;
}

// Reads the eleven fields of an R line; f[0] and f[1], the letter and the id, are the caller's.
// Seq and Archived keep their defaults here, since P and A lines set them.
std::optional<TRecord> RecordOf(const QStringList& f) {
    if (f.size() != 11)
        return std::nullopt;
    TRecord r;
    bool ok[6] = {};
    r.Device = f[2].toInt(&ok[0]);
    r.Time = QDateTime::fromString(f[3], kTimeFormat);
    const uint status = f[4].toUInt(&ok[1], 16);
    const uint kind = f[5].toUInt(&ok[2]);
    r.Value = f[6].toDouble(&ok[3]);
    r.Temperature = f[7].toDouble(&ok[4]);
    r.Current = f[8].toDouble(&ok[5]);
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    // Checked before the casts below, which would cut silently: status 10000 (hex) would become 0
    // in 16 bits.
    if (!r.Time.isValid() || status > 0xFFFF || kind > 0xFF || r.Device < 0)
        return std::nullopt;
    r.Status = static_cast<uint16_t>(status);
    r.UnitKind = static_cast<uint8_t>(kind);
    r.StateText = Unescape(f[9]);
    r.Comment = Unescape(f[10]);
    return r;
}

QByteArray Line(const QStringList& fields) {
    return cp1251::Encode(csvtext::Join(fields)) + "\r\n";
}

} // namespace

// A piece may end anywhere, even between CR and LF. Fed "D;5\r" and then "\nA;7\r\n", the first
// call only fills rest_; the second finds the line feed at 0, hands "D;5\r" to Line and goes on
// with "A;7\r".
void TReader::Feed(const QByteArray& bytes) {
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            rest_ += bytes.mid(start);
            return;
        }
        if (rest_.isEmpty()) {
            Line(bytes.mid(start, end - start));
        } else {
            rest_ += QByteArrayView(bytes).sliced(start, end - start);
            Line(std::exchange(rest_, {}));
        }
        start = end + 1;
    }
}

// Whatever is left in rest_ never got its line feed, so it is dropped and reported as TornEnd, not
// counted as damaged. All state is reset, and the reader can start on another journal.
TContent TReader::Finish() {
    content_.TornEnd = !rest_.isEmpty();
    rest_.clear();
    texts_.clear();
    return std::exchange(content_, {});
}

// QString copies share their data, so returning the stored text lets the new record's own copy go.
QString TReader::Shared(const QString& text) {
    // State texts repeat ("Нет ошибок" on nearly every line); a bound keeps odd journals cheap.
    if (const auto it = texts_.find(text); it != texts_.end())
        return it->second;
    if (texts_.size() < 1024)
        texts_.emplace(text, text);
    return text;
}

void TReader::Line(QByteArray raw) {
    if (raw.endsWith('\r'))
        raw.chop(1);
    if (raw.isEmpty())
        return;
    const std::optional<QStringList> f = csvtext::Split(cp1251::Decode(raw));
    const std::optional<uint64_t> id = f && f->size() >= 2 ? Id(f->at(1)) : std::nullopt;
    bool read = false;
    if (id && f->at(0) == QLatin1String("R")) {
        // The first R line of an id wins; a second one while that record is still there counts as
        // damaged and changes nothing.
        if (auto record = RecordOf(*f); record && !content_.Records.count(*id)) {
            record->StateText = Shared(record->StateText);
            content_.Records.emplace(*id, std::move(*record));
            read = true;
        }
    } else if (id && f->at(0) == QLatin1String("C") && f->size() == 3) {
        // A comment, seq or archive mark only makes sense after its record's R line; without one
        // the line counts as damaged.
        if (const auto it = content_.Records.find(*id); it != content_.Records.end()) {
            it->second.Comment = Unescape(f->at(2));
            read = true;
        }
    } else if (id && f->at(0) == QLatin1String("P") && f->size() == 3) {
        bool ok = false;
        const qulonglong seq = f->at(2).toULongLong(&ok);
        if (const auto it = content_.Records.find(*id); ok && it != content_.Records.end()) {
            it->second.Seq = seq;
            read = true;
        }
    } else if (id && f->at(0) == QLatin1String("A") && f->size() == 2) {
        if (const auto it = content_.Records.find(*id); it != content_.Records.end()) {
            it->second.Archived = true;
            read = true;
        }
    } else if (id && f->at(0) == QLatin1String("D") && f->size() == 2) {
        // A record deleted twice, or one a damaged line lost, is no damage of this line.
        content_.Records.erase(*id);
        read = true;
    }
    // D lines raise LastId too, so an id whose deletion is still in the file is not given to a new
    // record.
    if (!read)
        ++content_.Damaged;
    else
        content_.LastId = std::max(content_.LastId, *id);
}

TContent Parse(const QByteArray& bytes) {
    TReader reader;
    reader.Feed(bytes);
    return reader.Finish();
}

QByteArray RecordLine(uint64_t id, const TRecord& r) {
    // The status is padded to four digits: 255 is written as 00FF.
    return Line({QStringLiteral("R"), QString::number(id), QString::number(r.Device),
                 r.Time.toString(kTimeFormat),
                 QStringLiteral("%1").arg(r.Status, 4, 16, QLatin1Char('0')).toUpper(),
                 QString::number(r.UnitKind), Number(r.Value), Number(r.Temperature),
                 Number(r.Current), Escape(r.StateText), Escape(r.Comment)});
}

QByteArray SeqLine(uint64_t id, uint64_t seq) {
    return Line({QStringLiteral("P"), QString::number(id), QString::number(seq)});
}

QByteArray ArchivedLine(uint64_t id) {
    return Line({QStringLiteral("A"), QString::number(id)});
}

QByteArray CommentLine(uint64_t id, const QString& comment) {
    return Line({QStringLiteral("C"), QString::number(id), Escape(comment)});
}

QByteArray RemoveLine(uint64_t id) {
    return Line({QStringLiteral("D"), QString::number(id)});
}

bool TFolderLock::TryLock(const QString& folder) {
    return lock_.Held() || lock_.LockFolder(folder) != EWOULDBLOCK;
}

TJournal::TJournal(QString fileName, fileappend::TWriteCall write)
    : fileName_(std::move(fileName)), write_(std::move(write)) {}

// The records read go to the caller only, not into records_. Those that should stay must be passed
// to Keep, because the next Rewrite writes nothing but records_.
bool TJournal::Load(TContent* content, QString* error) {
    *content = {};
    QFile file(fileName_);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("Не удалось прочитать журнал %1: %2")
                             .arg(fileName_, file.errorString());
            return false;
        }
        // Piece by piece: the journal of a long outage may be large.
        TReader reader;
        QByteArray piece;
        while (!file.atEnd()) {
            piece = file.read(1 << 20);
            if (piece.isEmpty() && file.error() != QFileDevice::NoError) {
                if (error)
                    *error = QStringLiteral("Не удалось прочитать журнал %1: %2")
                                 .arg(fileName_, file.errorString());
                return false;
            }
            reader.Feed(piece);
        }
        *content = reader.Finish();
    }
    // Never lowers nextId_, so ids already given out by this object are not used again.
    nextId_ = std::max(nextId_, content->LastId + 1);
    return true;
}

// Changes memory only; the record's lines are expected to be in the file already.
void TJournal::Keep(uint64_t id, const TRecord& record) {
    records_[id] = record;
    nextId_ = std::max(nextId_, id + 1);
}

bool TJournal::AppendBytes(const QByteArray& bytes, QString* error) {
    fileappend::TAppendOptions options;
    options.Sync = true;
    options.Write = write_;
    // Lines an earlier append could not write go first, so the file keeps the entries' order.
    QByteArray all = held_ + bytes;
    if (!fileappend::Append(fileName_, all, options, error)) {
        held_ = std::move(all);
        return false;
    }
    held_.clear();
    return true;
}

// On failure the record still has its id and stays in records_, with its line held. Adding it
// again would journal it twice under two ids.
bool TJournal::Add(const TRecord& record, uint64_t* id, QString* error) {
    *id = nextId_++;
    records_.emplace(*id, record);
    // One append: a seq is never journalled without its record.
    return AppendBytes(RecordLine(*id, record) + (record.Seq ? SeqLine(*id, record.Seq) : ""),
                       error);
}

// A P line is written even for an id not in records_, so records that were loaded but not yet kept
// can take their seqs.
bool TJournal::SetSeqs(const std::vector<std::pair<uint64_t, uint64_t>>& seqs, QString* error) {
    QByteArray bytes;
    for (const auto& [id, seq] : seqs) {
        if (const auto it = records_.find(id); it != records_.end())
            it->second.Seq = seq;
        bytes += SeqLine(id, seq);
    }
    return bytes.isEmpty() || AppendBytes(bytes, error);
}

// An id not held is no error: nothing is written, as a C line without its record would read back
// as damaged.
bool TJournal::Comment(uint64_t id, const QString& comment, QString* error) {
    const auto it = records_.find(id);
    if (it == records_.end())
        return true;
    it->second.Comment = comment;
    return AppendBytes(CommentLine(id, comment), error);
}

// Only ids that were really held give a D line, so unknown or repeated ids add nothing to the
// file.
bool TJournal::Remove(const std::vector<uint64_t>& ids, QString* error) {
    QByteArray bytes;
    for (uint64_t id : ids)
        if (records_.erase(id) > 0)
            bytes += RemoveLine(id);
    if (bytes.isEmpty())
        return true;
    // Nothing left: the file is emptied rather than grown.
    return records_.empty() ? Rewrite(error) : AppendBytes(bytes, error);
}

// Unlike Remove, this writes no D lines but the whole remaining journal, so one call with many ids
// costs one rewrite. When none of the ids was held the file is not touched.
bool TJournal::Drop(const std::vector<uint64_t>& ids, QString* error) {
    size_t dropped = 0;
    for (uint64_t id : ids)
        dropped += records_.erase(id);
    return dropped == 0 || Rewrite(error);
}

bool TJournal::Rewrite(QString* error) {
    const QByteArray path = QFile::encodeName(fileName_);
    if (records_.empty()) {
        // Emptied in place: nothing is left to lose, and a file that is not there is fine.
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            held_.clear();
            return true;
        }
        const bool ok = fd >= 0 && ::ftruncate(fd, 0) == 0 && ::fsync(fd) == 0;
        // Saved at once, since close may overwrite errno before the message is made.
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        if (!ok && error)
            *error = QStringLiteral("Не удалось очистить журнал %1: %2")
                         .arg(fileName_, syserror::Describe(err));
        if (ok)
            held_.clear();
        return ok;
    }
    QByteArray bytes;
    for (const auto& [id, record] : records_) {
        // The R line must come first, because the reader applies P and A lines only to a record it
        // already has. Comments need no C line here: the R line carries the current one.
        bytes += RecordLine(id, record);
        if (record.Seq)
            bytes += SeqLine(id, record.Seq);
        if (record.Archived)
            bytes += ArchivedLine(id);
    }
    // Written beside it and renamed over it once every byte is on the disk: a full disk
    // leaves the old journal whole, never an empty one.
    fileio::TSaveOptions options;
    options.Write = write_;
    QString reason;
    // On failure held_ is left as it is, so the waiting lines still go out with the next append.
    if (!fileio::SaveFile(fileName_, bytes, &reason, options)) {
        if (error)
            *error = QStringLiteral("Не удалось записать журнал %1: %2").arg(fileName_, reason);
        return false;
    }
    held_.clear(); // the file holds every record now
    return true;
}

} // namespace journal
