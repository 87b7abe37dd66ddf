// The main window's way to the analyser's configuration and its change record: the menu
// "Конфигурация" (save, compare, restore; TModePages, ModePagesConfig.cpp) and "Журнал
// изменений" (one window, showing the current device), and the record of changes made by
// another master.
#include "AddressManager.h"
#include "AppObjects.h"
#include "ChangeLogWindow.h"
#include "MainForm.h"
#include "ModePages.h"
#include "OtherMasterRecorder.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

// Adds the configuration menu and connects the window to the change record. Three entries run a
// TModePages operation through one helper that looks at Pages only when clicked, so the menu can
// be built before Pages exists. The fourth finds or creates the change log window and points it at
// the current device. The last step creates the recorder of another master's writes and registers
// it with DataManager; RemoveChangesObserver takes it off again and has to run before the recorder
// is destroyed.
void TfmMain::BuildChangesMenu() {
    QMenu* menu = menuBar()->addMenu(QStringLiteral("Конфигурация"));
    const auto add = [this, menu](const char* name, const QString& text, const QString& tip,
                                  auto run) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(tip);
        // The handler holds its own copy of run, because the helper's parameters are gone by the
        // time of a click.
        connect(action, &QAction::triggered, this, [this, run] {
            if (Pages)
                run(*Pages);
        });
        return action;
    };
    add("actSaveConfig", QStringLiteral("Сохранить конфигурацию…"),
        QStringLiteral("Прочитать все настройки прибора и сохранить их в файл"),
        [](TModePages& p) { p.SaveConfiguration(); });
    add("actCompareConfig", QStringLiteral("Сравнить с файлом…"),
        QStringLiteral("Сравнить сохранённую конфигурацию с настройками прибора"),
        [](TModePages& p) { p.CompareConfiguration(); });
    add("actRestoreConfig", QStringLiteral("Восстановить конфигурацию…"),
        QStringLiteral("Записать в прибор настройки из сохранённого файла"),
        [](TModePages& p) { p.RestoreConfiguration(); });
    menu->addSeparator();
    QAction* log = menu->addAction(QStringLiteral("Журнал изменений"));
    log->setObjectName(QStringLiteral("actChangeLog"));
    log->setToolTip(QStringLiteral("Что и кем записывалось в текущий прибор"));
    connect(log, &QAction::triggered, this, [this] {
        // The window is created as a child of this one, and that parentage is the only record of
        // it: a later click finds it here by type and reuses it.
        auto* window = findChild<TChangeLogWindow*>();
        if (!window)
            window = new TChangeLogWindow(programFolder_, this);
        const int device = CurrentDevice();
        const TAddressItem* item = CurrentEntry();
        // With no address entry the title is the bare number. The two strings go in through one
        // arg call, so a percent sign in the kind name is not taken for a placeholder.
        window->ShowDevice(
            device,
            item ? QStringLiteral("%1 (%2, %3)").arg(device).arg(item->KindName, item->SerialNumber)
                 : QString::number(device));
        window->show();
        window->raise();
        window->activateWindow();
    });

    if (app_.AddressBook && app_.DataManager) {
        otherMaster_ = std::make_unique<changes::TOtherMasterRecorder>(
            *app_.AddressBook, programFolder_, [this](const QString& error) {
                // Queued against the window, so a report still waiting when the window goes is
                // dropped with it.
                QMetaObject::invokeMethod(
                    this, [this, error] { ShowError(error); }, Qt::QueuedConnection);
            });
        // DataManager is given a raw pointer while otherMaster_ keeps the ownership.
        app_.DataManager->AddObserver(otherMaster_.get());
    }
}

void TfmMain::RemoveChangesObserver() {
    if (otherMaster_ && app_.DataManager)
        app_.DataManager->RemoveObserver(otherMaster_.get());
}
