/*
 * Turns one measurement record into the eight cells of a table row or the eight fields of an
 * export line. Both builders start from the same list, with date, time, state and comment filled
 * and four value places empty, then fill those places by index if the status allows. They differ
 * in that status test and in where the measured value goes. Dates, times and CSV quoting come from
 * the archive and CSV helpers, so table, archive and export agree on them.
 */
#include "MeasRows.h"

#include "CsvText.h"
#include "Formatting.h"

namespace measrows {

namespace {

// pH (0) and pNa (2) share cell 2; every other kind, such as millivolts or concentration, goes to
// cell 3.
bool InPHColumn(uint8_t kind) {
    return kind == 0 || kind == 2;
}

} // namespace

QString DateText(const QDateTime& time, const QLocale& locale) {
    return archiveline::DateText(time, locale);
}

QString TimeText(const QDateTime& time, const QLocale& locale) {
    return archiveline::TimeText(time, locale);
}

QStringList TableCaptions(bool lm320) {
    return {QStringLiteral("Дата"),
            QStringLiteral("Время"),
            lm320 ? QStringLiteral("pNa") : QStringLiteral("pH"),
            lm320 ? QStringLiteral("cNa, мкг/л") : QStringLiteral("ЭДС, мВ"),
            QStringLiteral("T, °C"),
            QStringLiteral("Выход, мА"),
            QStringLiteral("Состояние"),
            QStringLiteral("Примечание")};
}

QStringList TableRow(const TRecordFields& r, const QLocale& locale) {
    QStringList cells{
        DateText(r.Time, locale), TimeText(r.Time, locale), {}, {}, {}, {}, r.StateText, r.Comment};
    // Looser than the export's test: device-status bits such as 0x4000 still show values, while
    // 0x0010 or 0xFFFF leaves the four cells empty.
    if (IsSuccess(r.Status)) {
        // Concentration in micrograms per litre, whatever decade the value is in.
        QString value;
        if (r.UnitKind == 3) {
            // The value is in grams per litre: 0.00005 gives 50,0 and 0.005 gives 5000,0 in a
            // Russian locale.
            value = FixedText(r.Value * 1000000.0, 1, locale);
        } else {
            value = FormatValue(r.UnitKind, r.Value, locale);
        }
        cells[InPHColumn(r.UnitKind) ? 2 : 3] = value;
        cells[4] = FormatValue(4, r.Temperature, locale);
        cells[5] = FormatValue(5, r.Current, locale);
    }
    return cells;
}

QString CsvField(const QString& text) {
    return csvtext::Field(text);
}

QString JoinCsv(const QStringList& fields) {
    return csvtext::Join(fields);
}

QStringList ExportFields(const TRecordFields& r, const QLocale& locale) {
    QStringList fields{
        DateText(r.Time, locale), TimeText(r.Time, locale), {}, {}, {}, {}, r.StateText, r.Comment};
    // The export shows values only for a record without any status bit.
    if (r.Status == 0) {
        // Unlike in the table, every unit kind goes into field 2 and field 3 stays empty: -123.4
        // mV is written as "-123;;".
        fields[2] = FormatValue(r.UnitKind, r.Value, locale);
        fields[4] = FormatValue(4, r.Temperature, locale);
        fields[5] = FormatValue(5, r.Current, locale);
    }
    return fields;
}

} // namespace measrows
