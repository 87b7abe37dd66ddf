// The "Контроль" page: a read-only overview of the analyser's configuration, one status icon
// per value. The page only holds the controls; MainFormPages.cpp reads the analyser and the
// view manager fills the fields from the answers.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TStatusIcon;

class TControlPage : public QWidget {
    Q_OBJECT
public:
    explicit TControlPage(QWidget* parent = nullptr);

    // "Измерение величины"
    QLineEdit* edControlTempMeas = nullptr;
    TStatusIcon* imgControlTempMeas = nullptr;
    QLabel* lbControlPHMeas = nullptr;
    QLineEdit* edControlPHMeas = nullptr;
    TStatusIcon* imgControlPHMeas = nullptr;
    // "Аналоговый выход"
    QLineEdit* edControlLower = nullptr;
    TStatusIcon* imgControlLower = nullptr;
    QLineEdit* edControlHigh = nullptr;
    TStatusIcon* imgControlHigh = nullptr;
    QLineEdit* edControlAverage = nullptr;
    TStatusIcon* imgControlAverage = nullptr;
    QLineEdit* edAnalogAct = nullptr;
    TStatusIcon* imgControlAnalogAct = nullptr;
    // "Электродная система"
    QLabel* lbPHi = nullptr;
    QLineEdit* edControlpHi = nullptr;
    TStatusIcon* imgControlpHi = nullptr;
    QLineEdit* edControlEi = nullptr;
    TStatusIcon* imgControlEi = nullptr;
    QLineEdit* edControlS = nullptr;
    TStatusIcon* imgControlS = nullptr;
    QLabel* lbEl1 = nullptr;
    QLineEdit* edControlMeasEl = nullptr;
    TStatusIcon* imgControlMeasEl = nullptr;
    QLabel* lbEl2 = nullptr;
    QLineEdit* edControlCompEl = nullptr;
    TStatusIcon* imgControlCompEl = nullptr;

    QPushButton* btControl = nullptr;

    // The kind-dependent texts and the "Значение pH" row (ЛМ-320 only).
    void SetKind(bool lm320);
    // Empties the eleven edits and removes the pictures of the eleven icons.
    void Clear();

    QList<QLineEdit*> Edits() const;
    QList<TStatusIcon*> Icons() const;
    // The page's controls as Tab visits them: top to bottom, left to right.
    QList<QWidget*> ReadingOrder() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
