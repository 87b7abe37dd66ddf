// Number fields of the settings page: which texts parse, to what, in the Russian and the
// English locale.
#include "NumberInput.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

struct Case {
    const char* text;
    std::optional<double> russian; // nothing: does not parse
    std::optional<double> english;
};

TEST(ParseNumber, Table) {
    const std::vector<Case> cases = {
        {"30,5", 30.5, std::nullopt}, // "," is a group separator in English: refused
        {"30.5", 30.5, 30.5},         // the full stop is taken in every locale
        {" -2,25 ", -2.25, std::nullopt},
        {"4", 4, 4},
        {"0", 0, 0},
        {"-0", 0, 0},
        {"1e3", 1000, 1000},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {"1,2.3", std::nullopt, std::nullopt}, // two decimal separators
        {"1.2.3", std::nullopt, std::nullopt},
        {"1 000", std::nullopt, std::nullopt}, // group separators do not parse
        {"1\u00A0000", std::nullopt, std::nullopt},
        {"1,000.5", std::nullopt, std::nullopt},
        // Values the analyser's single-precision floats cannot carry.
        {"nan", std::nullopt, std::nullopt},
        {"NaN", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"-inf", std::nullopt, std::nullopt},
        {"infinity", std::nullopt, std::nullopt},
        {"1e40", std::nullopt, std::nullopt},
        {"-1e40", std::nullopt, std::nullopt},
        {"1e309", std::nullopt, std::nullopt},
        {"3.5e38", std::nullopt, std::nullopt},
        {"1e-50", std::nullopt, std::nullopt}, // a float holds it as 0
        {"3e38", 3e38, 3e38},
        {"1e-40", 1e-40, 1e-40}, // a subnormal float still holds it
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(input::ParseNumber(text, kRussian), c.russian) << "ru: " << c.text;
        EXPECT_EQ(input::ParseNumber(text, kEnglish), c.english) << "en: " << c.text;
    }
}

TEST(SameNumber, ComparesParsedValues) {
    EXPECT_TRUE(input::SameNumber("25,0", "25", kRussian));
    EXPECT_TRUE(input::SameNumber("25.0", " 25,00", kRussian));
    EXPECT_FALSE(input::SameNumber("25,1", "25", kRussian));
    EXPECT_FALSE(input::SameNumber("", "", kRussian)); // nothing known, nothing typed
    EXPECT_FALSE(input::SameNumber("nan", "nan", kRussian));
    EXPECT_FALSE(input::SameNumber("5", "", kRussian));
}

} // namespace
