/*
 * Turns a stream's settings into the fields of the settings page, one field at a time. Each value
 * passes a check of its own setting's known flag, so an untold setting leaves an empty text or no
 * selection whatever its member holds. The stream is only read.
 */
#include "SettingsInput.h"

#include "AnswerView.h"
#include "CommandSet.h"
#include "Formatting.h"
#include "MeasItem.h"

namespace input {

namespace {

QString Text(const TMeasStream& s, TSetting setting, int kind, double value,
             const QLocale& locale) {
    // The value is passed in even when unknown and dropped here, so a start value cannot reach the
    // page.
    return s.Knows(setting) ? FormatValue(kind, value, locale) : QString();
}

int Item(const TMeasStream& s, TSetting setting, int item) {
    return s.Knows(setting) ? item : -1;
}

} // namespace

TSettingsInput StoredSettingsInput(const TMeasStream& s, const QLocale& locale) {
    using lmcmd::kUnitCelsius;
    using lmcmd::kUnitMegaOhm;
    TSettingsInput in;
    in.TempMode = Item(s, TSetting::AutoTemperature, s.AutoTemperature ? 1 : 0);
    in.TempText = Text(s, TSetting::ManualTemperature, kUnitCelsius, s.ManualTemperature, locale);
    in.RangeUnits = Item(s, TSetting::RangeUnitKind, answerview::RangeUnitItem(s.RangeUnitKind));
    // One flag covers both limits, so they appear or stay empty together. The unit kind sets how
    // they are written: 0.001 of kind 3 becomes "1,00".
    if (s.Knows(TSetting::RangeLimits)) {
        in.LowerText = answerview::LimitText(s.RangeUnitKind, s.LowerRange, locale);
        in.HighText = answerview::LimitText(s.RangeUnitKind, s.UpperRange, locale);
    }
    in.AverageText = Text(s, TSetting::Damping, lmcmd::kUnitSeconds, s.Damping, locale);
    // A mode that is neither on nor stopped gives -1, the same as an unknown mode.
    in.Analog = Item(s, TSetting::AnalogMode,
                     s.AnalogMode == lmcmd::kAnalogOn        ? 0
                     : s.AnalogMode == lmcmd::kAnalogStopped ? 1
                                                             : -1);
    in.AnalogValueText =
        Text(s, TSetting::FixedCurrent, lmcmd::kUnitMilliAmpere, s.FixedCurrent, locale);
    // The electrode lists hold "on" first, so true maps to 0, the reverse of the temperature and
    // calibration lists.
    in.MeasEl = Item(s, TSetting::FirstElectrodeCheck, s.FirstElectrodeCheck ? 0 : 1);
    in.CompEl = Item(s, TSetting::SecondElectrodeCheck, s.SecondElectrodeCheck ? 0 : 1);
    in.ResistLow1Text = Text(s, TSetting::FirstResistLow, kUnitMegaOhm, s.FirstResistLow, locale);
    in.ResistHigh1Text =
        Text(s, TSetting::FirstResistHigh, kUnitMegaOhm, s.FirstResistHigh, locale);
    in.ResistLow2Text = Text(s, TSetting::SecondResistLow, kUnitMegaOhm, s.SecondResistLow, locale);
    in.ResistHigh2Text =
        Text(s, TSetting::SecondResistHigh, kUnitMegaOhm, s.SecondResistHigh, locale);
    in.GradAllow = Item(s, TSetting::CalibrationAllowed, s.CalibrationAllowed ? 1 : 0);
    return in;
}

} // namespace input
