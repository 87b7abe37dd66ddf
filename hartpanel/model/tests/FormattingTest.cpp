/*
 * Checks how measured values, units and status words turn into the text shown to the user. A value
 * case feeds the same kind and value to FormatValue and UnitText, because the number and its unit
 * must agree when kind 3 changes its scale. The status tests work on a 16-bit word with the
 * response code in the low byte and the device status in the high byte, and check its success
 * test, its text and whether it calls for additional status. The tests share just a constant
 * locale.
 */
#include "Formatting.h"
#include "QtPrint.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Passed explicitly to the formatter, so the decimal commas expected below do not depend on the
// settings of the machine that runs the tests.
const QLocale kRussian(QLocale::Russian, QLocale::Russia);

struct ValueCase {
    int kind;
    double value;
    const char* text;
    const char* unit;
};

class FormatValues : public testing::TestWithParam<ValueCase> {};

TEST_P(FormatValues, TextAndUnitUnderRussianSettings) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(FormatValue(c.kind, c.value, kRussian), QString::fromUtf8(c.text))
        << "kind " << c.kind << " value " << c.value;
    // The unit needs the value as well as the kind: for kind 3, 0.0001149 g/l is shown in мкг/л
    // and 0.000115 g/l already in мг/л. If the number and the unit were scaled by different
    // limits, the reading would be wrong by a factor of 1000.
    EXPECT_EQ(UnitText(c.kind, c.value), QString::fromUtf8(c.unit))
        << "kind " << c.kind << " value " << c.value;
}

// 2.5 and -2.25 are exact in binary and lie halfway between two results. The expected "3" and
// "-2,3" therefore fix rounding away from zero; rounding to even would give "2" and "-2,2".
INSTANTIATE_TEST_SUITE_P(
    FixedKinds, FormatValues,
    testing::Values(ValueCase{0, 7.0, "7,00", "pH"}, ValueCase{0, 6.999, "7,00", "pH"},
                    ValueCase{1, -123.4, "-123", "мВ"}, ValueCase{1, 2.5, "3", "мВ"},
                    ValueCase{2, 4.256, "4,26", "pNa"}, ValueCase{4, 21.54, "21,5", ""},
                    ValueCase{5, 4.0, "4,00", "мА"}, ValueCase{6, 150.0, "150,0", ""},
                    ValueCase{7, 50, "50,0", ""}, ValueCase{8, 12.6, "13", ""},
                    // Unknown kinds: one decimal, no unit.
                    ValueCase{9, 3.14159, "3,1", ""}, ValueCase{255, -2.25, "-2,3", ""},
                    // No group separator in large numbers.
                    ValueCase{1, 12345.0, "12345", "мВ"},
                    // A negative value that rounds to zero prints without the sign.
                    ValueCase{1, -0.2, "0", "мВ"}, ValueCase{0, -0.001, "0,00", "pH"}));

