// Takes the README's pictures of hartpanel: the real main window against the simulator, offscreen.
// Usage: hartpanel_screenshots OUTPUT_FOLDER
#include "AlarmKeeper.h"
#include "AlarmListWindow.h"
#include "AppObjects.h"
#include "AppStart.h"
#include "DataCore.h"
#include "GraphicControl.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "QtTranslation.h"
#include "SimFixture.h"
#include "TaskList.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InstallQtRussian(application);
    QLoggingCategory::setFilterRules(QStringLiteral("hart.*=false"));
    const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(output);

    QTemporaryDir folder;
    // Address book: 0 = ЛМ-310 0A1B2C "цех 1", 1 = ЛМ-320 0B2C3D "котельная".
    {
        QFile book(folder.filePath("devaddr.adr"));
        if (!book.open(QIODevice::WriteOnly))
            return 1;
        book.write(QByteArray::fromHex("02000000"
                                       "00000000"
                                       "06000000CBCC2D333130"
                                       "06000000304131423243"
                                       "05000000F6E5F52031"
                                       "01000000"
                                       "06000000CBCC2D333230"
                                       "06000000304232433344"
                                       "09000000EAEEF2E5EBFCEDE0FF"));
    }
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0B2C3D:2"};
    config.linkPath = folder.filePath("COM1").toStdString();
    lmsim::SimProcess sim(config);

    TStartOptions options;
    options.ProgramFolder = folder.path();
    const QString dir = folder.path();
    options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
    options.Link.SendPause = 5;
    int saved = 0;
    options.OnShown = [&](TfmMain& window) {
        window.resize(820, 720);
        // Readings a few seconds apart, so the simulator's values drift a little.
        for (int i = 0; i < 12; ++i) {
            Ui(window).actRefresh()->trigger();
            QTimer pause;
            QEventLoop loop;
            QTimer::singleShot(400, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const char* names[] = {"hartpanel-measurement.png", "hartpanel-table.png",
                               "hartpanel-chart.png"};
        // The table shows a few selected rows, as after a click with Shift.
        for (int row = 3; row < 6 && row < Ui(window).lvTable()->topLevelItemCount(); ++row)
            Ui(window).lvTable()->topLevelItem(row)->setSelected(true);
        for (int page = 0; page < 3; ++page) {
            Ui(window).tsView()->setCurrentIndex(page);
            QApplication::processEvents();
            if (window.grab().save(output + QLatin1Char('/') + QLatin1String(names[page])))
                ++saved;
        }

        // The overview: the ЛМ-310 past its H limit (an alarm), the ЛМ-320 read once with a
        // one-second period, so its reading is old two seconds later.
        alarms::TDeviceAlarmSettings limits;
        limits.Enabled = true;
        limits.ValueUnitKind = 0;
        limits.High = 7.2;
        limits.Deadband = 0.05;
        window.Alarms()->SetSettings(0, limits);
        sim.Control("set 0A1B2C pv 7.31");
        TTask* lm320 = window.App().TaskList->AddTask(1, 0);
        lm320->Poll();
        lm320->SetInterval(1000);
        {
            QEventLoop loop;
            QTimer::singleShot(3500, &loop, &QEventLoop::quit);
            loop.exec();
        }
        Ui(window).actRefresh()->trigger();
        // The overview as on an operator's screen, wide enough for every column.
        window.resize(1280, 520);
        window.findChild<QAction*>("actOverview")->trigger();
        QApplication::processEvents();
        if (window.grab().save(output + QStringLiteral("/hartpanel-overview.png")))
            ++saved;
        window.findChild<QAction*>("actAlarmList")->trigger();
        if (auto* list = window.findChild<TAlarmListWindow*>()) {
            list->resize(760, 420);
            QApplication::processEvents();
            if (list->grab().save(output + QStringLiteral("/hartpanel-alarms.png")))
                ++saved;
            list->close();
        }
        window.close();
    };
    const int code = RunHartpanel(options);
    std::printf("%d pictures in %s\n", saved, qPrintable(output));
    return code == 0 && saved == 5 ? 0 : 1;
}
