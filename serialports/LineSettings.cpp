#include "LineSettings.h"

#include <QFileInfo>
#include <QSettings>

namespace serialports {

namespace {

QString Section(int portNumber) {
    return QStringLiteral("COM%1").arg(portNumber);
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
    // The folder of the port links is made by whoever owns it; a missing one is not created.
    if (QFileInfo(linkFolder).isDir()) {
        QSettings file(path, QSettings::IniFormat);
        file.beginGroup(Section(portNumber));
        comm32::WriteLineControl(control, [&file](const QString& key, const QString& value) {
            file.setValue(key, value);
        });
        file.endGroup();
        file.sync();
        if (file.status() == QSettings::NoError)
            return true;
    }
    if (error)
        *error = QStringLiteral("Не удалось записать настройки порта COM%1 в файл %2")
                     .arg(portNumber)
                     .arg(path);
    return false;
}

} // namespace serialports
