// "Отчёт": the period report of one device. The operator chooses the device of the address
// book and the days; "Сохранить PDF…" and "Печать…" read those days of the archive on a worker
// thread (the window stays free), add the alarm events and the changes of the analyser, draw the
// readings as the history chart does, and save or print the document (hartreport).
#pragma once

#include "ReportDocument.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPagedPaintDevice;
class QPushButton;
class QThread;

namespace history {
struct TResult;
}

struct TReportDevice {
    int Number = 0;
    bool Lm320 = false;
    report::TDeviceInfo Info;
};

class TReportWindow : public QWidget {
    Q_OBJECT
public:
    TReportWindow(std::vector<TReportDevice> devices, const QString& archiveFolder,
                  QWidget* parent = nullptr);
    ~TReportWindow() override;

    // Where the alarm events and the changes of a device over the days come from; nullopt (or no
    // source) when the program keeps none for it. Called on the window thread.
    template <class T>
    using TSource = std::function<std::optional<std::vector<T>>(
        int device, const QDate& from, const QDate& to, QStringList* warnings)>;
    TSource<report::TAlarmLine> AlarmSource;
    TSource<report::TChangeLine> ChangeSource;
    // The alarm kinds of a device still active when a day begins (raised before it).
    std::function<std::vector<int>(int device, const QDate& day)> AlarmsActiveAtStart;

    void SetDevice(int number);
    void SetRange(const QDate& from, const QDate& to);

    // Reads the days and saves the report to the file (Finished tells how it went).
    void SaveTo(const QString& fileName);
    // Reads the days and paints the report on the device (a printer chosen by the operator, or
    // a PDF printer in a test); the device must live until Finished.
    void PrintTo(QPagedPaintDevice* device);
    bool IsBusy() const { return worker_ != nullptr; }
    QString StatusText() const;

signals:
    void Finished(bool ok, const QString& message);

private:
    void BuildLayout();
    void QuickRange(int days, int back);
    void ChooseFileAndSave();
    void ChoosePrinterAndPrint();
    // Starts the load; `done` runs on the window thread with the composed report.
    void Compose(std::function<void(const report::TReportInput&)> done);
    void LoadFinished();
    report::TReportInput Input(const std::shared_ptr<const history::TResult>& loaded) const;
    QImage ChartPicture(const std::shared_ptr<const history::TResult>& loaded,
                        const report::TFigures& figures) const;
    void Done(bool ok, const QString& message);

    std::vector<TReportDevice> devices_;
    QString archiveFolder_;
    QComboBox* device_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QLabel* status_ = nullptr;

    QThread* worker_ = nullptr;
    std::shared_ptr<history::TResult> pending_;
    std::function<void(const report::TReportInput&)> done_;
    // What the load was asked for (the choice may change while it runs).
    int requestedDevice_ = -1;
    QDate requestedFrom_, requestedTo_;
};
