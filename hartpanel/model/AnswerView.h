// What an answer to a request of the "Контроль" and "Настройка" pages shows on them, as plain
// values and without widgets: the text, the list item and the enabled state of each field the
// answer fills, and the rows whose status icon takes the answer's status word. The answer is
// read by the command set's readers under the rule of AnswerData.h, as the measurement model
// reads it; the view manager only puts the result into the widgets.
//
// A field an answer does not fill (a refusal, or an answer too short or too long for its
// command) keeps what it shows; its icon still takes the status word.
#pragma once

#include "DataCore.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace answerview {

// A field of the pages with its status icon, in the pages' order.
enum class Row : uint8_t {
    // "Контроль"
    ControlTempMeas,
    ControlPHMeas,
    ControlLower,
    ControlHigh,
    ControlAverage,
    ControlAnalogAct,
    ControlpHi,
    ControlEi,
    ControlS,
    ControlMeasEl,
    ControlCompEl,
    // "Настройка"
    TempMeasKind, // the temperature mode's list
    TempMeas,     // the manual temperature
    RangeUnits,
    Lower,
    High, // the upper limit's list; its text is the list's edit text
    Average,
    Analog, // the output mode's list and the fixed current's field
    MeasEl,
    ResistLow1,
    ResistHigh1,
    CompEl,
    ResistLow2,
    ResistHigh2,
    GradAllow,
};

struct TRowView {
    std::optional<QString> Text; // the field's new text
    std::optional<int> Item;     // the list's new current item, -1 for none
    std::optional<bool> Enabled; // whether the field may be edited from now on
    bool ShowsStatus = false;    // the row's icon takes the answer's status word

    bool operator==(const TRowView&) const = default;
};

struct TAnswerView {
    std::map<Row, TRowView> Rows;
    // Command 35: the upper limit's candidates are made again for this lower limit, after the
    // lower limit's text and before the upper limit's.
    std::optional<double> UpperChoicesFor;

    bool operator==(const TAnswerView&) const = default;
};

// Items of the lists as the pages order them.
inline constexpr int kItemMilliVoltOrConcentration = 0; // range unit "мВ" / "мг/л"
inline constexpr int kItemPHOrPNa = 1;                  // range unit "pH" / "pNa"
inline constexpr int kItemAnalogStopped = 1;            // output mode "Стоп"

// The range unit list's item of a unit kind; -1 for a kind the list does not hold. Also for the
// settings the stream keeps (input::StoredSettingsInput), so both show a unit alike.
int RangeUnitItem(uint8_t kind);
// A range limit as the settings page shows it: the analyser's grams per litre in mg/l.
QString LimitText(uint8_t kind, double value, const QLocale& locale);

// The view of an answer. `selector` is what the pages told the observers before the request
// (the subject of 128, 129, 134 and 138); `analogItem` is the output mode's item the settings
// page shows now: the fixed current answered by 40 may be edited only under "Стоп". An answer
// of a command the pages do not show, or whose selector names no field, shows nothing.
TAnswerView ViewOf(const THartAnswer& answer, int32_t selector, int analogItem,
                   const QLocale& locale);

// Command 0: the identity in nine lines, or nothing unless the answer is a complete success
// (status word 0, command 0's byte count).
std::optional<QString> IdentityLines(const THartAnswer& answer);

} // namespace answerview