// Kind 3: value in g/l; every decade and each boundary between them (and just below it).
INSTANTIATE_TEST_SUITE_P(
    ConcentrationDecades, FormatValues,
    testing::Values(
        ValueCase{3, 0.0, "0,000", "мкг/л"}, ValueCase{3, 0.00000002, "0,020", "мкг/л"},
        ValueCase{3, 0.0000005, "0,500", "мкг/л"}, ValueCase{3, 0.0000011, "1,100", "мкг/л"},
        ValueCase{3, 0.00000115, "1,15", "мкг/л"}, ValueCase{3, 0.000005, "5,00", "мкг/л"},
        ValueCase{3, 0.0000114, "11,40", "мкг/л"}, ValueCase{3, 0.0000115, "11,5", "мкг/л"},
        ValueCase{3, 0.00005, "50,0", "мкг/л"}, ValueCase{3, 0.0001149, "114,9", "мкг/л"},
        ValueCase{3, 0.000115, "0,115", "мг/л"}, ValueCase{3, 0.0005, "0,500", "мг/л"},
        ValueCase{3, 0.00114, "1,140", "мг/л"}, ValueCase{3, 0.00115, "1,15", "мг/л"},
        ValueCase{3, 0.005, "5,00", "мг/л"}, ValueCase{3, 0.0114, "11,40", "мг/л"},
        ValueCase{3, 0.0115, "11,5", "мг/л"}, ValueCase{3, 0.05, "50,0", "мг/л"},
        ValueCase{3, 0.114, "114,0", "мг/л"},
        // 0.115 itself is still mg/l but already in the three-decimal decade.
        ValueCase{3, 0.115, "115,000", "мг/л"}, ValueCase{3, 0.1151, "0,115", "г/л"},
        ValueCase{3, 0.5, "0,500", "г/л"}, ValueCase{3, 1.14, "1,140", "г/л"},
        ValueCase{3, 1.15, "1,15", "г/л"}, ValueCase{3, 5.0, "5,00", "г/л"},
        ValueCase{3, 11.4, "11,40", "г/л"}, ValueCase{3, 11.5, "11,5", "г/л"},
        ValueCase{3, 115.0, "115,0", "г/л"}, ValueCase{3, 200.0, "200,0", "г/л"},
        ValueCase{3, -0.5, "-0,5", "г/л"}, ValueCase{3, -0.00001, "0,0", "г/л"}));

TEST(Formatting, DecimalSeparatorFollowsTheLocale) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(FormatValue(0, 7.0, english), "7.00");
    EXPECT_EQ(FormatValue(3, 0.005, english), "5.00");
    // English would group this number as 12,345, so the case shows that grouping is off in this
    // locale too, not just under Russian settings.
    EXPECT_EQ(FormatValue(1, 12345.0, english), "12345");
}

TEST(Formatting, NonFiniteAndHugeValuesNeverFail) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The kinds cover whole numbers, two decimals, the scaled concentration and an unknown kind,
    // 200.
    for (int kind : {0, 1, 3, 5, 8, 200}) {
        EXPECT_FALSE(FormatValue(kind, nan, kRussian).isEmpty());
        EXPECT_FALSE(FormatValue(kind, inf, kRussian).isEmpty());
        EXPECT_FALSE(FormatValue(kind, -inf, kRussian).isEmpty());
    }
    // Ordered comparisons with NaN are false, so no size limit matches it. The unit expected in
    // that case is g/l.
    EXPECT_EQ(UnitText(3, nan), "г/л");
    // The largest single: at most 18 significant digits, so not a 39-digit integer.
    const QString big = FormatValue(0, 3.4028234663852886e38, kRussian);
    // Written out in full with two decimals this value would take 42 characters, so a length below
    // 30 rules that form out.
    EXPECT_LT(big.size(), 30) << big.toStdString();
    // Compares the first 15 significant digits and leaves the rest of the text open.
    EXPECT_TRUE(big.startsWith("3,40282346638528")) << big.toStdString();
}

// Success depends on the low byte. 0x8100 has a device status but response code 0 and succeeds,
// while 0x0010 fails. 0xFFFF and 0xFFFE, which stand for failures without a usable answer, have a
// non-zero low byte and fail by the same rule.
TEST(Formatting, SuccessIgnoresDeviceStatus) {
    EXPECT_TRUE(IsSuccess(0x0000));
    EXPECT_TRUE(IsSuccess(0x4000));
    EXPECT_TRUE(IsSuccess(0x8100));
    EXPECT_FALSE(IsSuccess(0x0010));
    EXPECT_FALSE(IsSuccess(0xFFFF));
    EXPECT_FALSE(IsSuccess(0xFFFE));
    // The response code comes first and goes into the low byte; the device status goes into the
    // high byte.
    EXPECT_EQ(StatusWord(0x10, 0x40), 0x4010);
}

