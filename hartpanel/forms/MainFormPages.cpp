// The "Контроль" and "Настройка" pages of the main window and the address dialog: TfmMain's
// side of them. The pages themselves are TModePages (ModePages.h).
#include "MainForm.h"

#include "AppObjects.h"
#include "ControlPage.h"
#include "GraphicControl.h"
#include "Labelling.h"
#include "ModePages.h"
#include "OverviewPage.h"
#include "Project.h"
#include "SetAddrForm.h"
#include "SettingsPage.h"
#include "ViewManager.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>

// Joins the mode pages, the view manager and the main window. Connect fills the links with raw
// pointers to the shared objects and with lambdas that ask the form at the moment of the call,
// then creates the address dialog if there is none yet. BuildModePages starts Pages with empty
// links, so they are of use only after Connect. The form's short methods at the end forward to
// Pages and do nothing while it is null.
void TModePages::Connect(TAppObjects& app, TfmMain& form) {
    links_.DataManager = app.DataManager.get();
    links_.Addresses = app.AddressBook.get();
    links_.Project = app.Model;
    links_.ViewManager = app.View;
    links_.CurrentDevice = [&form] { return form.CurrentDevice(); };
    links_.DeviceList = [&form]() -> QWidget* { return form.cbNum; };
    links_.PageControl = [&form]() -> QWidget* { return form.pcMode; };
    links_.FilesFolder = form.ProgramFolder();
    if (links_.ViewManager)
        links_.ViewManager->SetMainForm(&form);
    if (!SetAddr && app.AddressBook && app.DataManager) {
        // The form is the dialog's parent and deletes it. A repeated Connect renews the links but
        // keeps this dialog, with the address book and data manager it was first given.
        SetAddr = new TfmSetAddr(*app.AddressBook, *app.DataManager,
                                 form.ProgramFolder() + QStringLiteral("/devaddr.adr"), &form);
        SetAddr->SetProgress(&Progress);
        SetAddr->OnApplied = [&form] { form.cbNumChange(); };
        SetAddr->OnHelp = [&form](int kind) {
            // Kind 1 gets the first manual, any other value the second. The action is triggered
            // rather than its handler called, so a disabled action stays without effect.
            QAction* help = kind == 1 ? form.actHelp1 : form.actHelp2;
            if (help)
                help->trigger();
        };
    }
}

// Null detaches the view manager. Otherwise the address of Pages is taken here and now, so Pages
// must exist before this call, and the call must be repeated if Pages is ever replaced.
void TViewManager::SetMainForm(TfmMain* form) {
    if (!form) {
        Attach(nullptr, nullptr, nullptr);
        return;
    }
    Attach(
        form->Pages.get(), [form] { return form->CurrentDevice(); },
        [form](const TMeasItem& record) { form->ShowMeasurement(record); });
}

void TfmMain::BuildModePages() {
    // The constructor then connects the pages to the shared objects (TModePages::Connect).
    Pages = std::make_unique<TModePages>(TModePagesLinks{}, tsControl, tsCalibrate);
}

void TfmMain::NameAndOrderControls() {
    // The tab sets are named for what they choose; their tabs speak their own texts.
    pcMode->tabBar()->setAccessibleName(QStringLiteral("Режим работы"));
    tsView->setAccessibleName(QStringLiteral("Вид измерений"));

    QList<QWidget*> order = {pcMode,       edStateData,    edStateUnits,
                             edStateTemp,  edStateCurrent, edStatePercent,
                             edStateState, edStateTime,    lvTable};
    // The names must match those given in BuildChartPage: findChild returns null for an unknown
    // one, and that null would go into the list.
    for (const char* button : {"btFit", "btZoomOut", "btZoomIn", "btSaveBmp"})
        order.append(tbChart->findChild<QWidget*>(QString::fromLatin1(button)));
    order << cbGraphUnits << Chart;
    if (Pages)
        order << Pages->Control->ReadingOrder() << Pages->Settings->ReadingOrder();
    // Used without a test, unlike Pages, so the overview page has to be built before this method
    // runs.
    order << tsOverview->View();
    order << cbNum << edDevice << edPeriod << tsView;
    a11y::SetReadingOrder(order);
}

void TfmMain::RefreshControlPage() {
    if (Pages)
        Pages->RefreshControlPage();
}

void TfmMain::ShowStoredSettings() {
    if (Pages)
        Pages->ShowStoredSettings();
}

void TfmMain::ClearControlPage() {
    if (Pages)
        Pages->ClearControlPage();
}

void TfmMain::ClearSettingsPage() {
    if (Pages)
        Pages->ClearSettingsPage();
}

void TfmMain::ShowSetAddrDialog() {
    // The dialog exists only if Connect had both an address book and a data manager; exec blocks
    // here until it is closed.
    if (Pages && Pages->SetAddr)
        Pages->SetAddr->exec();
}
