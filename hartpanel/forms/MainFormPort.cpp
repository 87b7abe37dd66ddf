// The port chooser of the main window: Прибор → Порт → "Выбрать устройство…".
#include "MainForm.h"

#include "AppObjects.h"
#include "Comm32.h"
#include "PortChooserDialog.h"
#include "SerialPorts.h"

#include <QAction>

void TfmMain::actChoosePortExecute() {
    const int port = actCOM2->isChecked() ? 2 : 1;
    const QString links = TComm32::LinkFolder();
    const std::optional<QString> device = portchooser::ChooseDevice(port, links, QString(), this);
    if (!device)
        return;
    QString error;
    if (!serialports::BindPort(links, port, *device, &error)) {
        ShowError(error);
        return;
    }
    // The port opens on the device just bound, at once; a failure is the action's error box.
    app_.DataManager->SetActive(false);
    app_.DataManager->SetActive(true);
}
