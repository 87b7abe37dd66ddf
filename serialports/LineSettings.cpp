#include "LineSettings.h"

#include "FileRead.h"
#include "FileSave.h"

#include <QFileInfo>
#include <QList>
#include <QSettings>

#include <cerrno>
#include <utility>
#include <vector>

namespace serialports {

namespace {

// Far beyond a section for each of the 255 ports.
constexpr qint64 kMaxFileBytes = 1 << 20;

QString Section(int portNumber) {
    return QStringLiteral("COM%1").arg(portNumber);
}

using TKeyValues = std::vector<std::pair<QString, QString>>;

// The file with the section's keys set: a key's line gets the new value, a missing key is
// added after the section's last non-empty line, a missing section at the end. Every other
// line (the other ports, comments, blank lines) keeps its bytes; the file's line end (LF or
// CR LF) is used for the lines written.
QByteArray WithKeys(const QByteArray& file, const QString& section, const TKeyValues& values) {
    const QByteArray end = file.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QList<QByteArray> lines = file.split('\n');
    const bool endedWithLineEnd = file.isEmpty() || file.endsWith('\n');
    if (endedWithLineEnd)
        lines.removeLast(); // the empty piece after the last line end
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const auto isSection = [](const QByteArray& line) {
        return line.trimmed().startsWith('[') && line.trimmed().endsWith(']');
    };
    const QByteArray header = '[' + section.toLatin1() + ']';
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size() && first < 0; ++i)
        if (lines[i].trimmed().compare(header, Qt::CaseInsensitive) == 0)
            first = i;
    if (first < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append(header);
        first = lines.size() - 1;
    }
    for (const auto& [key, value] : values) {
        const QByteArray keyBytes = key.toLatin1();
        const QByteArray line = keyBytes + '=' + value.toLatin1();
        qsizetype last = first; // the section's last non-empty line
        qsizetype at = -1;
        for (qsizetype i = first + 1; i < lines.size() && !isSection(lines[i]); ++i) {
            const QByteArray text = lines[i].trimmed();
            if (!text.isEmpty())
                last = i;
            const qsizetype eq = text.indexOf('=');
            if (eq > 0 && text.left(eq).trimmed() == keyBytes && at < 0)
                at = i;
        }
        if (at >= 0)
            lines[at] = line;
        else
            lines.insert(last + 1, line);
    }
    return lines.join(end) + end;
}

} // namespace

QString LineSettingsPath(const QString& linkFolder) {
    return linkFolder + QStringLiteral("/Ports.ini");
}

bool ReadLineSettings(const QString& linkFolder, int portNumber, comm32::TLineControl& control,
                      QString* error) {
    control = comm32::TLineControl{};
    const QString path = LineSettingsPath(linkFolder);
    if (!QFileInfo::exists(path))
        return true;
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("Не удалось прочитать файл %1").arg(path);
        return false;
    }
    file.beginGroup(Section(portNumber));
    QString message;
    const bool ok = comm32::ReadLineControl(
        [&file](const QString& key) { return file.value(key).toString(); }, control, &message);
    if (!ok && error)
        *error = QStringLiteral("%1 (%2, порт COM%3)").arg(message, path).arg(portNumber);
    return ok;
}

bool WriteLineSettings(const QString& linkFolder, int portNumber,
                       const comm32::TLineControl& control, QString* error) {
    const QString path = LineSettingsPath(linkFolder);
    QString reason;
    // The folder of the port links is made by whoever owns it; a missing one is not created.
    if (QFileInfo(linkFolder).isDir()) {
        QByteArray file;
        int err = 0;
        if (fileio::ReadRegularFile(path, kMaxFileBytes, &file, &reason, &err) || err == ENOENT) {
            TKeyValues values;
            comm32::WriteLineControl(control, [&values](const QString& key, const QString& value) {
                values.emplace_back(key, value);
            });
            // Saved whole: a full disk or a kill leaves the old file, never an empty one.
            if (fileio::SaveFile(path, WithKeys(file, Section(portNumber), values), &reason))
                return true;
        }
    }
    if (error) {
        *error = QStringLiteral("Не удалось записать настройки порта COM%1 в файл %2")
                     .arg(portNumber)
                     .arg(path);
        if (!reason.isEmpty())
            *error += QStringLiteral(": ") + reason;
    }
    return false;
}

} // namespace serialports
