// Table rows, archive lines and export lines of measurement records.
#include "MeasRows.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);
// Must stand above kCases: its records copy kTime during start-up, and objects in one source file
// are initialised in the order of their definitions.
const QDateTime kTime(QDate(2025, 12, 31), QTime(14, 3, 27));

// The temperature 25.04 is expected as 25,0, so each case with values also checks rounding to one
// decimal; the current 12.0 is expected as 12,00.
TRecordFields Record(uint8_t kind, double value, uint16_t status, const QString& state,
                     const QString& comment = {}) {
    TRecordFields r;
    r.Time = kTime;
    r.UnitKind = kind;
    r.Value = value;
    r.Temperature = 25.04;
    r.Current = 12.0;
    r.Status = status;
    r.StateText = state;
    r.Comment = comment;
    return r;
}

// A failure record carries no values: the model leaves them zero.
TRecordFields Failure(uint16_t status, const QString& state) {
    // Kind 0 with zero values would print numbers if a status test let the record through, so the
    // empty cells expected for failures check that test too.
    TRecordFields r = Record(0, 0, status, state);
    r.Temperature = 0;
    r.Current = 0;
    return r;
}

// One record with its three expected texts side by side, which shows where table, archive and
// export differ. The expected texts are UTF-8 and are converted when compared.
struct TCase {
    const char* Name;
    TRecordFields Record;
    const char* TableRow; // eight cells joined by "|"
    const char* ArchiveLine;
    const char* ExportLine;
};

// The cases vary the unit kind, the status and the quoting. Zero status shows values everywhere; a
// nonzero low byte (0x0010, 0xFFFF) shows none; bits in the high byte alone (0x4000, 0x8100) empty
// only the export's values. For concentration, 0.005 g/l is 5000,0 in the table after the factor
// of 1000000, but 5,00 in archive and export. Millivolts have no decimals: -123.4 becomes -123.
const TCase kCases[] = {
    {"pH, status word 0", Record(0, 7.0, 0x0000, "Нет ошибок"),
     "31.12.2025|14:03:27|7,00||25,0|12,00|Нет ошибок|",
     "31.12.2025;14:03:27;7,00;;25,0;12,00;Нет ошибок;",
     "31.12.2025;14:03:27;7,00;;25,0;12,00;Нет ошибок;"},
    {"response code 0x10", Failure(0x0010, "Доступ ограничен"),
     "31.12.2025|14:03:27|||||Доступ ограничен|", "31.12.2025;14:03:27;;;;;Доступ ограничен;",
     "31.12.2025;14:03:27;;;;;Доступ ограничен;"},
    // Device-status bits with response code 0: values in the table and the archive, none in
    // the export.
    {"device status bits", Record(0, 6.5, 0x4000, "Ошибка: 0x4000"),
     "31.12.2025|14:03:27|6,50||25,0|12,00|Ошибка: 0x4000|",
     "31.12.2025;14:03:27;6,50;;25,0;12,00;Ошибка: 0x4000;",
     "31.12.2025;14:03:27;;;;;Ошибка: 0x4000;"},
    // pNa: table column 3, archive field 4, export field 3.
    {"pNa", Record(2, 5.5, 0, "Нет ошибок"), "31.12.2025|14:03:27|5,50||25,0|12,00|Нет ошибок|",
     "31.12.2025;14:03:27;;5,50;25,0;12,00;Нет ошибок;",
     "31.12.2025;14:03:27;5,50;;25,0;12,00;Нет ошибок;"},
    {"concentration in micrograms", Record(3, 0.00005, 0, "Нет ошибок"),
     "31.12.2025|14:03:27||50,0|25,0|12,00|Нет ошибок|",
     "31.12.2025;14:03:27;;50,0;25,0;12,00;Нет ошибок;",
     "31.12.2025;14:03:27;50,0;;25,0;12,00;Нет ошибок;"},
    // The table always shows micrograms; archive and export follow the value's own decade.
    {"concentration in milligrams", Record(3, 0.005, 0, "Нет ошибок"),
     "31.12.2025|14:03:27||5000,0|25,0|12,00|Нет ошибок|",
     "31.12.2025;14:03:27;;5,00;25,0;12,00;Нет ошибок;",
     "31.12.2025;14:03:27;5,00;;25,0;12,00;Нет ошибок;"},
    {"millivolts", Record(1, -123.4, 0, "Нет ошибок"),
     "31.12.2025|14:03:27||-123|25,0|12,00|Нет ошибок|",
     "31.12.2025;14:03:27;;-123;25,0;12,00;Нет ошибок;",
     "31.12.2025;14:03:27;-123;;25,0;12,00;Нет ошибок;"},
    {"no answer", Failure(0xFFFF, "Превышен интервал ожидания ответа"),
     "31.12.2025|14:03:27|||||Превышен интервал ожидания ответа|",
     "31.12.2025;14:03:27;;;;;Превышен интервал ожидания ответа;",
     "31.12.2025;14:03:27;;;;;Превышен интервал ожидания ответа;"},
    // Joined device-status texts and a comment with quotes stay one field each.
    {"state with semicolon",
     Record(0, 7.0, 0x8100, "Ei выходит за пределы допустимого значения;pH ниже 9,5",
            "проба \"А\""),
     "31.12.2025|14:03:27|7,00||25,0|12,00|Ei выходит за пределы допустимого значения;pH "
     "ниже 9,5|проба \"А\"",
     "31.12.2025;14:03:27;7,00;;25,0;12,00;\"Ei выходит за пределы допустимого значения;pH "
     "ниже 9,5\";\"проба \"\"А\"\"\"",
     "31.12.2025;14:03:27;;;;;\"Ei выходит за пределы допустимого значения;pH ниже "
     "9,5\";\"проба \"\"А\"\"\""},
    {"comment without special characters", Record(0, 7.0, 0, "Нет ошибок", "до калибровки"),
     "31.12.2025|14:03:27|7,00||25,0|12,00|Нет ошибок|до калибровки",
     "31.12.2025;14:03:27;7,00;;25,0;12,00;Нет ошибок;до калибровки",
     "31.12.2025;14:03:27;7,00;;25,0;12,00;Нет ошибок;до калибровки"},
};

