// The poll period field's rules: what it takes, typed or pasted, and the minutes of its text.
#include "PeriodInput.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace {

TEST(PeriodInput, AllowedTexts) {
    // The field takes more than the minutes parser does: "1.5", "." and the empty text may stand
    // in it, though "1.5" and "" yield no minutes below.
    for (const char* text : {"", "5", "0123", "1.5", "."})
        EXPECT_TRUE(input::PeriodTextAllowed(QString::fromUtf8(text))) << text;
    // The last text is an Arabic-Indic three, a digit in Unicode but not in ASCII, so a general
    // digit test would wrongly let it in.
    for (const char* text : {"a", "5a", "-1", "1,5", " 5", "5\t", "٣"})
        EXPECT_FALSE(input::PeriodTextAllowed(QString::fromUtf8(text))) << text;
}

TEST(PeriodInput, Minutes) {
    const int most = std::numeric_limits<int>::max();
    // Too many digits clamp to the largest int, while text that is not a whole number gives
    // nothing.
    const std::vector<std::pair<const char*, std::optional<int>>> cases = {
        {"5", 5},
        {"0", 0},
        {"007", 7},
        {"35791", 35791},
        {"2147483647", most},
        {"2147483648", most},           // beyond 32 bits: the largest
        {"99999999999999999999", most}, // beyond 64 bits too
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"1a", std::nullopt},
    };
    for (const auto& [text, minutes] : cases)
        EXPECT_EQ(input::PeriodMinutes(QString::fromUtf8(text)), minutes) << text;
}

// An unfinished "12." counts as Acceptable, not Intermediate.
TEST(PeriodInput, ValidatorRefusesWhatTheFieldDoesNotTake) {
    input::TPeriodValidator validator;
    // validate takes the text and the position by reference, so both must be variables.
    int pos = 0;
    QString ok = "12.";
    QString bad = "12a";
    EXPECT_EQ(validator.validate(ok, pos), QValidator::Acceptable);
    EXPECT_EQ(validator.validate(bad, pos), QValidator::Invalid);
}

} // namespace
