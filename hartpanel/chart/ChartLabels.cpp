#include "ChartLabels.h"

#include <cmath>

namespace chart {

namespace {

int KindDecimals(int unitKind) {
    switch (unitKind) {
    case 0: // pH
    case 2: // pNa
    case 5: // mA
        return 2;
    case 1: // mV
        return 0;
    default:
        return 1;
    }
}

QString Fixed(double value, int decimals, QLocale locale) {
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', decimals);
    // A value that rounds to zero is written without a sign.
    if (text.startsWith(locale.negativeSign()) &&
        std::round(std::fabs(value) * std::pow(10.0, decimals)) == 0)
        text.remove(0, locale.negativeSign().size());
    return text;
}

} // namespace

QString NoDataText() {
    return QStringLiteral("Нет данных");
}

QString UnitCaption(int unitKind) {
    switch (unitKind) {
    case 0:
        return QStringLiteral("pH");
    case 1:
        return QStringLiteral("мВ");
    case 2:
        return QStringLiteral("pNa");
    case 3:
        return QStringLiteral("мг/л");
    case 5:
        return QStringLiteral("мА");
    default:
        return QString();
    }
}

int ConcentrationLabelDecimals(double v) {
    const double a = std::fabs(v);
    if (a >= 11.5)
        return 1;
    if (a >= 1.15)
        return 2;
    if (a >= 0.115 || a == 0)
        return 3;
    int decimals = 3;
    for (double bound = 0.115; a < bound && decimals < 6; bound /= 10)
        ++decimals;
    return decimals;
}

QString ValueLabel(int unitKind, double value, const QLocale& locale) {
    const int decimals = unitKind == 3 ? ConcentrationLabelDecimals(value) : KindDecimals(unitKind);
    return Fixed(value, decimals, locale);
}

QString LongTimeFormat(const QLocale& locale) {
    // Qt's long format ends with the time zone ("HH:mm:ss t"); the chart shows the time of day.
    QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.trimmed();
}

QString TimeLabel(const QDateTime& time, const QLocale& locale) {
    return locale.toString(time.time(), LongTimeFormat(locale));
}

} // namespace chart
