// Today's archive brought back at start: the lines of each device's day file become records
// of its stream again, marked as already in the archive, so the table and the chart show the
// day since midnight and no close writes them a second time.
#pragma once

#include "DailyArchive.h"
#include "UnitFile.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TAddressManager;
class TMeasItem;
class TProject;

namespace dayreload {

// The record of one archive line (its eight fields): false when the date, the time or a value
// cannot be read. Each line is read in the format it was written in: the running locale's or
// that of another locale the program may have run under (archive::WrittenLocales), whatever
// the lines before it were written in.
//
// With the line's entry of the unit file, the record has the unit, value, temperature, current
// and status word the entry holds. Without one (files from before the program kept unit files)
// the line's own texts give them: the second value field is mV for an ЛМ-310; for an ЛМ-320 it
// is pNa when it has two decimals and lies in 2..9, otherwise a concentration in мкг/л (from
// 115 on, or below 0, in г/л, the only unit such a text can have been written in). Where that
// rule guesses (an ЛМ-320's second value between 0 and 115, an ЛМ-310's with decimals, which
// no mV text has) the record is marked UnitUnknown. The status word is the one whose text the
// line holds (0 for "Нет ошибок"); a text that names none gives a status with a device bit
// when the values are there and 0xFFFE when not.
bool RecordFromLine(const QStringList& fields, bool lm320, const QDate& fileDate,
                    const QLocale& locale, TMeasItem* record);

// RecordFromLine for the many lines of one file: the formats are taken once, and the date text
// all lines share is read once.
class TLineReader {
public:
    TLineReader(const QLocale& locale, const QDate& fileDate);
    bool Read(const QStringList& fields, bool lm320, TMeasItem* record,
              const std::optional<unitfile::TEntry>& entry = std::nullopt);

private:
    struct TDated {
        QDate Date;
        std::vector<size_t> Locales; // indexes into locales_ whose date format reads the text
    };
    const TDated& DateOf(const QString& text);
    QTime TimeOf(const QString& text) const;

    QDate fileDate_;
    std::vector<QLocale> locales_; // strict number parsing
    QStringList timeFormats_;
    QHash<QString, TDated> dates_;
};

struct TReport {
    int Records = 0;     // records brought back
    int Unreadable = 0;  // lines skipped
    int UnknownUnit = 0; // records whose unit is a guess (UnitUnknown)
    QStringList Errors;  // files that could not be read
};

// For every device number with an address-book entry, the records of its file of `date` in
// `programFolder` (and the entries of its unit file) are appended to its stream (created when
// missing) without telling the model's record listeners, and added to `written`. The file is
// read line by line.
TReport ReloadDay(TProject& project, const TAddressManager& book, const QString& programFolder,
                  const QDate& date, archive::TWrittenRecords& written, const QLocale& locale);

} // namespace dayreload
