// The main window's way to the period report: "Архив" → "Отчёт…" (Ctrl+R) opens one report
// window over the program's own archive, alarm files and change records and the devices of the
// address book.
#include "AddressManager.h"
#include "AppObjects.h"
#include "DeviceKinds.h"
#include "MainForm.h"
#include "ReportSources.h"
#include "ReportWindow.h"

#include <QAction>
#include <QDir>
#include <QMenu>

// Adds the report action and opens the report window from it. A click raises the window if it is
// open; otherwise a new one gets a copy of the address book, the archive folder and three
// callbacks that fetch alarm and change data for a device and dates when called. The callbacks and
// the device are set before show, so they are in place when the window appears.
void TfmMain::AddReportAction(QMenu* menu) {
    QAction* open = menu->addAction(QStringLiteral("Отчёт…"));
    open->setObjectName(QStringLiteral("actReport"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    open->setToolTip(QStringLiteral("Отчёт за период по прибору: PDF или печать"));
    addAction(open);
    connect(open, &QAction::triggered, this, [this] {
        // A window already open keeps the device it shows; the current device is passed on only to
        // a new one.
        if (auto* window = findChild<TReportWindow*>()) {
            window->show();
            window->raise();
            window->activateWindow();
            return;
        }
        std::vector<TReportDevice> devices;
        if (app_.AddressBook)
            for (int i = 0; i < app_.AddressBook->Count(); ++i) {
                const TAddressItem& item = app_.AddressBook->Items(i);
                // The flag is true for the LM_320 class alone, so an entry of another class goes
                // in as false.
                devices.push_back(
                    {item.DeviceNumber,
                     item.DeviceClass == TDevice_LM_320::Class(),
                     {item.DeviceNumber, item.KindName, item.SerialNumber, item.Comment}});
            }
        auto* window = new TReportWindow(
            std::move(devices), QDir(programFolder_).filePath(QStringLiteral("Архив")), this);
        // The callbacks copy this string and do not capture the main window, so they need nothing
        // of it when they run.
        const QString files = programFolder_;
        window->AlarmSource = [files](int device, const QDate& from, const QDate& to,
                                      QStringList* warnings) {
            return std::optional(report::AlarmLines(files, device, from, to, warnings));
        };
        window->ChangeSource = [files](int device, const QDate& from, const QDate& to,
                                       QStringList* warnings) {
            return std::optional(report::ChangeLines(files, device, from, to, warnings));
        };
        window->AlarmsActiveAtStart = [files](int device, const QDate& day) {
            return report::ActiveAtStart(files, device, day);
        };
        // The closed window is destroyed, so the next report starts from the address book as it is
        // then.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->SetDevice(CurrentDevice());
        window->show();
    });
}
