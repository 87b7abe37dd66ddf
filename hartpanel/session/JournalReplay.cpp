#include "JournalReplay.h"

#include <QFile>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace journalreplay {

namespace {

constexpr size_t kBatchLines = 32768;
constexpr qint64 kLastLineLimit = 64 * 1024;

// The file's last line with its end, or empty when there is none ending in LF.
QByteArray LastLine(QFile& file) {
    const qint64 size = file.size();
    const qint64 from = std::max<qint64>(0, size - kLastLineLimit);
    if (size == 0 || !file.seek(from))
        return {};
    const QByteArray tail = file.read(size - from);
    if (!tail.endsWith('\n'))
        return {};
    const qsizetype previous = tail.lastIndexOf('\n', tail.size() - 2);
    if (previous < 0 && from > 0)
        return {}; // a line longer than any record's
    return tail.mid(previous + 1);
}

// Whether the file ends with lines 0..last, whose bytes are `length` long in all.
bool EndsWith(QFile& file, qint64 length, size_t last, const TLineOf& lineOf) {
    const qint64 size = file.size();
    if (length > size || !file.seek(size - length))
        return false;
    for (size_t i = 0; i <= last; ++i) {
        const QByteArray line = lineOf(i);
        if (file.read(line.size()) != line)
            return false;
    }
    return true;
}

} // namespace

size_t LinesAlreadyThere(const QString& fileName, size_t count, const TLineOf& lineOf) {
    QFile file(fileName);
    if (count == 0 || !file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray last = LastLine(file);
    if (last.isEmpty())
        return 0;
    // The places where the file's last line could end a run from the first line, and the bytes
    // of that run; checked from the longest.
    std::vector<std::pair<size_t, qint64>> candidates;
    qint64 length = 0;
    for (size_t i = 0; i < count; ++i) {
        const QByteArray line = lineOf(i);
        length += line.size();
        if (line == last)
            candidates.emplace_back(i, length);
    }
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        if (EndsWith(file, it->second, it->first, lineOf))
            return it->first + 1;
    return 0;
}

bool AppendOnce(const QString& fileName, const QByteArray& header, size_t count,
                const TLineOf& lineOf, QString* error, size_t* skipped,
                const fileappend::TWriteCall& write, const TBeforeBatch& beforeBatch) {
    const size_t there = LinesAlreadyThere(fileName, count, lineOf);
    if (skipped)
        *skipped = there;
    fileappend::TAppendOptions options;
    options.Header = header;
    options.Sync = true;
    options.Write = write;
    if (there == count && there > 0) {
        // All there already: made sure they are on the disk before the journal lets go.
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly) || ::fsync(file.handle()) != 0) {
            if (error)
                *error = QStringLiteral("Не удалось записать на диск файл %1").arg(fileName);
            return false;
        }
        return true;
    }
    for (size_t start = there; start < count; start += kBatchLines) {
        const size_t end = std::min(count, start + kBatchLines);
        if (beforeBatch && !beforeBatch(start, end, error))
            return false;
        QByteArray bytes;
        for (size_t i = start; i < end; ++i)
            bytes += lineOf(i);
        // The first batch may create the file (synced with its folder entry); the last one's
        // sync takes every batch before it to the disk as well.
        options.Sync = start == there || end == count;
        if (!fileappend::Append(fileName, bytes, options, error))
            return false;
    }
    return true;
}

} // namespace journalreplay
