// The known settings of a stream as the settings page shows them: each setting on its own,
// empty while no answer has told it.
#include "SettingsInput.h"
#include "MeasItem.h"

#include <gtest/gtest.h>

namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);

// Sets values without marking any of them known and expects a page equal to a default one.
TEST(StoredSettingsInput, NothingKnownShowsNothing) {
    TMeasStream s(3);
    // Values without knowledge are start values, never shown.
    s.FirstResistLow = 5;
    s.CalibrationAllowed = true;
    // This overall flag must not stand in for the per-setting ones: even with it set, the fields
    // stay empty.
    s.SettingsKnown = true;
    EXPECT_EQ(input::StoredSettingsInput(s, kRussian), input::TSettingsInput{});
}

// A case names only the fields it expects to change. The comparison covers the whole struct, so a
// setting that leaks into another field fails the case too.
TEST(StoredSettingsInput, EachSettingOnItsOwn) {
    using input::TSettingsInput;
    struct Case {
        const char* name;
        // Plain function pointers are enough because the lambdas capture nothing.
        void (*prepare)(TMeasStream&);
        void (*expect)(TSettingsInput&);
    };
    const Case cases[] = {
        {"manual temperature mode",
         [](TMeasStream& s) {
             // A known false must show as item 0, which differs from the -1 of an unknown mode.
             s.AutoTemperature = false;
             s.SetKnown(TSetting::AutoTemperature);
         },
         [](TSettingsInput& in) { in.TempMode = 0; }},
        {"automatic, with the manual temperature",
         [](TMeasStream& s) {
             s.AutoTemperature = true;
             // 22.25 is exact in binary, so the expected "22,3" pins both the single decimal and
             // the rounding of a half upwards.
             s.ManualTemperature = 22.25;
             s.SetKnown(TSetting::AutoTemperature);
             s.SetKnown(TSetting::ManualTemperature);
         },
         [](TSettingsInput& in) {
             in.TempMode = 1;
             in.TempText = "22,3";
         }},
        {"pH range",
         [](TMeasStream& s) {
             s.RangeUnitKind = 0;
             s.LowerRange = 2;
             s.UpperRange = 12;
             s.SetKnown(TSetting::RangeUnitKind);
             s.SetKnown(TSetting::RangeLimits);
         },
         [](TSettingsInput& in) {
             // The item is not the unit kind: kind 0 selects item 1, while kinds 1 and 3 below
             // both select item 0.
             in.RangeUnits = 1;
             in.LowerText = "2,00";
             in.HighText = "12,00";
         }},
        {"concentration range in mg/l",
         [](TMeasStream& s) {
             s.RangeUnitKind = 3;
             // Limits of kind 3 are shown a thousand times larger: 0.001 becomes "1,00" and 0.05
             // becomes "50,00".
             s.LowerRange = 0.001;
             s.UpperRange = 0.05;
             s.SetKnown(TSetting::RangeUnitKind);
             s.SetKnown(TSetting::RangeLimits);
         },
         [](TSettingsInput& in) {
             in.RangeUnits = 0;
             in.LowerText = "1,00";
             in.HighText = "50,00";
         }},
        {"unit known, limits not",
         [](TMeasStream& s) {
             s.RangeUnitKind = 1;
             // The limit has a value but is not marked known, so both limit texts must stay empty
             // beside the selected unit.
             s.LowerRange = -500;
             s.SetKnown(TSetting::RangeUnitKind);
         },
         [](TSettingsInput& in) { in.RangeUnits = 0; }},
        {"unknown unit code selects no unit",
         [](TMeasStream& s) {
             // No list item fits this code, so the unit stays at -1. The limits are known all the
             // same and appear with one decimal instead of two.
             s.RangeUnitKind = 0xFF;
             s.LowerRange = 1;
             s.UpperRange = 2;
             s.SetKnown(TSetting::RangeUnitKind);
             s.SetKnown(TSetting::RangeLimits);
         },
         [](TSettingsInput& in) {
             in.LowerText = "1,0";
             in.HighText = "2,0";
         }},
        {"damping in whole seconds",
         [](TMeasStream& s) {
             // 12.6 tells rounding from cutting off: truncation would give "12".
             s.Damping = 12.6;
             s.SetKnown(TSetting::Damping);
         },
         [](TSettingsInput& in) { in.AverageText = "13"; }},
        {"output stopped at 12 mA",
         [](TMeasStream& s) {
             s.AnalogMode = 1;
             // The fixed current has its own known flag, so both settings are marked to fill the
             // list and the text.
             s.FixedCurrent = 12;
             s.SetKnown(TSetting::AnalogMode);
             s.SetKnown(TSetting::FixedCurrent);
         },
         [](TSettingsInput& in) {
             in.Analog = 1;
             in.AnalogValueText = "12,00";
         }},
        {"output off selects no item",
         [](TMeasStream& s) {
             // The mode is known here, yet the page must equal one where nothing is known, hence
             // the empty expectation.
             s.AnalogMode = 2;
             s.SetKnown(TSetting::AnalogMode);
         },
         [](TSettingsInput&) {}},
        {"output on",
         [](TMeasStream& s) {
             s.AnalogMode = 0;
             s.SetKnown(TSetting::AnalogMode);
         },
         [](TSettingsInput& in) { in.Analog = 0; }},
        {"second check only",
         [](TMeasStream& s) {
             // Without its flag this true must leave MeasEl at -1, while the second check, known
             // and false, selects item 1.
             s.FirstElectrodeCheck = true; // not told
             s.SecondElectrodeCheck = false;
             s.SetKnown(TSetting::SecondElectrodeCheck);
         },
         [](TSettingsInput& in) { in.CompEl = 1; }},
        {"first check on",
         [](TMeasStream& s) {
             s.FirstElectrodeCheck = true;
             s.SetKnown(TSetting::FirstElectrodeCheck);
         },
         [](TSettingsInput& in) { in.MeasEl = 0; }},
        {"resistance limits one by one",
         [](TMeasStream& s) {
             // The low limit is set but not marked, so ResistLow1Text is expected empty although
             // its high partner shows.
             s.FirstResistLow = 5;
             s.FirstResistHigh = 1000;
             s.SecondResistHigh = 150;
             s.SetKnown(TSetting::FirstResistHigh);
             s.SetKnown(TSetting::SecondResistHigh);
         },
         [](TSettingsInput& in) {
             in.ResistHigh1Text = "1000,0";
             in.ResistHigh2Text = "150,0";
         }},
        {"calibration forbidden",
         [](TMeasStream& s) {
             // Item 0 here proves that "forbidden" is told apart from "not known", which would be
             // -1.
             s.CalibrationAllowed = false;
             s.SetKnown(TSetting::CalibrationAllowed);
         },
         [](TSettingsInput& in) { in.GradAllow = 0; }},
    };
    for (const Case& c : cases) {
        // A fresh stream for each case keeps known flags from carrying over to the next.
        TMeasStream s(1);
        c.prepare(s);
        TSettingsInput expected;
        c.expect(expected);
        const TSettingsInput shown = input::StoredSettingsInput(s, kRussian);
        // The message prints four of the texts. When those look right, the difference lies in a
        // list index or in another text field.
        EXPECT_EQ(shown, expected)
            << c.name << ": " << shown.TempText.toStdString() << "|"
            << shown.LowerText.toStdString() << "|" << shown.HighText.toStdString() << "|"
            << shown.AverageText.toStdString();
    }
}

} // namespace
