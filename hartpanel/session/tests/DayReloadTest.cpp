// Archive lines read back into records: each analyser kind's value columns, failed readings,
// and lines that cannot be records.
#include "DayReload.h"
#include "ArchiveLine.h"
#include "Cp1251.h"
#include "Formatting.h"
#include "MeasItem.h"

#include <gtest/gtest.h>

namespace {

// One archive line and the record expected from it. Fields holds date, time, pH, second value,
// temperature, current, state text and comment, in that order. Kind, Value and Status count only
// where Read is true.
struct TCase {
    const char* Name;
    QStringList Fields;
    // Decides what the second value field means: millivolts for an ЛМ-310, pNa or a concentration
    // for an ЛМ-320.
    bool Lm320;
    bool Read;
    uint8_t Kind;
    // Concentrations are in г/л whatever the line shows: "50,0" мкг/л is 50 / 1000000 = 0.00005.
    double Value;
    uint16_t Status;
};

// The rows from "bad date" on each spoil one thing in an otherwise good line, so a refusal can be
// traced to that one check.
TEST(DayReload, RecordFromLineTable) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QDate day(2026, 1, 5);
    const TCase cases[] = {
        {"pH",
         {"05.01.2026", "10:00:01", "7,25", "", "25,0", "12,29", "Нет ошибок", ""},
         false,
         true,
         0,
         7.25,
         0},
        {"mV of an ЛМ-310",
         {"05.01.2026", "10:00:01", "", "-123", "25,0", "12,29", "Нет ошибок", ""},
         false,
         true,
         1,
         -123,
         0},
        {"pNa of an ЛМ-320",
         {"05.01.2026", "10:00:01", "", "5,20", "25,0", "12,29", "Нет ошибок", ""},
         true,
         true,
         2,
         5.20,
         0},
        {"concentration in мкг/л",
         {"05.01.2026", "10:00:01", "", "50,0", "25,0", "12,29", "Нет ошибок", ""},
         true,
         true,
         3,
         0.00005,
         0},
        {"concentration in г/л",
         {"05.01.2026", "10:00:01", "", "120,5", "25,0", "12,29", "Нет ошибок", ""},
         true,
         true,
         3,
         120.5,
         0},
        {"refused",
         {"05.01.2026", "10:00:01", "", "", "", "", "Доступ ограничен", ""},
         false,
         true,
         0,
         0,
         0x0010},
        {"device bits with values",
         {"05.01.2026", "10:00:01", "7,00", "", "25,0", "12,29", "Прочее", ""},
         false,
         true,
         0,
         7.0,
         0x0100},
        {"bad date",
         {"5 января", "10:00:01", "7,25", "", "25,0", "12,29", "Нет ошибок", ""},
         false,
         false,
         0,
         0,
         0},
        {"bad time",
         {"05.01.2026", "25:61:00", "7,25", "", "25,0", "12,29", "Нет ошибок", ""},
         false,
         false,
         0,
         0,
         0},
        {"bad number",
         {"05.01.2026", "10:00:01", "7,2x", "", "25,0", "12,29", "Нет ошибок", ""},
         false,
         false,
         0,
         0,
         0},
        {"both value fields",
         {"05.01.2026", "10:00:01", "7,25", "1", "25,0", "12,29", "Нет ошибок", ""},
         false,
         false,
         0,
         0,
         0},
        {"seven fields",
         {"05.01.2026", "10:00:01", "7,25", "", "25,0", "12,29", "Нет ошибок"},
         false,
         false,
         0,
         0,
         0},
    };
    for (const TCase& c : cases) {
        TMeasItem r;
        const bool read = dayreload::RecordFromLine(c.Fields, c.Lm320, day, ru, &r);
        // EXPECT instead of ASSERT, so one wrong row does not hide the results of those after it.
        EXPECT_EQ(read, c.Read) << c.Name;
        // Without a record on both sides there is nothing to compare; a mismatch has been reported
        // just above.
        if (!read || !c.Read)
            continue;
        // The readable rows all carry 10:00:01 of the same day, so the expected time is not a
        // column of the table.
        EXPECT_EQ(r.Time, QDateTime(day, QTime(10, 0, 1))) << c.Name;
        EXPECT_EQ(r.UnitKind, c.Kind) << c.Name;
        // Allows for rounding in the last digits, since a concentration shown in мкг/л is scaled
        // to г/л.
        EXPECT_DOUBLE_EQ(r.Value, c.Value) << c.Name;
        EXPECT_EQ(IsSuccess(r.Status), IsSuccess(c.Status)) << c.Name;
        // The line holds only the state's text, not its code. For "Прочее" the exact bits are left
        // open, and only the success class is compared, above.
        if (c.Status == 0x0010 || c.Status == 0) {
            EXPECT_EQ(r.Status, c.Status) << c.Name;
        }
        EXPECT_EQ(r.StateText, c.Fields[6]) << c.Name;
        // What the line showed, the record shows again.
        if (IsSuccess(r.Status) && c.Kind != 3) {
            // Kind 0 stands in field 2 and the others in field 3: -123 mV has to format as
            // Fields[3] again.
            EXPECT_EQ(FormatValue(r.UnitKind, r.Value, ru), c.Fields[c.Kind == 0 ? 2 : 3])
                << c.Name;
        }
    }
}

