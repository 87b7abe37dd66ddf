// "Журнал изменений": the change record of one device in a window of its own (not modal),
// newest first: time, user, setting, the value before, the value written, the outcome and the
// analyser's reply. The file is read when the window opens and on "Обновить".
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

class TChangeLogWindow : public QDialog {
    Q_OBJECT
public:
    TChangeLogWindow(QString filesFolder, QWidget* parent = nullptr);

    // Shows the record of the device (its number and its name for the title).
    void ShowDevice(int device, const QString& deviceText);
    // Reads the current device's file again.
    void Reload();

    QTreeWidget* Table() const { return table_; }
    int Device() const { return device_; }

private:
    QString filesFolder_;
    int device_ = -1;
    QTreeWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* reload_ = nullptr;
};
