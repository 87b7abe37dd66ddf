// The "Настройка" page: the analyser's settings as editable fields, one status icon per
// setting, and the field handlers that keep the fields consistent while the operator edits.
// Reading and writing the analyser is MainFormPages.cpp's job; filling the fields from
// answers is the view manager's.
#pragma once

#include "PageSequences.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TStatusIcon;

class TSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit TSettingsPage(QWidget* parent = nullptr);

    // "Измерение"
    QComboBox* cbTempMeas = nullptr; // "Ручное", "Автоматическое"
    TStatusIcon* imgTempMeasKind = nullptr;
    QLineEdit* edTempMeas = nullptr;
    TStatusIcon* imgTempMeas = nullptr;
    QComboBox* cbRangeUnits = nullptr;
    TStatusIcon* imgRangeUnits = nullptr;
    // "Аналоговый выход"
    QLineEdit* edLower = nullptr;
    QLabel* lbLow = nullptr;
    TStatusIcon* imgLower = nullptr;
    QComboBox* cbHigh = nullptr; // editable, with candidate upper limits
    QLabel* lbHigh = nullptr;
    TStatusIcon* imgHigh = nullptr;
    QLineEdit* edAverage = nullptr;
    TStatusIcon* imgAverage = nullptr;
    QComboBox* cbAnalog = nullptr; // "Включен", "Стоп"
    TStatusIcon* imgAnalog = nullptr;
    QLineEdit* edAnalogValue = nullptr;
    // "Контроль электродной системы"
    QLabel* lbSetEl1 = nullptr;
    QComboBox* cbMeasEl = nullptr; // "Включен", "Выключен"
    TStatusIcon* imgMeasEl = nullptr;
    QLineEdit* edResistLow1 = nullptr;
    TStatusIcon* imgResistLow1 = nullptr;
    QLineEdit* edResistHigh1 = nullptr;
    TStatusIcon* imgResistHigh1 = nullptr;
    QLabel* lbSetEl2 = nullptr;
    QComboBox* cbCompEl = nullptr;
    TStatusIcon* imgCompEl = nullptr;
    QLabel* lbResist2 = nullptr;
    QLineEdit* edResistLow2 = nullptr;
    TStatusIcon* imgResistLow2 = nullptr;
    QLabel* lbDash2 = nullptr;
    QLineEdit* edResistHigh2 = nullptr;
    TStatusIcon* imgResistHigh2 = nullptr;
    QLabel* lbResistUnits2 = nullptr;
    // "Выполнение градуировки"
    QComboBox* cbGradAllow = nullptr; // "Запрещено", "Разрешено"
    TStatusIcon* imgGradAllow = nullptr;

    QPushButton* btSettingsClear = nullptr;   // cancel button (Esc)
    QPushButton* btSettingsRefresh = nullptr; // "Опросить"
    QPushButton* btSettingsApply = nullptr;   // default button (Enter)
    // What the last "Применить" wrote and what the analyser refused; empty before.
    QLabel* lbWriteReport = nullptr;

    // The kind-dependent texts and the second resistance row (ЛМ-320 only). The unit list
    // keeps its selected index.
    void SetKind(bool lm320);
    bool IsLm320() const { return lm320_; }

    // "Очистить": empties and clears every field and removes the fourteen pictures.
    void Clear();

    // Field handlers.
    void cbTempMeasSelect();
    void cbAnalogSelect();
    void cbRangeUnitsSelect();
    void edLowerChange();
    void cbHighChange();
    // The candidate upper limits for the lower limit x.
    void FillUpperLimitChoices(double x);
    // Empties cbHigh: candidate list and text.
    void ClearHigh();

    void ShowWriteReport(const QString& text);

    // What "Применить" needs to know.
    pages::TSettingsInput Input() const;
    // Puts the values into the fields without running the selection handlers: texts, list
    // items (-1 clears a list), the upper limit after the lower one has rebuilt its candidates.
    void Show(const pages::TSettingsInput& values);
    void ApplyEdit(pages::Edit edit);

    QList<TStatusIcon*> Icons() const;
    // The page's controls as Tab visits them: top to bottom, left to right, then the buttons.
    QList<QWidget*> ReadingOrder() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The accessible names of the fields and icons; the limits' and the electrodes' names follow
    // their labels, so this runs whenever those change.
    void UpdateNames();

    bool lm320_ = false;
};