// Every format the program has written a line in reads back, whatever locale runs now: the
// locale of the run that wrote the line gives its date and decimal separator.
TEST(DayReload, LinesOfEveryWrittenFormatReadBack) {
    // The 15th cannot be a month, so a date read with day and month swapped fails instead of
    // giving another valid day.
    const QDate day(2026, 12, 15);
    TRecordFields reading;
    reading.Time = QDateTime(day, QTime(16, 18, 54));
    reading.UnitKind = 0;
    // 7.25, 25.3 and 12.29 are short enough for the line to hold them whole, which is why exact
    // comparison works below.
    reading.Value = 7.25;
    reading.Temperature = 25.3;
    reading.Current = 12.29;
    reading.StateText = StatusWordText(0);
    // Comma and point as decimal separator are both here, along with day-first and month-first
    // dates.
    const QLocale written[] = {QLocale(QLocale::Russian, QLocale::Russia),
                               QLocale::c(),
                               QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::English, QLocale::UnitedKingdom),
                               QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::French, QLocale::France)};
    // The running locale differs from that of most lines read, so success cannot come from the
    // running locale alone.
    for (const QLocale& running : {QLocale(QLocale::Russian, QLocale::Russia), QLocale::c()}) {
        // One reader over a file whose lines changed format, as a file from before may have.
        dayreload::TLineReader reader(running, day);
        for (const QLocale& locale : written) {
            const QStringList fields = archiveline::Fields(reading, locale);
            TMeasItem r;
            ASSERT_TRUE(reader.Read(fields, false, &r))
                << running.name().toStdString() << " " << fields.join(';').toStdString();
            EXPECT_EQ(r.Time, reading.Time) << fields.join(';').toStdString();
            EXPECT_EQ(r.Value, 7.25) << fields.join(';').toStdString();
            EXPECT_EQ(r.Temperature, 25.3) << fields.join(';').toStdString();
            EXPECT_EQ(r.Current, 12.29) << fields.join(';').toStdString();
            EXPECT_EQ(r.Status, 0);
        }
    }
    // A decimal separator that is not the one of the line's date format is no number.
    TMeasItem r;
    // The dotted date belongs with a decimal comma. The running C locale, which does use a point,
    // must not make "7.25" readable.
    EXPECT_FALSE(dayreload::RecordFromLine(
        {"15.12.2026", "16:18:54", "7.25", "", "25,3", "12,29", "Нет ошибок", ""}, false, day,
        QLocale::c(), &r));
}

