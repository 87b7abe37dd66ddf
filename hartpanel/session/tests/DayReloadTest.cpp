// Archive lines read back into records: each analyser kind's value columns, failed readings,
// and lines that cannot be records.
#include "DayReload.h"
#include "Formatting.h"
#include "MeasItem.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
    const char* Name;
    QStringList Fields;
    bool Lm320;
    bool Read;
    uint8_t Kind;
    double Value;
    uint16_t Status;
};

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
        EXPECT_EQ(read, c.Read) << c.Name;
        if (!read || !c.Read)
            continue;
        EXPECT_EQ(r.Time, QDateTime(day, QTime(10, 0, 1))) << c.Name;
        EXPECT_EQ(r.UnitKind, c.Kind) << c.Name;
        EXPECT_DOUBLE_EQ(r.Value, c.Value) << c.Name;
        EXPECT_EQ(IsSuccess(r.Status), IsSuccess(c.Status)) << c.Name;
        if (c.Status == 0x0010 || c.Status == 0) {
            EXPECT_EQ(r.Status, c.Status) << c.Name;
        }
        EXPECT_EQ(r.StateText, c.Fields[6]) << c.Name;
        // What the line showed, the record shows again.
        if (IsSuccess(r.Status) && c.Kind != 3) {
            EXPECT_EQ(FormatValue(r.UnitKind, r.Value, ru), c.Fields[c.Kind == 0 ? 2 : 3])
                << c.Name;
        }
    }
}

} // namespace
