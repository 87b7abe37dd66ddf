// Today's archive brought back at start: the lines of each device's day file become records
// of its stream again, marked as already in the archive, so the table and the chart show the
// day since midnight and no close writes them a second time.
#pragma once

#include "DailyArchive.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

class TAddressManager;
class TMeasItem;
class TProject;

namespace dayreload {

// The record of one archive line (its eight fields): false when the date, the time or a value
// cannot be read. The line names no unit: the second value field is mV for an ЛМ-310; for
// an ЛМ-320 it is pNa when it has two decimals and lies in 2..9, otherwise a concentration in
// мкг/л (from 115 on, or below 0, in г/л, the only unit such a text can have been written in).
// The status word is the one whose text the line holds (0 for "Нет ошибок"); a text that names
// none gives a status with a device bit when the values are there and 0xFFFE when not.
bool RecordFromLine(const QStringList& fields, bool lm320, const QDate& fileDate,
                    const QLocale& locale, TMeasItem* record);

// RecordFromLine for the many lines of one file: the formats are taken once, and the date text
// all lines share is read once.
class TLineReader {
public:
    TLineReader(const QLocale& locale, const QDate& fileDate);
    bool Read(const QStringList& fields, bool lm320, TMeasItem* record);

private:
    QDate DateOf(const QString& text);
    QTime TimeOf(const QString& text) const;

    QLocale locale_;
    QDate fileDate_;
    QStringList timeFormats_;
    QString lastDateText_;
    QDate lastDate_;
};

struct TReport {
    int Records = 0;    // records brought back
    int Unreadable = 0; // lines skipped
    QStringList Errors; // files that could not be read
};

// For every device number with an address-book entry, the records of its file of `date` in
// `programFolder` are appended to its stream (created when missing) without telling the
// model's record listeners, and added to `written`.
TReport ReloadDay(TProject& project, const TAddressManager& book, const QString& programFolder,
                  const QDate& date, archive::TWrittenRecords& written, const QLocale& locale);

} // namespace dayreload
