// The fields of the settings page ("Настройка") as plain values, and the analyser's known
// settings in the same form: what the page shows of them, and what "Применить" compares with.
#pragma once

#include <QLocale>
#include <QString>

class TMeasStream;

namespace input {

// The settings page's fields. List choices are item indexes, -1 for no selection; texts as
// shown or typed.
struct TSettingsInput {
    int TempMode = -1; // cbTempMeas: 0 "Ручное", 1 "Автоматическое"
    QString TempText;
    int RangeUnits = -1; // cbRangeUnits: 0 "мВ"/"мг/л", 1 "pH"/"pNa"
    QString LowerText;
    QString HighText;
    QString AverageText;
    int Analog = -1; // cbAnalog: 0 "Включен", 1 "Стоп"
    QString AnalogValueText;
    int MeasEl = -1; // cbMeasEl, cbCompEl: 0 "Включен", 1 "Выключен"
    int CompEl = -1;
    QString ResistLow1Text;
    QString ResistHigh1Text;
    QString ResistLow2Text;
    QString ResistHigh2Text;
    int GradAllow = -1; // cbGradAllow: 0 "Запрещено", 1 "Разрешено"

    bool operator==(const TSettingsInput&) const = default;
};

// The stream's known settings as the page shows them; a field whose setting no answer has told
// is empty, a list without selection. Range limits of unit kind 3 in mg/l with two decimals;
// a range unit kind the list does not hold (an unknown unit code) selects no unit; the analog
// output mode 2 (off) selects no item.
TSettingsInput StoredSettingsInput(const TMeasStream& stream, const QLocale& locale);

} // namespace input
