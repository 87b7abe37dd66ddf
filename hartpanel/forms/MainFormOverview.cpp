// The main window's "Обзор" page: every device of the address book with its last reading, its
// age, the last exchange and the worst active alarm; a row opens its device. The rows are the
// window-free feed's (hartpanel/overview), which also decides the age the current-measurement
// panel shows.
#include "MainForm.h"

#include "AppObjects.h"
#include "FormIcons.h"
#include "OverviewFeed.h"
#include "OverviewPage.h"
#include "Station.h"

#include <QAction>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

void TfmMain::BuildOverview() {
    overview::TOverviewSources sources;
    sources.Book = app_.AddressBook.get();
    sources.Project = Project();
    sources.Tasks = app_.TaskList.get();
    sources.Engine = app_.DataManager.get();
    sources.Alarms = alarms_;
    overview_ = std::make_unique<overview::TOverviewFeed>(sources);
    connect(overview_.get(), &overview::TOverviewFeed::AgesChanged, this,
            [this] { ShowPanelAge(); });

    tsOverview = new TOverviewPage(*overview_);
    tsOverview->OnOpenDevice = [this](int device) { OpenDevice(device); };
    pcMode->addTab(tsOverview, formicons::ModeIcon(0), QStringLiteral("Обзор"));
}

void TfmMain::OpenDevice(int device) {
    if (device < 0 || device >= cbNum->count())
        return;
    cbNum->setCurrentIndex(device);
    tsView->setCurrentIndex(0);
    pcMode->setCurrentIndex(0);
}
