/*
 * Turns a measurement record into the text of an archive line: Fields fills eight columns in the
 * order Header names them, formatting date, time and numbers with the caller's locale, and
 * csvtext::Join quotes those that would break the line.
 */
#include "ArchiveLine.h"

#include "CsvText.h"
#include "Formatting.h"

namespace archiveline {

QString LongTimeFormat(const QLocale& locale) {
    // The long time format of Qt carries a time zone ("t"); the archive holds hours, minutes
    // and seconds only.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

QString DateText(const QDateTime& time, const QLocale& locale) {
    return locale.toString(time.date(), QLocale::ShortFormat);
}

QString TimeText(const QDateTime& time, const QLocale& locale) {
    return locale.toString(time.time(), LongTimeFormat(locale));
}

QString Header() {
    return QStringLiteral("Дата;Время;pH;ЭДС, мВ;T, °C;Выход, мА;Состояние;Примечание");
}

QStringList Fields(const TRecordFields& r, const QLocale& locale) {
    QStringList fields{
        DateText(r.Time, locale), TimeText(r.Time, locale), {}, {}, {}, {}, r.StateText, r.Comment};
    // An unsuccessful reading leaves columns 2 to 5 empty but keeps its date, time, state and
    // comment.
    if (IsSuccess(r.Status)) {
        // Kind 0 goes to column 2; the others, the unknown 0xFF included, share column 3.
        fields[r.UnitKind == 0 ? 2 : 3] = FormatValue(r.UnitKind, r.Value, locale);
        fields[4] = FormatValue(4, r.Temperature, locale);
        fields[5] = FormatValue(5, r.Current, locale);
    }
    return fields;
}

QString Line(const TRecordFields& record, const QLocale& locale) {
    return csvtext::Join(Fields(record, locale));
}

} // namespace archiveline
