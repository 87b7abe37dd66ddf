/*
 * Keeps the change records of each device in a Windows-1251 CSV file of its own, in one folder
 * under the files folder. Append turns records into lines and hands them over as one block. Read
 * loads the whole file, has Parse sort its lines into records and unreadable ones, and keeps the
 * days asked for. Nothing is held in memory between calls.
 */
#include "ChangeLog.h"

#include "Cp1251.h"
#include "FileRead.h"

#include <QDir>

#include <cerrno>

namespace changes {

namespace {

// A record file grows by a few lines per write; this bounds what a damaged or foreign file
// makes the window read.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

} // namespace

QString Folder(const QString& filesFolder) {
    return QDir(filesFolder).filePath(QStringLiteral("Журнал изменений"));
}

QString FileName(const QString& filesFolder, int device) {
    return QDir(Folder(filesFolder)).filePath(QStringLiteral("%1.csv").arg(device));
}

bool Append(const QString& filesFolder, int device, const std::vector<TChangeRecord>& records,
            QString* error, const fileappend::TWriteCall& write) {
    // Nothing to write counts as success, and the file is not touched.
    if (records.empty())
        return true;
    QByteArray bytes;
    for (const TChangeRecord& r : records)
        bytes += cp1251::Encode(Line(r)) + "\r\n";
    fileappend::TAppendOptions options;
    options.Header = cp1251::Encode(Header()) + "\r\n";
    options.Write = write;
    QString reason;
    if (fileappend::Append(FileName(filesFolder, device), bytes, options, &reason))
        return true;
    if (error)
        *error =
            QStringLiteral("Журнал изменений прибора %1 не записан: %2").arg(device).arg(reason);
    return false;
}

TChangeLines Parse(const QByteArray& bytes) {
    TChangeLines out;
    bool first = true;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QString text = cp1251::Decode(line);
        // The exchange runs first, so only the first non-empty line can pass as the header; the
        // same text further down goes to ParseLine.
        if (std::exchange(first, false) && text == Header())
            continue;
        if (std::optional<TChangeRecord> record = ParseLine(text))
            out.Records.push_back(std::move(*record));
        else
            ++out.Unreadable;
    }
    return out;
}

bool Read(const QString& filesFolder, int device, const QDate& from, const QDate& to,
          TChangeLines* lines, QString* error) {
    const QString fileName = FileName(filesFolder, device);
    QByteArray bytes;
    QString reason;
    int err = 0;
    *lines = {};
    if (!fileio::ReadRegularFile(fileName, kMaxFileBytes, &bytes, &reason, &err)) {
        // A device without a file has no changes yet: success with no lines. Other errors are
        // reported.
        if (err == ENOENT)
            return true;
        if (error)
            *error = QStringLiteral("Не удалось прочитать %1: %2").arg(fileName, reason);
        return false;
    }
    TChangeLines all = Parse(bytes);
    // Counted over the whole file whatever the range, as an unreadable line has no day to compare.
    lines->Unreadable = all.Unreadable;
    for (TChangeRecord& r : all.Records) {
        const QDate day = r.Time.date();
        // Both ends are included, and an invalid date leaves its side open.
        if ((from.isValid() && day < from) || (to.isValid() && day > to))
            continue;
        lines->Records.push_back(std::move(r));
    }
    return true;
}

} // namespace changes
