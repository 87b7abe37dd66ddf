// Texts of the chart under Russian regional settings (decimal comma, HH:mm:ss).
#include "ChartLabels.h"

#include <gtest/gtest.h>

using namespace chart;

namespace {

// Handed explicitly to the value and time label functions, so those expectations do not rest on
// the default locale of the machine running the tests.
const QLocale kRu(QLocale::Russian, QLocale::Russia);

struct LabelCase {
    int kind;
    double value;
    const char* text;
};

class ValueLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(ValueLabels, Text) {
    const LabelCase& c = GetParam();
    EXPECT_EQ(ValueLabel(c.kind, c.value, kRu), QString::fromUtf8(c.text));
}

// 20.125 is exact in binary, so "20,13" pins a tie rounding away from zero; rounding to even would
// give "20,12". 12345 must come out without a group separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueLabels,
    testing::Values(LabelCase{0, 7.0, "7,00"}, LabelCase{0, 6.5, "6,50"},
                    LabelCase{1, -123.4, "-123"}, LabelCase{1, 12345, "12345"},
                    LabelCase{2, 5.25, "5,25"}, LabelCase{5, 4.0, "4,00"},
                    LabelCase{5, 20.125, "20,13"},
                    // A tick that rounds to zero carries no sign.
                    LabelCase{0, -0.001, "0,00"},
                    // Concentration labels are mg/l already: decimals by the value's decade.
                    LabelCase{3, 0.5, "0,500"}, LabelCase{3, 2.2, "2,20"},
                    LabelCase{3, 20.0, "20,0"}, LabelCase{3, 250.0, "250,0"},
                    LabelCase{3, 0.05, "0,0500"}, LabelCase{3, 0.0, "0,000"},
                    LabelCase{3, 0.002, "0,00200"}));

TEST(ConcentrationDecimals, DecadeBoundaries) {
    struct {
        double v;
        int decimals;
    } cases[] = {{0.115, 3}, {0.114, 4}, {1.15, 2},   {1.149, 3},  {11.5, 1},
                 {11.49, 2}, {1000, 1},  {0.0115, 4}, {0.0114, 5}, {0.00115, 5},
                 {1e-9, 6},  {0, 3},     {-2.0, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ConcentrationLabelDecimals(c.v), c.decimals) << c.v;
}

// Kind 3 is captioned in mg/l although its records hold g/l, matching the converted values that
// are plotted.
TEST(Captions, UnitOfTheChart) {
    EXPECT_EQ(UnitCaption(0), QStringLiteral("pH"));
    EXPECT_EQ(UnitCaption(1), QStringLiteral("мВ"));
    EXPECT_EQ(UnitCaption(2), QStringLiteral("pNa"));
    EXPECT_EQ(UnitCaption(3), QStringLiteral("мг/л"));
    EXPECT_EQ(UnitCaption(5), QStringLiteral("мА"));
    EXPECT_EQ(NoDataText(), QStringLiteral("Нет данных"));
}

// The one-digit hour shows whether the locale pads it: "09" in Russian, "9" with AM in US English.
TEST(TimeLabels, TimeOfDayWithoutZone) {
    const QDateTime t(QDate(2026, 12, 15), QTime(9, 5, 7));
    EXPECT_EQ(TimeLabel(t, kRu), QStringLiteral("09:05:07"));
    EXPECT_EQ(LongTimeFormat(kRu), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(TimeLabel(t, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("9:05:07 AM"));
}

} // namespace
