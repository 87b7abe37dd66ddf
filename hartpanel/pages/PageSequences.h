// The request sequences of the "Контроль" and "Настройка" pages as plain steps, apart from
// the widgets: which command goes out when, with which data and selector, which status icons
// a request without answer marks, and which fields "Применить" empties or clears on the way.
// The pages turn their controls into a TSettingsInput, run the steps through a TPageIo and
// leave filling fields from answers to the view manager.
#pragma once

#include "AnswerView.h"
#include "CommandSet.h"
#include "SettingsFields.h"
#include "SettingsInput.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace pages {

// Status icons of both pages: one per field, the fields the answers fill (answerview::Row).
using Icon = answerview::Row;

inline constexpr int kControlIconCount = 11;
inline constexpr int kSettingsIconCount = 14;

// A field change "Применить" makes before or instead of a request.
enum class Edit {
    EmptyTempMeas,    // edTempMeas text
    EmptyLower,       // edLower text
    ClearHigh,        // cbHigh candidate list and text
    ClearRangeUnits,  // cbRangeUnits selection
    ClearAnalog,      // cbAnalog selection
    EmptyAnalogValue, // edAnalogValue text
    EmptyResistLow1,
    EmptyResistHigh1,
    EmptyResistLow2,
    EmptyResistHigh2,
};

struct TRequestStep {
    lmcmd::TRequest Request;
    std::vector<Icon> NoAnswer; // icons marked 0xFFFF when no answer came
    std::vector<Field> Writes;  // the settings page's fields the request writes (none: a read)
};

using TStep = std::variant<TRequestStep, Edit>;

// "Обновить данные" of the control page.
std::vector<TStep> ControlSequence(bool lm320);

// "Опросить" of the settings page.
std::vector<TStep> SettingsReadSequence(bool lm320);

// What the settings page holds when "Применить" is pressed (SettingsInput.h).
using input::TSettingsInput;

// "Применить": every field that holds a usable value, in the page's fixed order. `known` is the
// analyser's known settings as the page shows them (input::StoredSettingsInput): a setting
// whose fields show just what the analyser is known to hold is not written again, so only what
// the operator changed goes out.
std::vector<TStep> SettingsApplySequence(const TSettingsInput& input, bool lm320,
                                         const QLocale& locale, const TSettingsInput& known = {});

// Unit kind of an item of cbRangeUnits: ЛМ-310 "мВ", "pH"; ЛМ-320 "мг/л", "pNa".
// kUnitUnknown for no selection.
uint8_t RangeUnitKindOfItem(int item, bool lm320);

// The candidate upper limits offered for the lower limit x (already formatted, in order).
QStringList UpperLimitChoices(double x, int rangeUnitsItem, bool lm320);

// Where the steps go: the page runs them against the data manager and the observers.
class TPageIo {
public:
    virtual ~TPageIo() = default;
    // Sets the selector of both answer observers.
    virtual void SetSelector(int32_t selector) = 0;
    // Sends the request to the current device and waits; true when an answer came. `step` is
    // the index of the request's step among the steps.
    virtual bool Send(const lmcmd::TRequest& request, int step) = 0;
    virtual void MarkNoAnswer(Icon icon) = 0;
    virtual void ApplyEdit(Edit edit) = 0;
    // Request `index` (1-based) of `count` goes out next.
    virtual void RequestStarted(int /*index*/, int /*count*/) {}
    // Whether the operator has ended the sequence.
    virtual bool Cancelled() const { return false; }
};

// The number of requests among the steps.
int RequestCount(const std::vector<TStep>& steps);

// Runs the steps in order; every request waits for its end before the next one starts. Once
// the io says the sequence is cancelled, no further step runs and no icon is marked: the
// request on the line ends as usual and every icon keeps the picture it has.
void RunSteps(const std::vector<TStep>& steps, TPageIo& io);

} // namespace pages
