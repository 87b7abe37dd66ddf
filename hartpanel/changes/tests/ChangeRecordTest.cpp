// The change record's lines: every field comes back as written, also texts that hold the
// separator or quotes; lines that are not records are told apart.
#include "ChangeRecord.h"

#include <gtest/gtest.h>

namespace {

using changes::TChangeRecord;
using changes::TOutcome;

// Whole seconds only: the time column of a line is written as "18.12.2026 07:15:42", so a time
// with milliseconds could not come back equal.
const QDateTime kTime(QDate(2026, 12, 18), QTime(7, 15, 42));

TEST(ChangeRecord, LinesReadBackAsWritten) {
    // The rows pair ordinary records with the awkward ones: an empty old value, an answer text
    // holding the separator, a user name with a semicolon, values with a quote inside, and both
    // values empty. Each must survive the trip unchanged.
    const TChangeRecord cases[] = {
        {kTime, "operator", 1, "0A1B2C", "Усреднение", "2,00", "7,00", TOutcome::Answered, ""},
        {kTime, "operator", 0, "0A1B2D", "Нижний предел", "", "3,00", TOutcome::NoAnswer, ""},
        {kTime, "ivanov", 14, "0A1B2C", "Выход", "Включен", "Стоп", TOutcome::Refused,
         "Прибор в режиме защиты от записи; код 7"},
        {kTime, "a;b", 2, "0A1B2C", "Параметр \"x\"", "1;2", "3\"4", TOutcome::Refused, "x;y"},
        {kTime, "operator", 3, "0A1B2C", "Конфигурация", "", "", TOutcome::OtherMaster, ""},
    };
    for (const TChangeRecord& r : cases) {
        const QString line = changes::Line(r);
        // One record has to stay one line of the file. None of the cases puts a line break into a
        // field, so this checks only that Line adds none itself.
        EXPECT_FALSE(line.contains('\n'));
        const auto back = changes::ParseLine(line);
        // An assertion rather than an expectation, because the next line dereferences the result.
        ASSERT_TRUE(back) << line.toStdString();
        EXPECT_EQ(*back, r) << line.toStdString();
    }
}

TEST(ChangeRecord, TheFieldsInTheirColumns) {
    const TChangeRecord r{kTime,    "operator",        1,
                          "0A1B2C", "Усреднение",      "2,00",
                          "7,00",   TOutcome::Refused, "отказ: код 7"};
    // Pins the order of the nine columns. Decimal commas and the colon in the answer stay
    // unquoted, since only the semicolon separates fields.
    EXPECT_EQ(changes::Line(r).toStdString(),
              "18.12.2026 07:15:42;operator;1;0A1B2C;Усреднение;2,00;7,00;отказ;отказ: код 7");
}

TEST(ChangeRecord, NotRecords) {
    // A record has exactly nine fields, where an empty last one still counts: the third line has
    // eight, the fourth ten. The header has nine as well, but its first field is no time.
    const char* lines[] = {
        "",
        "Время;Пользователь;Прибор;Заводской номер;Параметр;Было;Записано;Итог;Ответ прибора",
        "18.12.2026 07:15:42;operator;1;0A1B2C;Усреднение;2;7;ответил",    // a field short
        "18.12.2026 07:15:42;operator;1;0A1B2C;Усреднение;2;7;ответил;;",  // one too many
        "32.12.2026 07:15:42;operator;1;0A1B2C;Усреднение;2;7;ответил;",   // no such day
        "18.12.2026 07:15:42;operator;x;0A1B2C;Усреднение;2;7;ответил;",   // device not a number
        "18.12.2026 07:15:42;operator;1;0A1B2C;Усреднение;2;7;записано;",  // unknown outcome
        "18.12.2026 07:15:42;operator;1;0A1B2C;\"Усреднение;2;7;ответил;", // quote not closed
    };
    for (const char* line : lines)
        EXPECT_FALSE(changes::ParseLine(QString::fromUtf8(line))) << line;
}

TEST(ChangeRecord, OutcomeTextsAreDistinctAndReadBack) {
    QStringList texts;
    for (TOutcome o :
         {TOutcome::Answered, TOutcome::Refused, TOutcome::NoAnswer, TOutcome::OtherMaster}) {
        const QString text = changes::OutcomeText(o);
        // Two outcomes sharing a text could not be told apart when a line is read back.
        EXPECT_FALSE(texts.contains(text));
        texts << text;
        EXPECT_EQ(changes::OutcomeOfText(text), o);
    }
    EXPECT_EQ(changes::OutcomeText(TOutcome::OtherMaster), "изменено другим мастером");
}

} // namespace
