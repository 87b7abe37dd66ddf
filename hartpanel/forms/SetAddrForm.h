// TfmSetAddr, "Установка адреса": binds a device number to an analyser by its serial number,
// kind and comment, saves the address book and checks that the analyser answers command 0.
// Nothing is written into the analyser: the device number is a name kept by this program. A
// change of the entry is asked first ("Записать" / "Отмена") and goes into the device's change
// record beside the address book, with whether the analyser answered the check.
// "Найти…" scans the line for analysers; picking one fills the serial number and the kind.
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

namespace changes {
struct TWriteResult;
} // namespace changes

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class TAddressManager;
class TDataManager;
class TSequenceProgress;
class TfmScan;

class TfmSetAddr : public QDialog {
    Q_OBJECT
public:
    // addressFile: the path "devaddr.adr" is saved to after every change.
    TfmSetAddr(TAddressManager& addresses, TDataManager& dataManager, QString addressFile,
               QWidget* parent = nullptr);

    QComboBox* cbNum = nullptr;  // "0" … "15"; only the listed numbers can be chosen
    QLineEdit* edSN = nullptr;   // serial number, hexadecimal
    QLineEdit* edID = nullptr;   // long address, read-only
    QComboBox* cbType = nullptr; // "ЛМ-310", "ЛМ-320"; only these kinds can be chosen
    QLineEdit* edComment = nullptr;
    QPushButton* btOK = nullptr;     // "Применить"
    QPushButton* BitBtn2 = nullptr;  // "Справка"
    QPushButton* btCancel = nullptr; // "Прервать", shown while the check runs
    QPushButton* btFind = nullptr;   // "Найти…"
    QAction* actApply = nullptr;

    // Run after an entry was stored (the main window shows the new entry).
    std::function<void()> OnApplied;
    // Opens the manual of a kind: 1 for ЛМ-310, 2 for ЛМ-320.
    std::function<void(int)> OnHelp;

    void cbNumChange();
    void actApplyUpdate();
    void actApplyExecute();
    void BitBtn2Click();
    // Opens the scan dialog and starts a scan of the line.
    void btFindClick();
    // The scan dialog, once "Найти…" has opened it; null before.
    TfmScan* ScanDialog() const { return scan_; }

    // Where the check after "Применить" shows its step and learns of a cancel (the main
    // window's status bar); the dialog has one of its own until then.
    void SetProgress(TSequenceProgress* progress) {
        if (progress)
            progress_ = progress;
    }
    // While the check runs, Esc (and closing the window) ends the check instead.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAddressManager& addresses_;
    TDataManager& dataManager_;
    QString addressFile_;
    bool applying_ = false;
    TSequenceProgress* progress_;
    TfmScan* scan_ = nullptr;

    void ScanPicked(const QString& serial, const QString& kindName);
    // The change record's lines of an assignment; a failed append in a box.
    void RecordAssignment(int number, const QString& serial,
                          const std::vector<changes::TWriteResult>& results);
};
