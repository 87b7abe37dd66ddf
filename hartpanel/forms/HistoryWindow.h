// "История": earlier days of the archive in a chart and a table. The operator ticks devices,
// chooses the days (or a quick choice) and the archive folder (the program's own by default);
// the days are read on a worker thread with a progress bar and "Отмена", the window staying
// free meanwhile. Damaged lines are counted, files that cannot be read are named.
#pragma once

#include "HistoryLoader.h"

#include <QDate>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;
class QTabWidget;
class QThread;
class THistoryChart;
class THistoryTableModel;

struct THistoryDeviceEntry {
    int Number = 0;
    bool Lm320 = false;
    QString Name; // as the list, the legend and the table show it
};

class THistoryWindow : public QWidget {
    Q_OBJECT
public:
    // `devices`: those of the address book; folders of other device numbers found in the
    // archive folder join them.
    THistoryWindow(std::vector<THistoryDeviceEntry> devices, const QString& archiveFolder,
                   QWidget* parent = nullptr);
    ~THistoryWindow() override;

    void SetArchiveFolder(const QString& folder);
    QString ArchiveFolder() const { return archiveFolder_; }
    void SetRange(const QDate& from, const QDate& to);
    // Ticks exactly the devices with these numbers.
    void SetChecked(const std::vector<int>& numbers);
    // Reads the chosen days of the ticked devices (a load under way is cancelled first).
    void Load();
    void CancelLoad();
    bool IsLoading() const { return worker_ != nullptr; }

    THistoryChart* Chart() const { return chart_; }
    THistoryTableModel* TableModel() const { return model_; }
    QTableView* Table() const { return table_; }
    QComboBox* TableDevice() const { return tableDevice_; }
    QString StatusText() const;
    // The table's selected rows, or all of them when none is selected, as the export file.
    bool ExportTo(const QString& fileName, QString* reason) const;

signals:
    void Loaded();

private:
    void BuildLayout();
    void FillDevices();
    void QuickRange(int days, int back);
    void ChooseFolder();
    void LoadFinished();
    void ExportTable();
    void SavePicture();
    void FillQuantities();
    void ShowChecked();

    std::vector<THistoryDeviceEntry> book_;
    std::vector<THistoryDeviceEntry> devices_; // the list's rows
    QString archiveFolder_;
    std::vector<history::TDevice> requested_;
    std::shared_ptr<const history::TResult> result_;

    QListWidget* deviceList_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* status_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QComboBox* quantity_ = nullptr;
    THistoryChart* chart_ = nullptr;
    QComboBox* tableDevice_ = nullptr;
    QTableView* table_ = nullptr;
    THistoryTableModel* model_ = nullptr;

    QThread* worker_ = nullptr;
    int generation_ = 0; // of the latest load
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<history::TResult> pending_;
};
