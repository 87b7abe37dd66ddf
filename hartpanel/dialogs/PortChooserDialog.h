// The dialog "Выбор устройства": the serial devices of this machine in a list, for binding one
// to a port number. The dialog only shows and hands back the choice; listing the devices and
// writing the link are SerialPorts.h's.
//
// A device that is in no list (a pseudo-terminal, a port of an unusual driver) can be typed
// under the list. Below that lies a settings area where further settings of the port's line are
// added (ChooseDevice puts the modem line there); they are shown and read back by whoever adds
// them.
#pragma once

#include "SerialPorts.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

class TPortChooserDialog : public QDialog {
    Q_OBJECT
public:
    // portNumber: the port the chosen device will stand for ("COM<portNumber>").
    explicit TPortChooserDialog(int portNumber, QWidget* parent = nullptr);

    // A line above the list, e.g. why the port did not open; hidden when empty.
    void SetNotice(const QString& text);
    // Fills the list; the row of the device the port is bound to now (`bound`, a path or the
    // device node it leads to) is selected.
    void SetDevices(const std::vector<serialports::TSerialDevice>& devices, const QString& bound);
    // Where "Обновить" lists the devices from (a test root; empty: this machine).
    void SetSystemRoot(const QString& root) { root_ = root; }
    // The device typed under the list when there is one, else the path of the selected row;
    // empty when neither.
    QString SelectedDevice() const;
    // The settings area under the list.
    QVBoxLayout* SettingsArea() const { return settingsArea_; }

    QLabel* lbNotice = nullptr;
    QLabel* lbPort = nullptr;
    QTreeWidget* lvDevices = nullptr;
    QLineEdit* edOther = nullptr;
    QPushButton* btRefresh = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void Refresh();
    void UpdateButtons();

    int portNumber_;
    QString bound_;
    QString root_;
    QVBoxLayout* settingsArea_ = nullptr;
};

namespace portchooser {

// Shows the chooser for port `portNumber` (the devices of this machine, the present binding
// read from `linkFolder`, and the port's modem line from LineSettings.h under the list) and
// returns the chosen device path, or nothing when cancelled. The modem line is written back
// when the choice is accepted.
// A test installs its own chooser with SetChooser and never meets the modal dialog.
std::optional<QString> ChooseDevice(int portNumber, const QString& linkFolder,
                                    const QString& notice, QWidget* parent);

using TChooser = std::function<std::optional<QString>(int portNumber, const QString& notice)>;
// An empty chooser restores the dialog.
void SetChooser(TChooser chooser);

} // namespace portchooser
