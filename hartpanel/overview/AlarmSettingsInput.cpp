/*
 * Converts a device's alarm settings to the texts and check boxes of a dialog and back. FieldsOf
 * goes outwards and cannot fail. ParseFields goes inwards: it first turns each text into a number,
 * then compares the numbers with each other, and stops at the first thing it cannot take. Its
 * result therefore holds either complete settings or one error text, and half-read settings never
 * reach the caller.
 */
#include "AlarmSettingsInput.h"

#include "NumberInput.h"

#include <vector>

namespace overview {

namespace {

// An unset limit becomes a switched-off field with empty text. Ten significant digits show 7.1 as
// typed rather than with binary rounding noise, but a limit with more digits comes back from the
// dialog rounded.
TLimitField LimitField(const std::optional<double>& limit, const QLocale& locale) {
    return limit ? TLimitField{true, locale.toString(*limit, 'g', 10)} : TLimitField{};
}

QString NumberText(double value, const QLocale& locale) {
    return locale.toString(value, 'g', 10);
}

// A set limit's number, or the reason it is none.
bool TakeLimit(const TLimitField& field, const QString& name, const QLocale& locale,
               std::optional<double>& limit, QString& error) {
    // Cleared first, so a switched-off field and a failed parse both leave the limit unset. The
    // text of a switched-off field is not looked at, so leftovers in it are no error.
    limit.reset();
    if (!field.On)
        return true;
    const std::optional<double> value = input::ParseNumber(field.Text, locale);
    if (!value) {
        // Both texts go into one arg() call, which fills the places in a single pass: a "%1" typed
        // by the user stays as typed.
        error = field.Text.trimmed().isEmpty()
                    ? QStringLiteral("Уставка %1 включена, но не задана").arg(name)
                    : QStringLiteral("Уставка %1: «%2» — не число").arg(name, field.Text);
        return false;
    }
    limit = *value;
    return true;
}

bool TakeDeadband(const QString& text, const QString& name, const QLocale& locale, double& value,
                  QString& error) {
    // Unlike a switched-on limit, a blank deadband is accepted and means 0.
    if (text.trimmed().isEmpty()) {
        value = 0;
        return true;
    }
    const std::optional<double> number = input::ParseNumber(text, locale);
    if (!number || *number < 0) {
        error = QStringLiteral("%1: «%2» — нужно число не меньше нуля").arg(name, text);
        return false;
    }
    value = *number;
    return true;
}

} // namespace

TAlarmSettingsFields FieldsOf(const alarms::TDeviceAlarmSettings& s, const QLocale& locale) {
    TAlarmSettingsFields f;
    f.Enabled = s.Enabled;
    f.UnitKind = s.ValueUnitKind;
    f.LowLow = LimitField(s.LowLow, locale);
    f.Low = LimitField(s.Low, locale);
    f.High = LimitField(s.High, locale);
    f.HighHigh = LimitField(s.HighHigh, locale);
    f.Deadband = NumberText(s.Deadband, locale);
    f.Delay = s.Delay;
    f.TemperatureLow = LimitField(s.TemperatureLow, locale);
    f.TemperatureHigh = LimitField(s.TemperatureHigh, locale);
    f.TemperatureDeadband = NumberText(s.TemperatureDeadband, locale);
    f.DeviceStatusAlarm = s.DeviceStatusAlarm;
    f.NoAnswerCount = s.NoAnswerCount;
    return f;
}

TAlarmSettingsParse ParseFields(const TAlarmSettingsFields& f, const QLocale& locale) {
    TAlarmSettingsParse result;
    alarms::TDeviceAlarmSettings s;
    s.Enabled = f.Enabled;
    s.ValueUnitKind = f.UnitKind;
    // A reference into the result, so each early return below already carries the reason while
    // Settings stays empty.
    QString& error = result.Error;
    // The || chain stops at the first failing field, so the error names the first bad one in this
    // order and later ones are not parsed.
    if (!TakeLimit(f.LowLow, QStringLiteral("LL"), locale, s.LowLow, error) ||
        !TakeLimit(f.Low, QStringLiteral("L"), locale, s.Low, error) ||
        !TakeLimit(f.High, QStringLiteral("H"), locale, s.High, error) ||
        !TakeLimit(f.HighHigh, QStringLiteral("HH"), locale, s.HighHigh, error) ||
        !TakeLimit(f.TemperatureLow, QStringLiteral("Т низкая"), locale, s.TemperatureLow, error) ||
        !TakeLimit(f.TemperatureHigh, QStringLiteral("Т высокая"), locale, s.TemperatureHigh,
                   error) ||
        !TakeDeadband(f.Deadband, QStringLiteral("Зона нечувствительности"), locale, s.Deadband,
                      error) ||
        !TakeDeadband(f.TemperatureDeadband, QStringLiteral("Зона нечувствительности температуры"),
                      locale, s.TemperatureDeadband, error))
        return result;

    // The set limits in order: a low alarm's limit below a high one's.
    struct TNamed {
        const char* Name;
        std::optional<double> Limit;
    };
    const std::vector<TNamed> order = {
        {"LL", s.LowLow}, {"L", s.Low}, {"H", s.High}, {"HH", s.HighHigh}};
    // The last limit that is set, so unset ones are skipped and not only neighbours are compared.
    // With LL 4, L unset and H 4, H is checked against LL: 4 < 4 fails and the error names H and
    // LL. Equal limits are refused.
    const TNamed* previous = nullptr;
    for (const TNamed& limit : order) {
        if (!limit.Limit)
            continue;
        if (previous && !(*previous->Limit < *limit.Limit)) {
            error = QStringLiteral("Уставка %1 должна быть больше уставки %2")
                        .arg(QString::fromLatin1(limit.Name), QString::fromLatin1(previous->Name));
            return result;
        }
        previous = &limit;
    }
    if (s.TemperatureLow && s.TemperatureHigh && !(*s.TemperatureLow < *s.TemperatureHigh)) {
        error = QStringLiteral("Уставка «Т высокая» должна быть больше уставки «Т низкая»");
        return result;
    }
    if (f.Delay < 1) {
        error = QStringLiteral("Задержка: нужно не меньше одного показания");
        return result;
    }
    if (f.NoAnswerCount < 0) {
        error = QStringLiteral("«Нет ответа»: число опросов не может быть меньше нуля");
        return result;
    }
    s.Delay = f.Delay;
    s.DeviceStatusAlarm = f.DeviceStatusAlarm;
    s.NoAnswerCount = f.NoAnswerCount;
    // Filled only after every check has passed; a value here is what tells the caller that the
    // parse succeeded.
    result.Settings = s;
    return result;
}

} // namespace overview
