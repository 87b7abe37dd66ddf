/*
 * Turns one measurement record into eight texts for the table, the archive or the export, and
 * supplies the captions for them. The three row builders start from the same list, with date,
 * time, state and comment filled in and positions 2 to 5 empty, then fill value positions by index
 * once the status passes their own test. A record that fails the test keeps its date, time, state
 * and comment beside blank values. The captions, the CSV header and these indexes share one column
 * order and have to change together.
 */
#include "MeasRows.h"

#include "CsvText.h"
#include "Formatting.h"

namespace measrows {

namespace {

// The long time format of Qt carries a time zone ("t"); the window shows hours, minutes and
// seconds only.
QString LongTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Every t in the format goes, then the space it leaves: "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

bool InPHColumn(uint8_t kind) {
    return kind == 0 || kind == 2;
}

} // namespace

QString DateText(const QDateTime& time, const QLocale& locale) {
    return locale.toString(time.date(), QLocale::ShortFormat);
}

QString TimeText(const QDateTime& time, const QLocale& locale) {
    return locale.toString(time.time(), LongTimeFormat(locale));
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
    if (IsSuccess(r.Status)) {
        // Concentration in micrograms per litre, whatever decade the value is in.
        QString value;
        if (r.UnitKind == 3) {
            value = FixedText(r.Value * 1000000.0, 1, locale);
        } else {
            value = FormatValue(r.UnitKind, r.Value, locale);
        }
        // Kinds 0 and 2 go to cell 2, the others to cell 3. A kind 3 value of 0.0000125 becomes
        // 12.5 in cell 3.
        cells[InPHColumn(r.UnitKind) ? 2 : 3] = value;
        cells[4] = FormatValue(4, r.Temperature, locale);
        cells[5] = FormatValue(5, r.Current, locale);
    }
    return cells;
}

QString CsvHeader() {
    return QStringLiteral("Дата;Время;pH;ЭДС, мВ;T, °C;Выход, мА;Состояние;Примечание");
}

QString CsvField(const QString& text) {
    return csvtext::Field(text);
}

QString JoinCsv(const QStringList& fields) {
    return csvtext::Join(fields);
}

QStringList ArchiveFields(const TRecordFields& r, const QLocale& locale) {
    QStringList fields{
        DateText(r.Time, locale), TimeText(r.Time, locale), {}, {}, {}, {}, r.StateText, r.Comment};
    if (IsSuccess(r.Status)) {
        // Kind 0 alone goes to field 2 here; kind 2, which TableRow puts in cell 2, goes to field
        // 3.
        fields[r.UnitKind == 0 ? 2 : 3] = FormatValue(r.UnitKind, r.Value, locale);
        fields[4] = FormatValue(4, r.Temperature, locale);
        fields[5] = FormatValue(5, r.Current, locale);
    }
    return fields;
}

QStringList ExportFields(const TRecordFields& r, const QLocale& locale) {
    QStringList fields{
        DateText(r.Time, locale), TimeText(r.Time, locale), {}, {}, {}, {}, r.StateText, r.Comment};
    // The export shows values only for a record without any status bit.
    if (r.Status == 0) {
        fields[2] = FormatValue(r.UnitKind, r.Value, locale);
        fields[4] = FormatValue(4, r.Temperature, locale);
        fields[5] = FormatValue(5, r.Current, locale);
    }
    return fields;
}

} // namespace measrows
