// The main window's "Архив" menu: "История…" (Ctrl+H) opens one history window over the
// program's own archive and the devices of the address book; "Отчёт…" follows it.
#include "AddressManager.h"
#include "AppObjects.h"
#include "DeviceKinds.h"
#include "HistoryWindow.h"
#include "MainForm.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>

// Builds the archive menu and opens the history window from it. A click raises the history window
// if one is open; otherwise the address book is copied into a device list for a new one. The list
// is a snapshot, so later changes of the address book show only after the window is closed and
// opened again.
void TfmMain::BuildHistoryMenu() {
    QMenu* menu = menuBar()->addMenu(QStringLiteral("Архив"));
    QAction* open = menu->addAction(QStringLiteral("История…"));
    open->setObjectName(QStringLiteral("actHistory"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    open->setToolTip(QStringLiteral("Показания прошлых дней из архива: график и таблица"));
    // The main window gets the action as well, so the shortcut does not hang on the menu alone.
    addAction(open);
    connect(open, &QAction::triggered, this, [this] {
        if (auto* window = findChild<THistoryWindow*>()) {
            window->show();
            window->raise();
            window->activateWindow();
            return;
        }
        std::vector<THistoryDeviceEntry> devices;
        if (app_.AddressBook)
            for (int i = 0; i < app_.AddressBook->Count(); ++i) {
                const TAddressItem& item = app_.AddressBook->Items(i);
                // Number 4, kind K and comment C give "4: K (C)"; without a comment the name stays
                // "4: K".
                QString name = QStringLiteral("%1: %2").arg(item.DeviceNumber).arg(item.KindName);
                if (!item.Comment.isEmpty())
                    name += QStringLiteral(" (%1)").arg(item.Comment);
                devices.push_back(
                    {item.DeviceNumber, item.DeviceClass == TDevice_LM_320::Class(), name});
            }
        auto* window = new THistoryWindow(
            std::move(devices), QDir(programFolder_).filePath(QStringLiteral("Архив")), this);
        // Closing destroys the window, so the next click finds none and builds a fresh list.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    });
    AddReportAction(menu);
}