TEST(MeasRows, TableArchiveAndExportTexts) {
    for (const TCase& c : kCases) {
        // Adds the case's name to any failure below, since the loop's line numbers are the same
        // for all cases.
        SCOPED_TRACE(c.Name);
        const QStringList row = measrows::TableRow(c.Record, kRussian);
        // A wrong cell count ends the whole test at once, while the EXPECT checks below go on to
        // the next case.
        ASSERT_EQ(row.size(), measrows::kColumnCount);
        // Cells are joined unquoted, so a semicolon or quote in the state or comment appears as it
        // is here, while the two CSV lines have it quoted. An empty comment leaves a trailing "|".
        EXPECT_EQ(row.join('|'), QString::fromUtf8(c.TableRow));
        EXPECT_EQ(measrows::ArchiveLine(c.Record, kRussian), QString::fromUtf8(c.ArchiveLine));
        EXPECT_EQ(measrows::ExportLine(c.Record, kRussian), QString::fromUtf8(c.ExportLine));
    }
}

// An empty text stays empty rather than becoming a pair of quotes, and 12,00 needs none because
// the separator is a semicolon. A single quote character becomes four: it is doubled and then
// enclosed in two more. A line break is kept inside the quotes, not replaced.
TEST(MeasRows, CsvFieldQuotesOnlyWhatWouldSplitTheLine) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"", ""},
        {"Нет ошибок", "Нет ошибок"},
        {"12,00", "12,00"},
        {"a;b", "\"a;b\""},
        {"\"", "\"\"\"\""},
        {"say \"x\"", "\"say \"\"x\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(measrows::CsvField(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// The third and fourth captions change with the kind, the other six do not. The file header takes
// no kind and keeps the pH and millivolt captions for both.
TEST(MeasRows, CaptionsFollowTheAnalyserKind) {
    EXPECT_EQ(measrows::TableCaptions(false).join('|'),
              QString("Дата|Время|pH|ЭДС, мВ|T, °C|Выход, мА|Состояние|Примечание"));
    EXPECT_EQ(measrows::TableCaptions(true).join('|'),
              QString("Дата|Время|pNa|cNa, мкг/л|T, °C|Выход, мА|Состояние|Примечание"));
    EXPECT_EQ(measrows::CsvHeader(),
              QString("Дата;Время;pH;ЭДС, мВ;T, °C;Выход, мА;Состояние;Примечание"));
}

TEST(MeasRows, DateAndTimeFollowTheLocale) {
    // Single-digit day, month, hour, minute and second show whether the leading zeros are kept.
    const QDateTime t(QDate(2026, 1, 5), QTime(9, 7, 3));
    EXPECT_EQ(measrows::DateText(t, kRussian), QString("05.01.2026"));
    EXPECT_EQ(measrows::TimeText(t, kRussian), QString("09:07:03"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // An English time with AM or PM has no lower-case t of its own, so one found here would come
    // from the zone part of the long format.
    EXPECT_EQ(measrows::TimeText(t, english).contains(QLatin1Char('t')), false);
    // The decimal point shows that the row follows the locale passed in; index 2 is the pH cell.
    EXPECT_EQ(measrows::TableRow(Record(0, 7.0, 0, "x"), english)[2], QString("7.00"));
}

} // namespace
