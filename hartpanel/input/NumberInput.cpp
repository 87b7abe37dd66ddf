#include "NumberInput.h"

#include <cmath>
#include <limits>

namespace input {

std::optional<double> ParseNumber(const QString& text, const QLocale& locale) {
    QString number = text.trimmed();
    const QString point = locale.decimalPoint();
    // "." is taken for the decimal separator too; a text that also holds the locale's own
    // separator then has two and does not parse.
    if (point != QStringLiteral("."))
        number.replace(QLatin1Char('.'), point);
    QLocale strict = locale;
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = strict.toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Values travel as single-precision floats.
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    if (value != 0 && static_cast<float>(value) == 0.0f)
        return std::nullopt;
    return value;
}

bool SameNumber(const QString& a, const QString& b, const QLocale& locale) {
    const auto x = ParseNumber(a, locale);
    const auto y = ParseNumber(b, locale);
    return x && y && *x == *y;
}

} // namespace input
