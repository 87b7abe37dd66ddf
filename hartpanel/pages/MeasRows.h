// Texts of measurement records in the table, the daily archive (ArchiveLine.h) and the CSV
// export. Plain
// functions over the record's fields, so they are checked without a window.
#pragma once

#include "ArchiveLine.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace measrows {

inline constexpr int kColumnCount = 8;

// Date in the locale's short format, time of day in its long format without a time zone.
QString DateText(const QDateTime& time, const QLocale& locale);
QString TimeText(const QDateTime& time, const QLocale& locale);

// Column captions of the table; columns 3 and 4 depend on the analyser kind.
QStringList TableCaptions(bool lm320);
// The eight cells of a table row.
QStringList TableRow(const TRecordFields& record, const QLocale& locale);

// Header of the archive and export files (the same for both analyser kinds).
inline QString CsvHeader() {
    return archiveline::Header();
}
// A field as written into a CSV line: a field holding ";", a double quote or a line break is
// put in double quotes with inner quotes doubled, so it stays one field; others as they are.
QString CsvField(const QString& text);
QString JoinCsv(const QStringList& fields);

// The eight fields of an archive line and of an export line.
inline QStringList ArchiveFields(const TRecordFields& record, const QLocale& locale) {
    return archiveline::Fields(record, locale);
}
QStringList ExportFields(const TRecordFields& record, const QLocale& locale);
inline QString ArchiveLine(const TRecordFields& record, const QLocale& locale) {
    return JoinCsv(ArchiveFields(record, locale));
}
inline QString ExportLine(const TRecordFields& record, const QLocale& locale) {
    return JoinCsv(ExportFields(record, locale));
}

} // namespace measrows
