// The "Уставки" dialog's fields to settings and back: what is taken, and the reason for what is
// not.
#include "AlarmSettingsInput.h"

#include <gtest/gtest.h>

#include <vector>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the unnamed one below.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using overview::TAlarmSettingsFields;
using overview::TLimitField;

// Fixed rather than taken from the system, so that the decimal comma in the texts is read the same
// way on every machine.
const QLocale kRussian(QLocale::Russian, QLocale::Russia);

// A valid set that each test alters before parsing: L 6,5 and H 9 are on, and whatever is not
// named here keeps its default.
TAlarmSettingsFields Fields() {
    TAlarmSettingsFields f;
    f.Enabled = true;
    f.Low = {true, "6,5"};
    f.High = {true, "9"};
    f.Deadband = "0,1";
    f.Delay = 2;
    return f;
}

TEST(AlarmSettingsInput, FieldsThatAreTaken) {
    const overview::TAlarmSettingsParse parsed = ParseFields(Fields(), kRussian);
    // Stops the test here when the parse failed, because the next line dereferences the optional.
    ASSERT_TRUE(parsed.Settings) << parsed.Error.toStdString();
    const alarms::TDeviceAlarmSettings& s = *parsed.Settings;
    EXPECT_TRUE(s.Enabled);
    EXPECT_FALSE(s.LowLow);
    EXPECT_EQ(s.Low, 6.5);
    EXPECT_EQ(s.High, 9.0);
    EXPECT_FALSE(s.HighHigh);
    // 6.5 and 9 are exact in binary and can be compared with EXPECT_EQ; 0.1 is not, so this
    // comparison allows for rounding.
    EXPECT_DOUBLE_EQ(s.Deadband, 0.1);
    EXPECT_EQ(s.Delay, 2);
    // Back to the fields: the same the operator typed, in the locale's form.
    const TAlarmSettingsFields back = overview::FieldsOf(s, kRussian);
    EXPECT_EQ(back.Low, (TLimitField{true, "6,5"}));
    EXPECT_EQ(back.High, (TLimitField{true, "9"}));
    EXPECT_EQ(back.LowLow, TLimitField{});
    EXPECT_EQ(back.Deadband, QString("0,1"));
    // Comparing whole settings also covers the fields that have no check of their own above.
    EXPECT_EQ(ParseFields(back, kRussian).Settings, parsed.Settings);
}

// The text of a limit that is off does not stop the parse, be it unreadable or empty, and the
// limit comes out unset, not zero.
TEST(AlarmSettingsInput, AnUncheckedLimitIsNotSetWhateverItsText) {
    TAlarmSettingsFields f = Fields();
    f.HighHigh = {false, "abc"};
    f.TemperatureLow = {false, ""};
    const auto parsed = ParseFields(f, kRussian);
    ASSERT_TRUE(parsed.Settings);
    EXPECT_FALSE(parsed.Settings->HighHigh);
    EXPECT_FALSE(parsed.Settings->TemperatureLow);
}

TEST(AlarmSettingsInput, WhatIsRefusedAndWhy) {
    struct TCase {
        void (*Change)(TAlarmSettingsFields&);
        const char* Error;
    };
    // Each change spoils the valid set in one respect. The limits that are on must rise strictly:
    // H typed as 6,5 equals L and is refused.
    const std::vector<TCase> cases = {
        {[](TAlarmSettingsFields& f) { f.High.Text = "девять"; }, "Уставка H: «девять» — не число"},
        {[](TAlarmSettingsFields& f) {
             // Blanks count as no text at all, so the message says the limit is not set, not that
             // it is no number.
             f.HighHigh = {true, "  "};
         },
         "Уставка HH включена, но не задана"},
        {[](TAlarmSettingsFields& f) { f.High.Text = "6,5"; },
         "Уставка H должна быть больше уставки L"},
        {[](TAlarmSettingsFields& f) {
             f.HighHigh = {true, "8"};
         },
         "Уставка HH должна быть больше уставки H"},
        {[](TAlarmSettingsFields& f) {
             f.LowLow = {true, "7"};
         },
         "Уставка L должна быть больше уставки LL"},
        {[](TAlarmSettingsFields& f) {
             // With L off, LL is held against the next limit that is on: 10 is above H 9, and the
             // message names H and LL.
             f.Low.On = false;
             f.LowLow = {true, "10"};
         },
         "Уставка H должна быть больше уставки LL"},
        {[](TAlarmSettingsFields& f) {
             f.TemperatureLow = {true, "40"};
             f.TemperatureHigh = {true, "5"};
         },
         "Уставка «Т высокая» должна быть больше уставки «Т низкая»"},
        {[](TAlarmSettingsFields& f) { f.Deadband = "-0,1"; },
         "Зона нечувствительности: «-0,1» — нужно число не меньше нуля"},
        {[](TAlarmSettingsFields& f) { f.TemperatureDeadband = "x"; },
         "Зона нечувствительности температуры: «x» — нужно число не меньше нуля"},
        {[](TAlarmSettingsFields& f) { f.Delay = 0; },
         "Задержка: нужно не меньше одного показания"},
        {[](TAlarmSettingsFields& f) { f.NoAnswerCount = -1; },
         "«Нет ответа»: число опросов не может быть меньше нуля"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Error);
        // Fresh fields for each case, so one case's change cannot cause the next one's error.
        TAlarmSettingsFields f = Fields();
        c.Change(f);
        const auto parsed = ParseFields(f, kRussian);
        EXPECT_FALSE(parsed.Settings);
        EXPECT_EQ(parsed.Error, QString::fromUtf8(c.Error));
    }
}

// An empty deadband is taken as zero, unlike an empty limit that is switched on, which is refused.
TEST(AlarmSettingsInput, EmptyDeadbandIsNone) {
    TAlarmSettingsFields f = Fields();
    f.Deadband = "";
    const auto parsed = ParseFields(f, kRussian);
    ASSERT_TRUE(parsed.Settings);
    EXPECT_EQ(parsed.Settings->Deadband, 0.0);
}

} // namespace