// An ЛМ-320's second value: with its unit entry the record is the reading as it was taken; without
// one the texts give a guess, marked as of unknown unit where the text fits more than one unit.
TEST(DayReload, UnitEntriesGiveTheUnitAndGuessesAreMarked) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QDate day(2026, 12, 15);
    // 2.5 is listed both as pNa and as г/л, because the text alone cannot tell them apart. The
    // smaller concentrations are г/л values too: 0.0003021 is 0.3021 мг/л, and 0.00000727 is 7.27
    // мкг/л.
    const struct {
        const char* Name;
        bool Lm320;
        uint8_t Kind;
        double Value;
        // Whether the reader, given only the text, must mark its unit as a guess.
        bool UnknownWithoutEntry;
    } cases[] = {
        {"pH", false, 0, 7.2512, false},
        {"mV", false, 1, -123.4, false},
        {"code the program does not know", false, 0xFF, 12.34, true},
        {"pNa", true, 2, 2.5, true},
        {"г/л that looks like pNa", true, 3, 2.5, true},
        {"г/л", true, 3, 0.2301, true},
        {"мг/л", true, 3, 0.0003021, true},
        {"мкг/л", true, 3, 0.00000727, true},
        {"г/л from 115 on", true, 3, 120.5, false},
    };
    for (const auto& c : cases) {
        TRecordFields reading;
        reading.Time = QDateTime(day, QTime(9, 0, 0));
        reading.UnitKind = c.Kind;
        reading.Value = c.Value;
        reading.Temperature = 24.96;
        reading.Current = 7.123;
        // Being nonzero, it also shows that the status comes back from the entry and is not just a
        // zero left in the record.
        reading.Status = 0x4000; // a device status bit: values are there
        reading.StateText = StatusWordText(0x4000);
        const QStringList fields = archiveline::Fields(reading, ru);
        // The key is taken from the line's Cp1251 bytes, fields joined with ';' and no line end;
        // the unit, numbers and status after it are those of the reading before formatting.
        const unitfile::TEntry entry{unitfile::LineKey(cp1251::Encode(fields.join(';'))),
                                     c.Kind,
                                     c.Value,
                                     24.96,
                                     7.123,
                                     0x4000};
        TMeasItem exact;
        ASSERT_TRUE(dayreload::TLineReader(ru, day).Read(fields, c.Lm320, &exact, entry)) << c.Name;
        EXPECT_EQ(exact.UnitKind, c.Kind) << c.Name;
        // Exact equality is meant here: a value such as 7.2512 has to come from the entry and not
        // from the line's shorter text.
        EXPECT_EQ(exact.Value, c.Value) << c.Name;
        EXPECT_EQ(exact.Temperature, 24.96) << c.Name;
        EXPECT_EQ(exact.Current, 7.123) << c.Name;
        EXPECT_EQ(exact.Status, 0x4000) << c.Name;
        EXPECT_FALSE(exact.UnitUnknown) << c.Name;

        TMeasItem guessed;
        // A new reader for each read, so that nothing from the read with the entry can help the
        // guess.
        ASSERT_TRUE(dayreload::TLineReader(ru, day).Read(fields, c.Lm320, &guessed)) << c.Name;
        EXPECT_EQ(guessed.UnitUnknown, c.UnknownWithoutEntry) << c.Name;
        if (!c.UnknownWithoutEntry) {
            EXPECT_EQ(guessed.UnitKind, c.Kind) << c.Name;
            // Compared as formatted text, since without the entry only the digits shown in the
            // line can come back. Rows with an ambiguous unit are left out, as their guess may
            // rightly differ from the reading.
            EXPECT_EQ(FormatValue(guessed.UnitKind, guessed.Value, ru),
                      FormatValue(c.Kind, c.Value, ru))
                << c.Name;
        }
    }
}

} // namespace
