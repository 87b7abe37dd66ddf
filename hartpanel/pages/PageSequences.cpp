/*
 * Builds the request sequences of the two pages as lists of steps and runs such a list against a
 * TPageIo. The builders only compute data: a step is either a request, with the icons to mark if
 * no answer comes and the fields it writes, or an edit of a page field. The apply sequence
 * compares the typed values with the known ones and leaves out what is unchanged. RunSteps then
 * does the input and output, strictly in list order, and passes each request's position in the
 * list to Send, so the list must stay unchanged while it runs.
 */
#include "PageSequences.h"

#include "Formatting.h"
#include "NumberInput.h"

namespace pages {

using input::ParseNumber;
using lmcmd::TRequest;

namespace {

TRequestStep Step(TRequest request, std::vector<Icon> noAnswer, std::vector<Field> writes = {}) {
    return TRequestStep{std::move(request), std::move(noAnswer), std::move(writes)};
}

} // namespace

// With lm320 the nine requests cover eleven icons, which is kControlIconCount; without it eight
// requests cover ten. The output info answer fills three fields at once, so its silence marks
// three icons.
std::vector<TStep> ControlSequence(bool lm320) {
    std::vector<TStep> steps;
    steps.push_back(Step(lmcmd::ReadTemperatureMode(), {Icon::ControlTempMeas}));
    if (lm320)
        steps.push_back(Step(lmcmd::ReadMeasuredPH(), {Icon::ControlPHMeas}));
    steps.push_back(Step(lmcmd::ReadOutputInfo(),
                         {Icon::ControlLower, Icon::ControlHigh, Icon::ControlAverage}));
    steps.push_back(Step(lmcmd::ReadAnalogOutput(), {Icon::ControlAnalogAct}));
    steps.push_back(Step(lmcmd::ReadParameter(lmcmd::kParamPHi), {Icon::ControlpHi}));
    steps.push_back(Step(lmcmd::ReadParameter(lmcmd::kParamEi), {Icon::ControlEi}));
    steps.push_back(Step(lmcmd::ReadParameter(lmcmd::kParamKs), {Icon::ControlS}));
    steps.push_back(Step(lmcmd::ReadElectrodeCheck(0), {Icon::ControlMeasEl}));
    steps.push_back(Step(lmcmd::ReadElectrodeCheck(1), {Icon::ControlCompEl}));
    return steps;
}

// Ten requests cover all kSettingsIconCount icons with lm320; without it eight requests cover
// twelve, as the second pair of resistance limits is not read. A request added or dropped here
// must keep each shown icon in exactly one NoAnswer list, or an unanswered field would go
// unmarked.
std::vector<TStep> SettingsReadSequence(bool lm320) {
    std::vector<TStep> steps;
    steps.push_back(Step(lmcmd::ReadTemperatureMode(), {Icon::TempMeasKind, Icon::TempMeas}));
    steps.push_back(
        Step(lmcmd::ReadOutputInfo(), {Icon::RangeUnits, Icon::Lower, Icon::High, Icon::Average}));
    steps.push_back(Step(lmcmd::ReadAnalogOutput(), {Icon::Analog}));
    steps.push_back(Step(lmcmd::ReadElectrodeCheck(0), {Icon::MeasEl}));
    steps.push_back(Step(lmcmd::ReadParameter(lmcmd::kParamFirstResistLow), {Icon::ResistLow1}));
    steps.push_back(Step(lmcmd::ReadParameter(lmcmd::kParamFirstResistHigh), {Icon::ResistHigh1}));
    steps.push_back(Step(lmcmd::ReadElectrodeCheck(1), {Icon::CompEl}));
    if (lm320) {
        steps.push_back(
            Step(lmcmd::ReadParameter(lmcmd::kParamSecondResistLow), {Icon::ResistLow2}));
        steps.push_back(
            Step(lmcmd::ReadParameter(lmcmd::kParamSecondResistHigh), {Icon::ResistHigh2}));
    }
    steps.push_back(Step(lmcmd::ReadCalibration(), {Icon::GradAllow}));
    return steps;
}

// The item order must match the texts FieldText gives for RangeUnits, otherwise the confirmation
// would name one unit and the request carry the other. Any index but 0 and 1, including -1 for no
// selection, gives kUnitUnknown.
uint8_t RangeUnitKindOfItem(int item, bool lm320) {
    switch (item) {
    case 0:
        return lm320 ? lmcmd::kUnitGramPerLitre : lmcmd::kUnitMV;
    case 1:
        return lm320 ? lmcmd::kUnitPNa : lmcmd::kUnitPH;
    default:
        return lmcmd::kUnitUnknown;
    }
}

// Each numbered block decides on its own between a request, field edits and nothing. A value that
// is usable and differs from `known` gives a request; an unusable one mostly gives an edit that
// empties the field, with no request for it.
std::vector<TStep> SettingsApplySequence(const TSettingsInput& in, bool lm320,
                                         const QLocale& locale, const TSettingsInput& known) {
    std::vector<TStep> steps;
    // A number field that shows the analyser's known value (a known value's text is never
    // empty).
    const auto same = [&locale](const QString& text, const QString& knownText) {
        return input::SameNumber(text, knownText, locale);
    };
    // A list that shows the analyser's known choice.
    const auto sameItem = [](int item, int knownItem) {
        // A negative known item means the choice is not known, so it never counts as the same and
        // the write goes out.
        return knownItem >= 0 && item == knownItem;
    };

    // 1. Temperature mode.
    if ((in.TempMode == 0 || in.TempMode == 1) && !sameItem(in.TempMode, known.TempMode)) {
        const uint8_t mode = in.TempMode == 0 ? lmcmd::kTemperatureManual : lmcmd::kTemperatureAuto;
        steps.push_back(
            Step(lmcmd::WriteTemperatureMode(mode), {Icon::TempMeasKind}, {Field::TempMode}));
    }

    // 2. Manual temperature: only sent in manual mode; a text that does not parse goes.
    const auto temperature = ParseNumber(in.TempText, locale);
    // In automatic mode a temperature that parses is neither sent nor emptied. One that does not
    // parse is emptied in both modes.
    if (in.TempMode == 0 && temperature) {
        if (!same(in.TempText, known.TempText))
            steps.push_back(
                Step(lmcmd::WriteParameter(lmcmd::kParamManualTemperature, *temperature),
                     {Icon::TempMeas}, {Field::Temp}));
    } else if (!temperature) {
        steps.push_back(Edit::EmptyTempMeas);
    }

    // 3. Range: all three parts write the range, units alone write the unit, limits without
    // units are dropped.
    const auto high = ParseNumber(in.HighText, locale);
    const auto lower = ParseNumber(in.LowerText, locale);
    const uint8_t unitKind = RangeUnitKindOfItem(in.RangeUnits, lm320);
    const bool haveUnits = unitKind != lmcmd::kUnitUnknown;
    const bool sameUnits = sameItem(in.RangeUnits, known.RangeUnits);
    // One command carries the unit and both limits, so a change in any of the three writes all of
    // them. With known limits 4 and 9, typing 10 as the upper one sends the unit, 4 and 10.
    if (haveUnits && high && lower) {
        if (!sameUnits || !same(in.LowerText, known.LowerText) ||
            !same(in.HighText, known.HighText))
            steps.push_back(Step(lmcmd::WriteRange(unitKind, *lower, *high),
                                 {Icon::RangeUnits, Icon::Lower, Icon::High},
                                 {Field::RangeUnits, Field::Lower, Field::High}));
    } else if (haveUnits) {
        // At least one limit is unusable here, and both are emptied, even one that parses. The
        // edits come whether or not the unit is then written.
        steps.push_back(Edit::EmptyLower);
        steps.push_back(Edit::ClearHigh);
        if (!sameUnits)
            steps.push_back(
                Step(lmcmd::WriteRangeUnit(unitKind), {Icon::RangeUnits}, {Field::RangeUnits}));
    } else if (high || lower) {
        // Without units no request goes out; the limits and the unit list are cleared. If neither
        // limit parses either, the block adds no step and the texts stay as typed.
        steps.push_back(Edit::EmptyLower);
        steps.push_back(Edit::ClearHigh);
        steps.push_back(Edit::ClearRangeUnits);
    }

    // 4. Damping; a text that does not parse stays as typed.
    if (const auto damping = ParseNumber(in.AverageText, locale))
        if (!same(in.AverageText, known.AverageText))
            steps.push_back(Step(lmcmd::WriteDamping(*damping), {Icon::Average}, {Field::Average}));

    // 5. Analog output.
    const auto current = ParseNumber(in.AnalogValueText, locale);
    // Item 0 needs no current, so whatever stands in the value field is ignored. Item 1 needs a
    // number, and a change of either the choice or the number writes both.
    if (in.Analog == 0) {
        if (!sameItem(0, known.Analog))
            steps.push_back(
                Step(lmcmd::SetOutputCurrent(false, 0.0), {Icon::Analog}, {Field::Analog}));
    } else if (in.Analog == 1 && current) {
        if (!sameItem(1, known.Analog) || !same(in.AnalogValueText, known.AnalogValueText))
            steps.push_back(Step(lmcmd::SetOutputCurrent(true, *current), {Icon::Analog},
                                 {Field::Analog, Field::AnalogValue}));
    } else {
        // Reached with no selection, or with item 1 and a current that does not parse: both fields
        // are cleared and nothing is sent.
        steps.push_back(Edit::ClearAnalog);
        steps.push_back(Edit::EmptyAnalogValue);
    }

    // 6. Electrode checks; a list without selection counts as off. Both lists as known (a
    // check no answer told shows no selection) write nothing.
    if ((in.MeasEl >= 0 || in.CompEl >= 0) &&
        !(in.MeasEl == known.MeasEl && in.CompEl == known.CompEl))
        steps.push_back(Step(lmcmd::WriteElectrodeChecks(in.MeasEl == 0, in.CompEl == 0),
                             {Icon::MeasEl, Icon::CompEl}, {Field::MeasEl, Field::CompEl}));

    // 7, 8. Resistance limits.
    struct TResist {
        // The pointers refer to members of `in` and `known`, which outlive this local table, so no
        // text is copied.
        const QString* Text;
        const QString* Known;
        uint8_t Index;
        Icon Marks;
        Edit Empty;
        Field Writes;
    };
    std::vector<TResist> resists = {
        {&in.ResistLow1Text, &known.ResistLow1Text, lmcmd::kParamFirstResistLow, Icon::ResistLow1,
         Edit::EmptyResistLow1, Field::ResistLow1},
        {&in.ResistHigh1Text, &known.ResistHigh1Text, lmcmd::kParamFirstResistHigh,
         Icon::ResistHigh1, Edit::EmptyResistHigh1, Field::ResistHigh1},
    };
    // Only these rows make the second pair take part; without lm320 its fields are neither sent
    // nor emptied.
    if (lm320) {
        resists.push_back({&in.ResistLow2Text, &known.ResistLow2Text, lmcmd::kParamSecondResistLow,
                           Icon::ResistLow2, Edit::EmptyResistLow2, Field::ResistLow2});
        resists.push_back({&in.ResistHigh2Text, &known.ResistHigh2Text,
                           lmcmd::kParamSecondResistHigh, Icon::ResistHigh2, Edit::EmptyResistHigh2,
                           Field::ResistHigh2});
    }
    // Three outcomes per row: a changed number is written, an unchanged one adds no step, and a
    // text that is no number empties its field.
    for (const TResist& r : resists) {
        if (const auto value = ParseNumber(*r.Text, locale)) {
            if (!same(*r.Text, *r.Known))
                steps.push_back(
                    Step(lmcmd::WriteParameter(r.Index, *value), {r.Marks}, {r.Writes}));
        } else {
            steps.push_back(r.Empty);
        }
    }

    // 9. Calibration permission.
    if ((in.GradAllow == 0 || in.GradAllow == 1) && !sameItem(in.GradAllow, known.GradAllow))
        steps.push_back(Step(lmcmd::WriteCalibration(in.GradAllow == 1), {Icon::GradAllow},
                             {Field::GradAllow}));

    return steps;
}

// Offers x plus each offset that stays in the unit's measuring range. Offsets run from negative to
// positive, so the choices come in ascending order and include limits below x. Zero is not among
// them, so x itself is not offered: for pNa and x = 4 the candidates tested run from -1 to 9,
// without 4. No unit selected gives an empty list.
QStringList UpperLimitChoices(double x, int rangeUnitsItem, bool lm320) {
    QStringList choices;
    const uint8_t kind = RangeUnitKindOfItem(rangeUnitsItem, lm320);
    if (kind == lmcmd::kUnitGramPerLitre)
        // Decades of mg/l offered as they are, whatever the lower limit.
        return {QStringLiteral("0,01"), QStringLiteral("0,1"), QStringLiteral("1"),
                QStringLiteral("10"), QStringLiteral("100")};
    std::vector<double> offsets;
    switch (kind) {
    case lmcmd::kUnitPNa:
        offsets = {-5, -2.5, -2, -1.5, -1, 1, 1.5, 2, 2.5, 5};
        break;
    case lmcmd::kUnitMV:
        offsets = {-2000, -1500, -1000, -500, -250, -200, -150, -100,
                   100,   150,   200,   250,  500,  1000, 1500, 2000};
        break;
    case lmcmd::kUnitPH:
        offsets = {-15, -10, -5, -2.5, -2, -1.5, -1, 1, 1.5, 2, 2.5, 5, 10, 15};
        break;
    default:
        return choices;
    }
    for (double offset : offsets) {
        const double candidate = x + offset;
        if (InMeasuringRange(kind, candidate))
            choices.append(FormatValue(kind, candidate, QLocale()));
    }
    return choices;
}

// Edits are not counted, so the result can be 0 for a list that still has steps to run.
int RequestCount(const std::vector<TStep>& steps) {
    int count = 0;
    for (const TStep& step : steps)
        count += std::holds_alternative<TRequestStep>(step) ? 1 : 0;
    return count;
}

// Two numberings run side by side: progress counts requests from 1, while Send gets the position
// among all steps from 0. For request, edit, request, the progress is 1 of 2 and 2 of 2, and Send
// gets 0 and 2.
void RunSteps(const std::vector<TStep>& steps, TPageIo& io) {
    const int count = RequestCount(steps);
    int index = 0;
    for (const TStep& step : steps) {
        // Asked before every step, edits included, so a cancelled sequence no longer changes the
        // page's fields.
        if (io.Cancelled())
            return;
        if (const auto* edit = std::get_if<Edit>(&step)) {
            io.ApplyEdit(*edit);
            continue;
        }
        // TStep has just two alternatives, so what is not an Edit is a request. With a third
        // alternative std::get would throw here.
        const auto& request = std::get<TRequestStep>(step);
        io.RequestStarted(++index, count);
        // Must come before Send, which returns only after the wait for the answer is over. A
        // request without a selector leaves the observers' selector as it was.
        if (request.Request.Selector)
            io.SetSelector(*request.Request.Selector);
        // Cancelled is asked again after a failed Send, as the operator may have ended the
        // sequence during the wait; the icons then stay unmarked and the next pass returns.
        // Without cancellation a missing answer marks its icons and the sequence goes on. The
        // pointer difference is the step's index, as a vector's elements are contiguous.
        if (io.Send(request.Request, static_cast<int>(&step - steps.data())) || io.Cancelled())
            continue;
        for (Icon icon : request.NoAnswer)
            io.MarkNoAnswer(icon);
    }
}

} // namespace pages
