// TfmScan, "Поиск приборов": shows the line scan of the address dialog as it runs (progress,
// the time a silent line takes, the devices found with the device number each already has) and
// hands back the analyser the operator picks. The scan itself is TScanRunner's.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAddressManager;
class TDataManager;
class TScanRunner;

class TfmScan : public QDialog {
    Q_OBJECT
public:
    TfmScan(TDataManager& engine, const TAddressManager& book, QWidget* parent = nullptr);
    ~TfmScan() override;

    // Shows the dialog (modal to its parent window, without blocking the caller) and starts a
    // new scan; while a stopped scan still finishes its exchange, the new one starts after it.
    void StartScan();

    QLabel* lbNote = nullptr;     // how long a silent line takes
    QLabel* lbProgress = nullptr; // "Адрес 5 (6 из 16)", then the summary
    QProgressBar* pbProgress = nullptr;
    // "Адрес опроса", "Серийный номер", "Тип прибора", "Номер прибора"; other makers' devices
    // are listed disabled.
    QTreeWidget* lvDevices = nullptr;
    QPushButton* btStop = nullptr;  // "Остановить"
    QPushButton* btPick = nullptr;  // "Выбрать"
    QPushButton* btClose = nullptr; // "Закрыть"

    TScanRunner& Runner() { return *runner_; }

signals:
    // The operator picked an analyser: its serial number (six hexadecimal digits) and kind name
    // ("ЛМ-310", "ЛМ-320", or empty when the scan did not learn it).
    void Picked(const QString& serial, const QString& kindName);

protected:
    void done(int result) override;

private:
    void ShowProgress();
    void FillList();
    void PickItem(QTreeWidgetItem* item);
    void UpdateButtons();

    const TAddressManager& book_;
    TScanRunner* runner_;
    bool startPending_ = false;
};
