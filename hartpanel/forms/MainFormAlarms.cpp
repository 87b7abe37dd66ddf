// The main window's "Тревоги" menu: the overview page, the alarm list and the "Уставки" dialog,
// each a window of its own that blocks nothing (an alarm never stops the polls or another
// dialog), and the sound of a raised alarm when the operator wants it.
#include "MainForm.h"

#include "AlarmKeeper.h"
#include "AlarmListWindow.h"
#include "AlarmSettingsDialog.h"
#include "AppObjects.h"
#include "OverviewPage.h"
#include "Station.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>

namespace {

// Shows a window of its own kind once: brought to the front when it is open already.
template <typename TWindow> bool RaiseOpen(QWidget& owner) {
    auto* window = owner.findChild<TWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window)
        return false;
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

} // namespace

void TfmMain::BuildAlarmMenu() {
    QMenu* menu = menuBar()->addMenu(QStringLiteral("Тревоги"));
    actOverview = menu->addAction(QStringLiteral("Обзор приборов"));
    actOverview->setObjectName(QStringLiteral("actOverview"));
    actOverview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    actOverview->setToolTip(
        QStringLiteral("Все приборы в одной таблице: последние показания, связь, тревоги"));
    addAction(actOverview);
    connect(actOverview, &QAction::triggered, this, [this] {
        pcMode->setCurrentWidget(tsOverview);
        tsOverview->View()->setFocus();
    });

    QAction* list = menu->addAction(QStringLiteral("Список тревог…"));
    list->setObjectName(QStringLiteral("actAlarmList"));
    list->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    list->setToolTip(QStringLiteral("Активные тревоги и события за сегодня; квитирование"));
    addAction(list);
    connect(list, &QAction::triggered, this, [this] { ShowAlarmList(); });

    QAction* settings = menu->addAction(QStringLiteral("Уставки…"));
    settings->setObjectName(QStringLiteral("actAlarmSettings"));
    settings->setToolTip(QStringLiteral("Уставки тревог текущего прибора"));
    addAction(settings);
    connect(settings, &QAction::triggered, this, [this] { ShowAlarmSettings(); });
    for (QAction* action : {list, settings})
        action->setEnabled(alarms_ != nullptr);
}

void TfmMain::ListenToAlarms() {
    if (!alarms_)
        return;
    // A raised alarm beeps when the operator asked for it; nothing waits for anybody.
    const QPointer<TfmMain> self(this);
    alarms_->AddListener([self](const alarms::TAlarmEvent& event) {
        if (self && event.Transition == alarms::TTransition::Raised && self->alarms_ &&
            self->alarms_->Options().Sound)
            QApplication::beep();
    });
}

void TfmMain::ShowAlarmList() {
    if (!alarms_ || !app_.AddressBook || RaiseOpen<TAlarmListWindow>(*this))
        return;
    auto* window = new TAlarmListWindow(*alarms_, *app_.AddressBook, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void TfmMain::ShowAlarmSettings() {
    if (!alarms_ || !app_.AddressBook)
        return;
    if (auto* open = findChild<TAlarmSettingsDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        open->FillDevices();
        open->SelectDevice(CurrentDevice());
        RaiseOpen<TAlarmSettingsDialog>(*this);
        return;
    }
    auto* dialog = new TAlarmSettingsDialog(*alarms_, *app_.AddressBook, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SelectDevice(CurrentDevice());
    dialog->show();
}
