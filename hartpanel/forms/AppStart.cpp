#include "AppStart.h"

#include "AppObjects.h"
#include "Comm32.h"
#include "LM_310.h"
#include "MainForm.h"
#include "UserDialogs.h"
#include "ViewManager.h"

#include <QApplication>
#include <QTimer>

#include <memory>

bool CreateSharedObjects(TAppObjects& app, const TDataManagerOptions& link) {
    try {
        app.CreateLinkLayer(link);
    } catch (const ECommsError& e) {
        // The program ends before any window: the class library's fatal box.
        UserDialogs().Error(QStringLiteral("Application Error"),
                            QStringLiteral("ECommsError: %1").arg(e.Message()));
        app.Shutdown();
        return false;
    }
    TProject& project = AttachAnalyserModel(app);
    app.AttachViewManager(
        std::make_unique<TViewManager>(*app.DataManager, *app.AddressBook, project));
    return true;
}

int RunHartpanel(const TStartOptions& options) {
    TAppObjects app;
    if (!CreateSharedObjects(app, options.Link))
        return 1;
    int code = 0;
    {
        // Creating the window loads the address book and creates the address dialog.
        TfmMain window(app, options.ProgramFolder);
        window.show();
        if (options.OnShown)
            QTimer::singleShot(0, &window, [&window, &options] { options.OnShown(window); });
        QObject::connect(qApp, &QApplication::lastWindowClosed, qApp, &QApplication::quit);
        code = QApplication::exec();
        // A window closed by quitting the loop still writes its archive.
        window.close();
    }
    app.Shutdown();
    return code;
}
