// The archive line of a measurement record: date, time, pH, other value, temperature, current,
// state text and comment, ";" between them. Dates, times and numbers are written in the format
// of a locale: the day file's own (DayFormat.h), so that one file never mixes formats.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>

// The fields of a measurement record that the table, archive and export show.
struct TRecordFields {
    QDateTime Time;
    double Value = 0;
    uint8_t UnitKind = 0; // 0 pH, 1 mV, 2 pNa, 3 g/l, 0xFF unknown code
    double Temperature = 0;
    double Current = 0;
    uint16_t Status = 0; // response code in the low byte, device status in the high byte
    QString StateText;
    QString Comment;
};

// The fields of a measurement record, as every view and file shows them: a record of the model
// (TMeasItem) or of the journal (journal::TRecord), which carry them under the same names.
template <class Record> TRecordFields FieldsOf(const Record& record) {
    TRecordFields f;
    f.Time = record.Time;
    f.Value = record.Value;
    f.UnitKind = record.UnitKind;
    f.Temperature = record.Temperature;
    f.Current = record.Current;
    f.Status = record.Status;
    f.StateText = record.StateText;
    f.Comment = record.Comment;
    return f;
}

namespace archiveline {

inline constexpr int kFieldCount = 8;

// Date in the locale's short format, time of day in its long format without a time zone.
QString DateText(const QDateTime& time, const QLocale& locale);
QString TimeText(const QDateTime& time, const QLocale& locale);
// The long time format of the locale without its time zone.
QString LongTimeFormat(const QLocale& locale);

// Header of the archive and export files (the same for both analyser kinds).
QString Header();

// The eight fields of an archive line: a successful reading's value in the pH column when its
// unit is pH, otherwise in the second value column, in the decade FormatValue chooses.
QStringList Fields(const TRecordFields& record, const QLocale& locale);
QString Line(const TRecordFields& record, const QLocale& locale);

} // namespace archiveline
