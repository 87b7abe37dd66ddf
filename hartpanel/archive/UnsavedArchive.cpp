/*
 * Saves the lines the archive did not take, one file per device, and collects the messages about
 * it. PutAside skips devices with nothing pending, tries the file first and falls back to putting
 * the lines into the report itself. A failure for one device does not stop the others. `written`
 * is shared by all steps: it decides what is pending, and a successful append changes it.
 */
#include "UnsavedArchive.h"

#include <QDir>

namespace archive {

QString UnsavedFolder(const QString& userDataFolder) {
    const QString base = userDataFolder.isEmpty() ? QDir::tempPath() : userDataFolder;
    return QDir(base).filePath(QStringLiteral("Архив-несохранено"));
}

QString UnsavedFileName(const QString& folder, int deviceNumber, const QDate& day,
                        const QTime& time) {
    // Device 12 on 31 December 2025 at 14:03:27 gives "12_31_12_2025_14-03-27.csv".
    return QDir(folder).filePath(QStringLiteral("%1_%2_%3_%4_%5.csv")
                                     .arg(deviceNumber)
                                     .arg(day.day())
                                     .arg(day.month())
                                     .arg(day.year())
                                     .arg(time.toString(QStringLiteral("HH-mm-ss"))));
}

QStringList PutAside(const QString& folder, const QDate& day, const QDateTime& now,
                     const QString& header, const std::vector<TDeviceLines>& devices,
                     TWrittenRecords& written) {
    QStringList report;
    for (const TDeviceLines& device : devices) {
        if (!HasPending(device, written))
            continue;
        // Counted before the append, which adds the records to `written`; afterwards the count
        // would be 0. With three lines, one of them already written, the report says 2.
        int count = 0;
        for (const auto& line : device.Lines)
            count += written.Contains(line.first) ? 0 : 1;
        const QString fileName = UnsavedFileName(folder, device.DeviceNumber, day, now.time());
        QString error;
        // The lines as they are, without a unit file: a file of its own, not a day file.
        if (AppendPending(fileName, header, TDeviceLines(device.DeviceNumber, device.Lines),
                          written, &error)) {
            report.append(QStringLiteral("Показания прибора %1 за %2, не попавшие в архив "
                                         "(строк: %3), сохранены в файле %4")
                              .arg(device.DeviceNumber)
                              .arg(day.toString(QStringLiteral("dd.MM.yyyy")))
                              .arg(count)
                              .arg(fileName));
            continue;
        }
        // The error text goes in last, so a "%1" inside it is not taken for a placeholder.
        report.append(QStringLiteral("Показания прибора %1 за %2 не удалось сохранить и в "
                                     "запасном файле: %3. Вот они:")
                          .arg(device.DeviceNumber)
                          .arg(day.toString(QStringLiteral("dd.MM.yyyy")))
                          .arg(error));
        report.append(header);
        // Lines already in `written` are left out here too, so the report repeats none that were
        // saved earlier.
        for (const auto& [record, line] : device.Lines)
            if (!written.Contains(record))
                report.append(line);
    }
    return report;
}

} // namespace archive
