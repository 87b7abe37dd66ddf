#include "IniFile.h"

#include "Errors.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

QString SectionName(const QString& line) {
    const QString t = line.trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']'))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool IsSection(const QString& line) {
    const QString t = line.trimmed();
    return t.startsWith(u'[') && t.endsWith(u']');
}

// Key of a "key=value" line, or an empty text for comments and other lines.
QString KeyOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.startsWith(u';') || t.startsWith(u'#'))
        return QString();
    const qsizetype eq = t.indexOf(u'=');
    return eq > 0 ? t.left(eq).trimmed() : QString();
}

QStringList ReadLines(const QString& path, bool* exists) {
    QFile file(path);
    *exists = file.exists();
    if (!*exists || !file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.remove(u'\r');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

std::optional<QString> TIniFile::Read(const QString& section, const QString& key) const {
    bool exists = false;
    const QStringList lines = ReadLines(path_, &exists);
    bool inSection = false;
    for (const QString& line : lines) {
        if (IsSection(line)) {
            inSection = SectionName(line).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inSection && KeyOf(line).compare(key, Qt::CaseInsensitive) == 0 &&
            !KeyOf(line).isEmpty())
            return line.mid(line.indexOf(u'=') + 1).trimmed();
    }
    return std::nullopt;
}

void TIniFile::Write(const QString& section, const QString& key, const QString& value) const {
    bool exists = false;
    QStringList lines = ReadLines(path_, &exists);
    if (exists) {
        QFile probe(path_);
        if (!probe.open(QIODevice::ReadOnly))
            throw EProbeError(QStringLiteral("Не удалось прочитать файл настроек %1: %2")
                                  .arg(path_, probe.errorString()));
    }
    const QString entry = key + u'=' + value;
    qsizetype sectionStart = -1; // line after the section header
    qsizetype insertAt = -1;     // after the section's last non-empty line
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        if (IsSection(lines[i])) {
            if (sectionStart >= 0)
                break;
            if (SectionName(lines[i]).compare(section, Qt::CaseInsensitive) == 0)
                sectionStart = insertAt = i + 1;
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (!lines[i].trimmed().isEmpty())
            insertAt = i + 1;
        if (!KeyOf(lines[i]).isEmpty() && KeyOf(lines[i]).compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (sectionStart >= 0) {
            lines.insert(insertAt, entry);
        } else {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines.append(u'[' + section + u']');
            lines.append(entry);
        }
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw EProbeError(QStringLiteral("Не удалось записать файл настроек %1: %2")
                              .arg(path_, file.errorString()));
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    if (!file.commit())
        throw EProbeError(QStringLiteral("Не удалось записать файл настроек %1: %2")
                              .arg(path_, file.errorString()));
}
