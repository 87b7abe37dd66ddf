/*
 * Turns measured values and status words into the texts shown to the operator. For a value,
 * FormatValue picks a scale and a number of decimals and lets FixedText print it, while UnitText
 * supplies the matching unit. Both must be given the same unscaled value, because for
 * concentrations each derives the scale from it separately. Status words are looked up as whole
 * 16-bit numbers in fixed tables.
 */
#include "Formatting.h"

#include "CommandSet.h"

#include <cmath>

namespace {

enum class Scale { Micro, Milli, Unit };

// Sodium concentration: unit by value, in g/l.
Scale ConcentrationScale(double v) {
    // The limits are in g/l, so 0.0001 is shown as 100 micrograms and 0.0002 already as 0.2
    // milligrams. Zero counts as Micro.
    if (v >= 0 && v < 0.000115)
        return Scale::Micro;
    if (v >= 0.000115 && v <= 0.115)
        return Scale::Milli;
    // NaN fails every comparison above and so ends up here too.
    return Scale::Unit; // negative, above 0.115, NaN
}

// Decades keep three to four significant digits.
int ConcentrationDecimals(double v) {
    // The bounds are in g/l, but the decimals apply to the scaled number, so the pattern 3, 2, 1
    // starts again with each unit. In milligrams, 0.0005 prints as 0.500, 0.005 as 5.00 and 0.05
    // as 50.0.
    if (v >= 0 && v < 0.00000115)
        return 3;
    if (v >= 0.00000115 && v < 0.0000115)
        return 2;
    if (v >= 0.0000115 && v < 0.000115)
        return 1;
    if (v >= 0.000115 && v < 0.00115)
        return 3;
    if (v >= 0.00115 && v < 0.0115)
        return 2;
    if (v >= 0.0115 && v < 0.115)
        return 1;
    if (v >= 0.115 && v < 1.15)
        return 3;
    if (v >= 1.15 && v < 11.5)
        return 2;
    return 1; // 11.5..115, negative, above 115, NaN
}

} // namespace

QString FixedText(double value, int decimals, const QLocale& base) {
    // Works on a copy, so the option set next does not touch the caller's locale.
    QLocale locale = base;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // At most 18 significant digits: values too large for that in fixed notation are given
    // in scientific notation.
    if (std::isfinite(value) && std::fabs(value) >= 1e18)
        return locale.toString(value, 'E', 17);
    QString text = locale.toString(value, 'f', decimals);
    // A negative value that rounds to zero prints without its sign.
    if (text.startsWith(locale.negativeSign())) {
        // For example, -0.04 with one decimal prints as -0.0; no digit other than zero follows the
        // sign, so it is cut to 0.0.
        bool allZero = true;
        for (QChar c : text.mid(locale.negativeSign().size()))
            if (c.isDigit() && c != QLatin1Char('0'))
                allZero = false;
        // The text of an infinity has no digits and leaves allZero true; the finite test keeps its
        // minus sign.
        if (allZero && std::isfinite(value))
            text.remove(0, locale.negativeSign().size());
    }
    return text;
}

int ValueDecimals(int kind, double value) {
    switch (kind) {
    case lmcmd::kUnitPH:
    case lmcmd::kUnitPNa:
    case lmcmd::kUnitMilliAmpere:
        return 2;
    case lmcmd::kUnitMV:
    case lmcmd::kUnitSeconds:
        return 0;
    case lmcmd::kUnitGramPerLitre:
        return ConcentrationDecimals(value);
    default: // 4, 6, 7 and unknown kinds
        return 1;
    }
}

QString FormatValue(int kind, double value, const QLocale& locale) {
    double shown = value;
    if (kind == lmcmd::kUnitGramPerLitre) {
        switch (ConcentrationScale(value)) {
        case Scale::Micro:
            shown = value * 1000000.0;
            break;
        case Scale::Milli:
            shown = value * 1000.0;
            break;
        case Scale::Unit:
            break;
        }
    }
    // 0.0005 g/l is Milli: shown becomes 0.5 with three decimals, and UnitText names mg/l for the
    // same 0.0005.
    return FixedText(shown, ValueDecimals(kind, value), locale);
}

