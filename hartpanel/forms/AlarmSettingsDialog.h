// "Уставки": a device's alarm limits (LL, L, H, HH, each with its check box), their unit,
// deadband and delay, the temperature's limits, the alarm on the analyser's own status, the
// count of polls without an answer, and the sound of the program's alarms. Not modal: the polls
// and the other windows go on while it is open. "Применить" hands the settings to the keeper
// and shows the reason when the keeper or the fields refuse them.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TAddressManager;
namespace alarms {
class TAlarmKeeper;
}

class TAlarmSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The keeper and the book outlive the dialog.
    TAlarmSettingsDialog(alarms::TAlarmKeeper& keeper, const TAddressManager& book,
                         QWidget* parent = nullptr);

    // The device shown (a number of the book), -1 when the book is empty.
    int Device() const;
    void SelectDevice(int device);
    // Takes the fields; true when the keeper kept them. lbMessage says what happened.
    bool Apply();
    // The book changed: its devices again in the list.
    void FillDevices();

    QComboBox* cbDevice = nullptr;
    QCheckBox* chEnabled = nullptr;
    QComboBox* cbUnit = nullptr;
    QCheckBox* chLowLow = nullptr;
    QLineEdit* edLowLow = nullptr;
    QCheckBox* chLow = nullptr;
    QLineEdit* edLow = nullptr;
    QCheckBox* chHigh = nullptr;
    QLineEdit* edHigh = nullptr;
    QCheckBox* chHighHigh = nullptr;
    QLineEdit* edHighHigh = nullptr;
    QLineEdit* edDeadband = nullptr;
    QSpinBox* seDelay = nullptr;
    QCheckBox* chTempLow = nullptr;
    QLineEdit* edTempLow = nullptr;
    QCheckBox* chTempHigh = nullptr;
    QLineEdit* edTempHigh = nullptr;
    QLineEdit* edTempDeadband = nullptr;
    QCheckBox* chDeviceStatus = nullptr;
    QSpinBox* seNoAnswer = nullptr;
    QCheckBox* chSound = nullptr;
    QLabel* lbMessage = nullptr;
    QPushButton* btApply = nullptr;
    QPushButton* btClose = nullptr;

private:
    void ShowDevice();
    void FillUnits(int device);
    void ShowMessage(const QString& text, bool error);

    alarms::TAlarmKeeper& keeper_;
    const TAddressManager& book_;
};
