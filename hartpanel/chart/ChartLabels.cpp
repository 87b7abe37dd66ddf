#include "ChartLabels.h"

#include "ChartTypes.h"
#include "Formatting.h"

#include <cmath>

namespace chart {

QString NoDataText() {
    return QStringLiteral("Нет данных");
}

QString UnitCaption(int unitKind) {
    // The concentration chart plots mg/l whatever the size of the values.
    if (unitKind == kKindConcentration)
        return QStringLiteral("мг/л");
    return UnitText(unitKind, 0);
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
    if (unitKind == kKindConcentration)
        return FixedText(value, ConcentrationLabelDecimals(value), locale);
    return FormatValue(unitKind, value, locale);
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
