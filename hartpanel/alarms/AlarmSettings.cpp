// alarms.ini: read strictly line by line, written whole.
#include "AlarmSettings.h"

#include "FileRead.h"
#include "FileSave.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cmath>

namespace alarms {

namespace {

// Converts between the text of alarms.ini and TAlarmSettingsFile, in both directions. Reading goes
// from ReadAlarmSettings to ParseAlarmSettings, which follows the current section and passes each
// key of a device to ApplyDeviceKey. A line that fails adds an error and leaves its field at the
// default or at what an earlier line set. Writing goes from WriteAlarmSettings through
// AlarmSettingsText to a whole-file save. A new device setting needs its key in both
// ApplyDeviceKey and AlarmSettingsText, or it is lost or refused at the next reading.
const QString kOptions = QStringLiteral("options");
// The trailing space is part of the match: "device 3" is a device section, while "device" and
// "devices 3" are unknown ones.
const QString kDevice = QStringLiteral("device ");

std::optional<double> ParseNumber(QString text) {
    // With the C locale below, "6,5" and "6.5" both give 6.5 on any machine. A comma is never a
    // thousands separator: "1,000" is 1.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // Words such as "nan" and "inf" can convert successfully; a NaN limit would then compare false
    // with every reading and never raise.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Whole numbers only: an empty text or "3.5" gives none, which the callers report.
std::optional<int> ParseInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<bool> ParseBool(const QString& text) {
    if (text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

QString NumberText(double value) {
    // 15 digits write 0.1 back as "0.1", not as a long binary tail; digits beyond the fifteenth
    // are rounded away. The decimal separator is a point, whatever the locale.
    return QString::number(value, 'g', 15);
}

QString OptionalText(const std::optional<double>& value) {
    return value ? NumberText(*value) : QString();
}

// Applies one key of a device; empty when understood, else what is wrong.
QString ApplyDeviceKey(TDeviceAlarmSettings& d, const QString& key, const QString& value) {
    const QString badNumber = QStringLiteral("«%1» не число").arg(value);
    // An empty value is valid here and unsets the limit, also one that an earlier line of the same
    // device had set.
    auto limit = [&](std::optional<double>& field) -> QString {
        if (value.isEmpty()) {
            field.reset();
            return {};
        }
        const auto number = ParseNumber(value);
        if (!number)
            return badNumber;
        field = *number;
        return {};
    };
    // Unlike a limit, a deadband cannot be left empty: "deadband=" is reported as not a number and
    // the field keeps its value.
    auto band = [&](double& field) -> QString {
        const auto number = ParseNumber(value);
        if (!number)
            return badNumber;
        if (*number < 0)
            return QStringLiteral("зона нечувствительности не может быть отрицательной");
        field = *number;
        return {};
    };
    if (key == QLatin1String("enabled") || key == QLatin1String("status")) {
        const auto flag = ParseBool(value);
        if (!flag)
            return QStringLiteral("ожидается 0 или 1, а не «%1»").arg(value);
        (key == QLatin1String("enabled") ? d.Enabled : d.DeviceStatusAlarm) = *flag;
        return {};
    }
    if (key == QLatin1String("unit")) {
        const auto unit = ParseInt(value);
        // The kinds that ValueInLimitUnit can compare; 4 is refused, because limits in it would
        // never be evaluated.
        if (!unit || (*unit != 0 && *unit != 1 && *unit != 2 && *unit != 3 && *unit != 5))
            return QStringLiteral("единица «%1» неизвестна (0 pH, 1 мВ, 2 pNa, 3 мг/л, 5 мА)")
                .arg(value);
        d.ValueUnitKind = static_cast<uint8_t>(*unit);
        return {};
    }
    if (key == QLatin1String("LL"))
        return limit(d.LowLow);
    if (key == QLatin1String("L"))
        return limit(d.Low);
    if (key == QLatin1String("H"))
        return limit(d.High);
    if (key == QLatin1String("HH"))
        return limit(d.HighHigh);
    if (key == QLatin1String("tlow"))
        return limit(d.TemperatureLow);
    if (key == QLatin1String("thigh"))
        return limit(d.TemperatureHigh);
    if (key == QLatin1String("deadband"))
        return band(d.Deadband);
    if (key == QLatin1String("tdeadband"))
        return band(d.TemperatureDeadband);
    if (key == QLatin1String("delay")) {
        const auto delay = ParseInt(value);
        // Starts at 1, since one reading past the limit is the least that can raise an alarm;
        // noanswer below also takes 0, which turns that alarm off.
        if (!delay || *delay < 1 || *delay > 1000)
            return QStringLiteral("задержка «%1»: ожидается целое от 1 до 1000").arg(value);
        d.Delay = *delay;
        return {};
    }
    if (key == QLatin1String("noanswer")) {
        const auto count = ParseInt(value);
        if (!count || *count < 0 || *count > 1000)
            return QStringLiteral("число опросов без ответа «%1»: ожидается целое от 0 до 1000")
                .arg(value);
        d.NoAnswerCount = *count;
        return {};
    }
    // Keys are compared with their case, so "hh" or "Enabled" ends up here.
    return QStringLiteral("неизвестный ключ «%1»").arg(key);
}

} // namespace

QString AlarmSettingsPath(const QString& filesFolder) {
    return QDir(filesFolder).filePath(QStringLiteral("alarms.ini"));
}

TAlarmSettingsFile ParseAlarmSettings(const QString& text, const QString& fileName,
                                      QStringList* errors) {
    TAlarmSettingsFile result;
    enum class TSection { None, Options, Device } section = TSection::None;
    // Set exactly while section is Device. It points into the map, whose elements do not move when
    // later sections add devices.
    TDeviceAlarmSettings* device = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Cut before anything else is looked at, so "unit=0 ; pH" reads as "unit=0" and no value
        // can contain a semicolon.
        if (const qsizetype comment = line.indexOf(QLatin1Char(';')); comment >= 0)
            line.truncate(comment);
        // Also takes off the CR that splitting at LF leaves in a file with CR LF line ends.
        line = line.trimmed();
        // "#" starts a comment only at the beginning of a line: "H=9 # max" keeps the rest as its
        // value and is reported as not a number.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Uses i + 1 over all lines, blank and comment lines included, so the number matches what
        // an editor shows. With no errors list the line is skipped silently.
        auto fail = [&](const QString& what) {
            if (errors)
                errors->append(
                    QStringLiteral("%1, строка %2: %3.").arg(fileName).arg(i + 1).arg(what));
        };
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // Reset before the name is examined: keys below a section that was not understood are
            // reported as outside any section, instead of changing the device before it.
            section = TSection::None;
            device = nullptr;
            if (name == kOptions) {
                section = TSection::Options;
            } else if (name.startsWith(kDevice)) {
                const auto number = ParseInt(name.mid(kDevice.size()).trimmed());
                if (!number || *number < 0)
                    fail(QStringLiteral("номер прибора в разделе «%1» не понят").arg(name));
                else {
                    section = TSection::Device;
                    // Creates the device with default settings even when no key follows. A second
                    // section with the same number goes on with the same entry, so the later value
                    // of a repeated key wins.
                    device = &result.Devices[*number];
                }
            } else {
                fail(QStringLiteral("неизвестный раздел «%1»").arg(name));
            }
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Refuses a line without "=" and one with nothing before it, such as "=5".
        if (equals <= 0) {
            fail(QStringLiteral("ожидается «ключ=значение»"));
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (section == TSection::Options) {
            if (key != QLatin1String("sound"))
                fail(QStringLiteral("неизвестный ключ «%1»").arg(key));
            else if (const auto flag = ParseBool(value))
                result.Options.Sound = *flag;
            else
                fail(QStringLiteral("ожидается 0 или 1, а не «%1»").arg(value));
        } else if (section == TSection::Device) {
            if (const QString wrong = ApplyDeviceKey(*device, key, value); !wrong.isEmpty())
                fail(wrong);
        } else {
            fail(QStringLiteral("ключ «%1» вне раздела").arg(key));
        }
    }
    return result;
}

// Devices come out in ascending number, so equal settings give equal text. An unset limit is
// written as an empty value, which reads back as unset, and the first line is a comment to the
// parser.
QString AlarmSettingsText(const TAlarmSettingsFile& settings) {
    QString text;
    text += QStringLiteral("; Тревоги: уставки по приборам\n[options]\nsound=%1\n")
                .arg(settings.Options.Sound ? 1 : 0);
    for (const auto& [number, d] : settings.Devices) {
        text += QStringLiteral("[device %1]\n").arg(number);
        text += QStringLiteral("enabled=%1\n").arg(d.Enabled ? 1 : 0);
        text += QStringLiteral("unit=%1\n").arg(d.ValueUnitKind);
        text += QStringLiteral("LL=%1\n").arg(OptionalText(d.LowLow));
        text += QStringLiteral("L=%1\n").arg(OptionalText(d.Low));
        text += QStringLiteral("H=%1\n").arg(OptionalText(d.High));
        text += QStringLiteral("HH=%1\n").arg(OptionalText(d.HighHigh));
        text += QStringLiteral("deadband=%1\n").arg(NumberText(d.Deadband));
        text += QStringLiteral("delay=%1\n").arg(d.Delay);
        text += QStringLiteral("tlow=%1\n").arg(OptionalText(d.TemperatureLow));
        text += QStringLiteral("thigh=%1\n").arg(OptionalText(d.TemperatureHigh));
        text += QStringLiteral("tdeadband=%1\n").arg(NumberText(d.TemperatureDeadband));
        text += QStringLiteral("status=%1\n").arg(d.DeviceStatusAlarm ? 1 : 0);
        text += QStringLiteral("noanswer=%1\n").arg(d.NoAnswerCount);
    }
    return text;
}

TAlarmSettingsFile ReadAlarmSettings(const QString& fileName, QStringList* errors) {
    // A missing file is normal and gives defaults without an error.
    if (!QFile::exists(fileName))
        return {};
    QByteArray bytes;
    QString reason;
    if (!fileio::ReadRegularFile(fileName, 1 << 20, &bytes, &reason)) {
        if (errors)
            errors->append(
                QStringLiteral("Файл уставок тревог %1 не прочитан: %2").arg(fileName, reason));
        // The caller gets the same defaults as for a missing file; only the entry in errors tells
        // the two apart.
        return {};
    }
    return ParseAlarmSettings(QString::fromUtf8(bytes), fileName, errors);
}

QString WriteAlarmSettings(const QString& fileName, const TAlarmSettingsFile& settings) {
    QString reason;
    if (!fileio::SaveFile(fileName, AlarmSettingsText(settings).toUtf8(), &reason))
        return QStringLiteral("Не удалось записать файл уставок тревог %1: %2")
            .arg(fileName, reason);
    return {};
}

} // namespace alarms
