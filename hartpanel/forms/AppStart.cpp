#include "AppStart.h"

#include "AppFolders.h"
#include "AppObjects.h"
#include "Comm32.h"
#include "LM_310.h"
#include "LineSettings.h"
#include "MainForm.h"
#include "MqttStatusLabel.h"
#include "PortChooserDialog.h"
#include "SerialPorts.h"
#include "SessionKeeper.h"
#include "SignalPipe.h"
#include "UserDialogs.h"
#include "ViewManager.h"

#include <QApplication>
#include <QTimer>

#include <memory>

bool CreateSharedObjects(TAppObjects& app, const TDataManagerOptions& link) {
    return CreateSharedObjects(app, link, {});
}

bool CreateSharedObjects(TAppObjects& app, const TDataManagerOptions& link,
                         const std::function<bool(const QString& reason)>& rebind) {
    for (;;) {
        try {
            app.CreateLinkLayer(link);
            break;
        } catch (const ECommsError& e) {
            app.Shutdown();
            if (rebind) {
                if (rebind(e.Message()))
                    continue;
                return false;
            }
            // The program ends before any window: the class library's fatal box.
            UserDialogs().Error(QStringLiteral("Application Error"),
                                QStringLiteral("ECommsError: %1").arg(e.Message()));
            return false;
        }
    }
    TProject& project = AttachAnalyserModel(app);
    app.AttachViewManager(
        std::make_unique<TViewManager>(*app.DataManager, *app.AddressBook, project));
    return true;
}

int RunHartpanel(const TStartOptions& options) {
    TAppObjects app;
    if (!CreateSharedObjects(app, options.Link, options.RebindAfterOpenFailure))
        return 1;
    int code = 0;
    {
        // Creating the window loads the address book and creates the address dialog.
        TfmMain window(app, options.ProgramFolder);
        if (!options.ManualFolders.isEmpty())
            window.SetManualFolders(options.ManualFolders);
        // A termination signal (the session ending, kill, Ctrl-C in the starting terminal)
        // closes the window like the operator would, so the day's records still reach the
        // archive, but without a box nobody would answer.
        TSignalPipe closer([&window](int) {
            window.CloseBySignal();
            QApplication::quit();
        });
        // Records also go to an MQTT broker when the window's folder of files holds mqtt.ini
        // (once a signal would close the window: others take "online" to mean it runs). The
        // station keeps the publisher; the window shows its state.
        AttachMqttPublisher(window, app);
        // The journal's readings, today's archive and the last session come back before the
        // window shows; polls that ran resume at once once it is shown.
        TSessionKeeper session(window);
        window.show();
        QTimer::singleShot(0, &session, [&session] { session.Resume(); });
        if (options.OnShown)
            QTimer::singleShot(0, &window, [&window, &options] { options.OnShown(window); });
        QObject::connect(qApp, &QApplication::lastWindowClosed, qApp, &QApplication::quit);
        code = QApplication::exec();
        // A window closed by quitting the loop still writes its archive.
        window.close();
        window.SaveLateRecords();
    }
    app.Shutdown();
    return code;
}

TStartOptions StartOptionsFor(const appfiles::TFolders& folders) {
    TStartOptions options;
    // The modem line of each port, from Ports.ini beside the port links, read at each opening;
    // a value that cannot be used leaves the default and a warning.
    options.Link.LineControl = [](int port) {
        comm32::TLineControl control;
        QString error;
        if (!serialports::ReadLineSettings(TComm32::LinkFolder(), port, control, &error))
            qWarning("%s", qUtf8Printable(error));
        return control;
    };
    if (folders.Mode != appfiles::TMode::Installed)
        return options; // everything in the program's folder
    QString error;
    if (!appfiles::MakeFilesFolder(folders, &error))
        UserDialogs().Error(QStringLiteral("ЛМ-3 HART"), error);
    TComm32::SetLinkFolder(folders.Files);
    options.ProgramFolder = folders.Files;
    options.ManualFolders = folders.Manuals;
    // A fresh installation has no port bound yet: offer the devices instead of ending.
    const int port = options.Link.InitialPort;
    options.RebindAfterOpenFailure = [port](const QString& reason) {
        QString notice = QStringLiteral("Порт COM%1 не открылся: %2\nВыберите устройство для "
                                        "него или нажмите «Отмена», чтобы закрыть программу.")
                             .arg(port)
                             .arg(reason);
        for (;;) {
            const std::optional<QString> device =
                portchooser::ChooseDevice(port, TComm32::LinkFolder(), notice, nullptr);
            if (!device)
                return false;
            QString bindError;
            if (serialports::BindPort(TComm32::LinkFolder(), port, *device, &bindError))
                return true;
            notice = bindError;
        }
    };
    return options;
}