// The limits are -1 to 16 for kind 0, -3000 to 3000 for kind 1 and 2 to 9 for kind 2, ends
// included. Kinds 3, 4 and 255 give false even for ordinary values such as 1 or 20.
TEST(Formatting, MeasuringRangeBoundsInclusive) {
    const struct {
        int kind;
        double value;
        bool in;
    } table[] = {{0, -1, true},    {0, 16, true},   {0, -1.01, false},  {0, 16.01, false},
                 {1, -3000, true}, {1, 3000, true}, {1, 3000.5, false}, {1, -3001, false},
                 {2, 2, true},     {2, 9, true},    {2, 9.01, false},   {2, 1.99, false},
                 {3, 1, false},    {4, 20, false},  {255, 0, false}};
    for (const auto& row : table)
        EXPECT_EQ(InMeasuringRange(row.kind, row.value), row.in) << row.kind << " " << row.value;
}

// With 0x80 set in the high byte and a zero low byte, bit 0x01 decides first, then 0x02, then
// 0x04. So 0x8700, which has all three, reports the primary variable, 0x8600 a non-primary one and
// 0x8400 the output current. 0x8000 has none of them and falls back to the number, printed in
// capitals without leading zeros.
TEST(Formatting, StatusWordTexts) {
    const struct {
        uint16_t word;
        const char* text;
    } table[] = {
        {0x0000, "Нет ошибок"},
        {0x0002, "Неверный выбор"},
        {0x0003, "Переданный параметр слишком велик"},
        {0x0004, "Переданный параметр слишком мал"},
        {0x0005, "Получено слишком мало байт данных"},
        {0x0008, "Невозможно изменить выходной ток"},
        {0x000C, "Неверный код единиц измерения"},
        {0x0010, "Доступ ограничен"},
        {0x0040, "Команда не задействована"},
        {0x0082, "Переполнен буфер приемника"},
        {0x0088, "Ошибка контрольной суммы"},
        {0x0090, "Ошибка формирования фрейма"},
        {0x00A0, "Ошибка переполнения"},
        {0x00C0, "Ошибка четности"},
        {0x8400, "Значение тока аналогового выходного сигнала вышло за предел ограничения"},
        {0x8100, "Первичная переменная вышла за предел ограничения"},
        {0x8300, "Первичная переменная вышла за предел ограничения"},
        {0x8500, "Первичная переменная вышла за предел ограничения"},
        {0x8700, "Первичная переменная вышла за предел ограничения"},
        {0x8200, "Не первичная переменная вышла за предел ограничения"},
        {0x8600, "Не первичная переменная вышла за предел ограничения"},
        {0xFFFF, "Превышен интервал ожидания ответа"},
        // Whole words only: everything else is the hexadecimal fallback.
        {0x4000, "Ошибка: 0x4000"},
        {0xFFFE, "Ошибка: 0xFFFE"},
        {0x0001, "Ошибка: 0x1"},
        {0x0084, "Ошибка: 0x84"},
        {0x0110, "Ошибка: 0x110"},
        {0x8110, "Ошибка: 0x8110"},
        {0x8000, "Ошибка: 0x8000"},
        {0x8800, "Ошибка: 0x8800"},
        {0x00AB, "Ошибка: 0xAB"},
    };
    for (const auto& row : table)
        EXPECT_EQ(StatusWordText(row.word), QString::fromUtf8(row.text)) << std::hex << row.word;
}

TEST(Formatting, AdditionalStatusWords) {
    // These words have 0x80 in the high byte together with 0x01 or 0x02, and a zero low byte.
    for (uint16_t w : {0x8100, 0x8200, 0x8300, 0x8500, 0x8600, 0x8700})
        EXPECT_TRUE(NeedsAdditionalStatus(w)) << std::hex << w;
    // Each of these misses one condition: 0x8400 lacks the two low status bits, 0x8101 has a
    // response code, and 0x0100 lacks the 0x80 bit.
    for (uint16_t w : {0x0000, 0x8000, 0x8400, 0x8800, 0x8101, 0x0081, 0xFFFF, 0x0100})
        EXPECT_FALSE(NeedsAdditionalStatus(w)) << std::hex << w;
}

} // namespace
