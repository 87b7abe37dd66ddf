/*
 * Reads and changes single keys by loading the whole file and passing its bytes to the initext
 * functions, which find the key or build the changed content that a write then saves.
 */
#include "IniFile.h"

#include "IniText.h"
#include "ProbeError.h"

#include "FileSave.h"

#include <QFile>

std::optional<QString> TIniFile::Read(const QString& section, const QString& key) const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return initext::Value(file.readAll(), section, key);
}

void TIniFile::Write(const QString& section, const QString& key, const QString& value) const {
    QByteArray content;
    QFile current(path_);
    // A missing file counts as empty content, so the first write creates it; one that exists but
    // cannot be opened must raise, or its other settings would be lost.
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            throw EProbeError(hart::TErrorKind::File,
                              QStringLiteral("Не удалось прочитать файл настроек %1: %2")
                                  .arg(path_, current.errorString()));
        content = current.readAll();
        current.close();
    }
    const QByteArray changed = initext::WithValue(content, section, key, value);
    if (changed == content)
        return;
    QString reason;
    if (!fileio::SaveFile(path_, changed, &reason))
        throw EProbeError(
            hart::TErrorKind::File,
            QStringLiteral("Не удалось записать файл настроек %1: %2").arg(path_, reason));
}