QString UnitText(int kind, double value) {
    switch (kind) {
    case lmcmd::kUnitPH:
        return QStringLiteral("pH");
    case lmcmd::kUnitMV:
        return QStringLiteral("мВ");
    case lmcmd::kUnitPNa:
        return QStringLiteral("pNa");
    case lmcmd::kUnitMilliAmpere:
        return QStringLiteral("мА");
    case lmcmd::kUnitGramPerLitre:
        switch (ConcentrationScale(value)) {
        case Scale::Micro:
            return QStringLiteral("мкг/л");
        case Scale::Milli:
            return QStringLiteral("мг/л");
        case Scale::Unit:
            return QStringLiteral("г/л");
        }
        break;
    default:
        break;
    }
    // Temperature, resistance, percent, seconds and unknown kinds get an empty text.
    return QString();
}

bool NeedsAdditionalStatus(uint16_t w) {
    // Only exact words match, all with response code 0, so IsSuccess is true for each of them.
    // 0x8400 is left out and keeps its fixed text.
    switch (w) {
    case 0x8100:
    case 0x8200:
    case 0x8300:
    case 0x8500:
    case 0x8600:
    case 0x8700:
        return true;
    default:
        return false;
    }
}

QString StatusWordText(uint16_t w) {
    switch (w) {
    case 0x0000:
        return QStringLiteral("Нет ошибок");
    case 0x0002:
        return QStringLiteral("Неверный выбор");
    case 0x0003:
        return QStringLiteral("Переданный параметр слишком велик");
    case 0x0004:
        return QStringLiteral("Переданный параметр слишком мал");
    case 0x0005:
        return QStringLiteral("Получено слишком мало байт данных");
    case 0x0008:
        return QStringLiteral("Невозможно изменить выходной ток");
    case 0x000C:
        return QStringLiteral("Неверный код единиц измерения");
    case 0x0010:
        return QStringLiteral("Доступ ограничен");
    case 0x0040:
        return QStringLiteral("Команда не задействована");
    case 0x0082:
        return QStringLiteral("Переполнен буфер приемника");
    case 0x0088:
        return QStringLiteral("Ошибка контрольной суммы");
    case 0x0090:
        return QStringLiteral("Ошибка формирования фрейма");
    case 0x00A0:
        return QStringLiteral("Ошибка переполнения");
    case 0x00C0:
        return QStringLiteral("Ошибка четности");
    case 0x8400:
        return QStringLiteral(
            "Значение тока аналогового выходного сигнала вышло за предел ограничения");
    // The words with device status 81, 83, 85 and 87 have bit 0 set and share the primary
    // variable's text; 82 and 86 have bit 1 without bit 0.
    case 0x8100:
    case 0x8300:
    case 0x8500:
    case 0x8700:
        return QStringLiteral("Первичная переменная вышла за предел ограничения");
    case 0x8200:
    case 0x8600:
        return QStringLiteral("Не первичная переменная вышла за предел ограничения");
    case 0xFFFF:
        return QStringLiteral("Превышен интервал ожидания ответа");
    default:
        // A word that combines a response code with device status bits usually lands here: 0x4002
        // prints as 0x4002, not as the text of 0x0002. Leading zeros are not printed, so 0x0007
        // gives 0x7.
        return QStringLiteral("Ошибка: 0x") + QString::number(w, 16).toUpper();
    }
}

bool InMeasuringRange(int kind, double value) {
    // NaN fails the comparisons and counts as out of range.
    switch (kind) {
    case lmcmd::kUnitPH:
        return value >= -1 && value <= 16;
    case lmcmd::kUnitMV:
        return value >= -3000 && value <= 3000;
    case lmcmd::kUnitPNa:
        return value >= 2 && value <= 9;
    default:
        return false;
    }
}
