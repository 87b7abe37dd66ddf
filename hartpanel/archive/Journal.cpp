#include "Journal.h"

#include "Cp1251.h"
#include "CsvText.h"
#include "SysError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace journal {

namespace {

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

QString Number(double value) {
    return QString::number(value, 'g', 17);
}

std::optional<uint64_t> Id(const QString& text) {
    bool ok = false;
    const qulonglong id = text.toULongLong(&ok);
    return ok && id > 0 ? std::optional<uint64_t>(id) : std::nullopt;
}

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

TContent Parse(const QByteArray& bytes) {
    TContent content;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            content.TornEnd = true;
            break;
        }
        QByteArray raw = bytes.mid(start, end - start);
        start = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.isEmpty())
            continue;
        const std::optional<QStringList> f = csvtext::Split(cp1251::Decode(raw));
        const std::optional<uint64_t> id = f && f->size() >= 2 ? Id(f->at(1)) : std::nullopt;
        bool read = false;
        if (id && f->at(0) == QLatin1String("R")) {
            if (const auto record = RecordOf(*f); record && !content.Records.count(*id)) {
                content.Records.emplace(*id, *record);
                read = true;
            }
        } else if (id && f->at(0) == QLatin1String("C") && f->size() == 3) {
            if (const auto it = content.Records.find(*id); it != content.Records.end()) {
                it->second.Comment = Unescape(f->at(2));
                read = true;
            }
        } else if (id && f->at(0) == QLatin1String("D") && f->size() == 2) {
            // A record deleted twice, or one a damaged line lost, is no damage of this line.
            content.Records.erase(*id);
            read = true;
        }
        if (!read)
            ++content.Damaged;
        else
            content.LastId = std::max(content.LastId, *id);
    }
    return content;
}

QByteArray RecordLine(uint64_t id, const TRecord& r) {
    return Line({QStringLiteral("R"), QString::number(id), QString::number(r.Device),
                 r.Time.toString(kTimeFormat),
                 QStringLiteral("%1").arg(r.Status, 4, 16, QLatin1Char('0')).toUpper(),
                 QString::number(r.UnitKind), Number(r.Value), Number(r.Temperature),
                 Number(r.Current), Escape(r.StateText), Escape(r.Comment)});
}

QByteArray CommentLine(uint64_t id, const QString& comment) {
    return Line({QStringLiteral("C"), QString::number(id), Escape(comment)});
}

QByteArray RemoveLine(uint64_t id) {
    return Line({QStringLiteral("D"), QString::number(id)});
}

TFolderLock::~TFolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool TFolderLock::TryLock(const QString& folder) {
    if (fd_ >= 0)
        return true;
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        ::close(fd);
        return errno != EWOULDBLOCK;
    }
    fd_ = fd;
    return true;
}

TJournal::TJournal(QString fileName, fileappend::TWriteCall write)
    : fileName_(std::move(fileName)), write_(std::move(write)) {}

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
        *content = Parse(file.readAll());
    }
    nextId_ = std::max(nextId_, content->LastId + 1);
    return true;
}

void TJournal::Keep(uint64_t id, const TRecord& record) {
    records_[id] = record;
    nextId_ = std::max(nextId_, id + 1);
}

bool TJournal::AppendBytes(const QByteArray& bytes, QString* error) {
    fileappend::TAppendOptions options;
    options.Sync = true;
    options.Write = write_;
    return fileappend::Append(fileName_, bytes, options, error);
}

bool TJournal::Add(const TRecord& record, uint64_t* id, QString* error) {
    *id = nextId_++;
    records_.emplace(*id, record);
    return AppendBytes(RecordLine(*id, record), error);
}

bool TJournal::Comment(uint64_t id, const QString& comment, QString* error) {
    const auto it = records_.find(id);
    if (it == records_.end())
        return true;
    it->second.Comment = comment;
    return AppendBytes(CommentLine(id, comment), error);
}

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
        if (fd < 0 && errno == ENOENT)
            return true;
        const bool ok = fd >= 0 && ::ftruncate(fd, 0) == 0 && ::fsync(fd) == 0;
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        if (!ok && error)
            *error = QStringLiteral("Не удалось очистить журнал %1: %2")
                         .arg(fileName_, syserror::Describe(err));
        return ok;
    }
    QByteArray bytes;
    for (const auto& [id, record] : records_)
        bytes += RecordLine(id, record);
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Не удалось записать журнал %1: %2")
                         .arg(fileName_, file.errorString());
        return false;
    }
    return true;
}

} // namespace journal
