// Texts of the chart: the unit caption, the value and time labels of the axes and the text of
// an empty chart. Numbers follow the given locale's decimal separator, without group separators.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace chart {

QString NoDataText();
// "мг/л" on the concentration chart, otherwise the unit of the kind ("pH", "мВ", "pNa", "мА").
QString UnitCaption(int unitKind);
// A vertical tick value: FormatValue of its unit kind; on the concentration chart, whose values
// are already mg/l, with decimals by the value's decade and no change of scale.
QString ValueLabel(int unitKind, double value, const QLocale& locale);
// Decimals of a concentration label in mg/l: 3 from 0.115, 2 from 1.15, 1 from 11.5; smaller
// values keep three significant digits, down to 6 decimals.
int ConcentrationLabelDecimals(double mgPerLitre);
// Time of day in the locale's long time format, without a time zone.
QString TimeLabel(const QDateTime& time, const QLocale& locale);
// The locale's long time format with the time-zone part taken out.
QString LongTimeFormat(const QLocale& locale);

} // namespace chart
