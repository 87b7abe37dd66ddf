// The daily alarm files: the line of an event, appending, reading back.
#include "AlarmFile.h"

#include "AlarmKeeper.h"
#include "Cp1251.h"
#include "CsvText.h"

#include <QDir>
#include <QFile>

namespace alarms {

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

std::optional<TAlarmKind> KindOfName(const QString& name) {
    // The enum values have to run from 0 to kAlarmKindCount - 1 without gaps. The name must match
    // exactly, so renaming a kind makes lines already on disk unreadable.
    for (int i = 0; i < kAlarmKindCount; ++i)
        if (KindName(static_cast<TAlarmKind>(i)) == name)
            return static_cast<TAlarmKind>(i);
    return std::nullopt;
}

std::optional<TTransition> TransitionOfName(const QString& name) {
    // A transition missing from this list could be written by EventLine but not read back.
    for (TTransition t : {TTransition::Raised, TTransition::Cleared, TTransition::Acknowledged})
        if (TransitionName(t) == name)
            return t;
    return std::nullopt;
}

} // namespace

// Day and month go in without padding, the year with four digits: device 3 on 7 March 2025 gives
// "Тревоги/3/7_3_2025.csv" under filesFolder. AlarmFileDevices reads the device number back from
// the folder name.
QString AlarmFilePath(const QString& filesFolder, int device, const QDate& date) {
    return QDir(filesFolder)
        .filePath(QStringLiteral("Тревоги/%1/%2_%3_%4.csv")
                      .arg(device)
                      .arg(date.day())
                      .arg(date.month())
                      .arg(date.year(), 4, 10, QLatin1Char('0')));
}

// The field order is the one ParseEventLine indexes, so both have to change together. The time is
// kept to the second and the value to ten significant digits with a decimal comma: 7.25 becomes
// "7,25".
QString EventLine(const TAlarmEvent& event) {
    QString value = QString::number(event.Value, 'g', 10);
    value.replace(QLatin1Char('.'), QLatin1Char(','));
    return csvtext::Join({event.Time.date().toString(kDateFormat),
                          event.Time.time().toString(kTimeFormat), QString::number(event.Device),
                          event.Serial, KindName(event.Kind), TransitionName(event.Transition),
                          value, event.Text, event.User});
}

std::optional<TAlarmEvent> ParseEventLine(const QString& line) {
    const std::optional<QStringList> fields = csvtext::Split(line);
    // The count is checked first because f[0] to f[8] are read without further tests.
    if (!fields || fields->size() != 9)
        return std::nullopt;
    const QStringList& f = *fields;
    const QDate date = QDate::fromString(f[0], kDateFormat);
    const QTime time = QTime::fromString(f[1], kTimeFormat);
    bool deviceOk = false, valueOk = false;
    const int device = f[2].toInt(&deviceOk);
    QString valueText = f[6];
    valueText.replace(QLatin1Char(','), QLatin1Char('.'));
    const double value = valueText.toDouble(&valueOk);
    const auto kind = KindOfName(f[4]);
    const auto transition = TransitionOfName(f[5]);
    // One bad field rejects the whole line; serial, text and user are taken as they are, even when
    // empty.
    if (!date.isValid() || !time.isValid() || !deviceOk || !valueOk || !kind || !transition)
        return std::nullopt;
    TAlarmEvent event;
    event.Time = QDateTime(date, time);
    event.Device = device;
    event.Serial = f[3];
    event.Kind = *kind;
    event.Transition = *transition;
    event.Value = value;
    event.Text = f[7];
    event.User = f[8];
    return event;
}

bool AppendEvents(const QString& fileName, const std::vector<TAlarmEvent>& events, QString* error,
                  const fileappend::TWriteCall& write) {
    // The whole batch goes to Append as one block, each line ended by CRLF. The error text is
    // written only on failure, and error may be null.
    QByteArray bytes;
    for (const TAlarmEvent& event : events)
        bytes += cp1251::Encode(EventLine(event)) + "\r\n";
    fileappend::TAppendOptions options;
    options.Write = write;
    QString reason;
    if (fileappend::Append(fileName, bytes, options, &reason))
        return true;
    if (error)
        *error = QStringLiteral("Тревоги не записаны в файл: %1").arg(reason);
    return false;
}

TEventFile ReadEventFile(const QString& fileName) {
    TEventFile result;
    QFile file(fileName);
    // A missing file gives an empty result without Error, unlike a file that exists but cannot be
    // opened.
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.Error =
            QStringLiteral("Файл тревог %1 не прочитан: %2").arg(fileName, file.errorString());
        return result;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The CRLF after the last event leaves an empty piece after the split, which must not
        // count as Unreadable.
        if (line.isEmpty())
            continue;
        if (auto event = ParseEventLine(cp1251::Decode(line)))
            result.Events.push_back(std::move(*event));
        else
            ++result.Unreadable;
    }
    return result;
}

// A missing folder gives an empty list, and folders whose name is not an integer are skipped. The
// numbers follow the name order of the folders, so 10 comes before 2.
std::vector<int> AlarmFileDevices(const QString& filesFolder) {
    std::vector<int> devices;
    const QDir folder(QDir(filesFolder).filePath(QStringLiteral("Тревоги")));
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int number = name.toInt(&ok);
        if (ok)
            devices.push_back(number);
    }
    return devices;
}

} // namespace alarms
