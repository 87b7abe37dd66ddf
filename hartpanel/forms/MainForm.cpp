// TfmMain: window frame, actions, menus, device selection, poll period and poll control, the
// current-measurement panel and page switching. The table and archive are MainFormTable.cpp,
// the chart page MainFormChart.cpp, help MainFormHelp.cpp, the two working pages MainFormPages.cpp.
#include "MainForm.h"

#include "AppFolders.h"
#include "AppObjects.h"
#include "Comm32.h"
#include "DailyArchive.h"
#include "DeviceKinds.h"
#include "Errors.h"
#include "FormIcons.h"
#include "GraphicControl.h"
#include "LM_310.h"
#include "Labelling.h"
#include "LinkStatusBar.h"
#include "MeasRows.h"
#include "ModePages.h"
#include "OtherMasterRecorder.h"
#include "OverviewFeed.h"
#include "PeriodInput.h"
#include "ScreenFit.h"
#include "Station.h"
#include "UnsavedArchive.h"
#include "UserDialogs.h"
#include "ViewManager.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QString kCaption = QStringLiteral("ЛМ-3 HART");

// Read-only rather than disabled: the value cannot be typed over, but it can still be selected and
// copied.
QLineEdit* StateEdit(QWidget* parent, const char* name) {
    auto* ed = new QLineEdit(parent);
    ed->setObjectName(QString::fromLatin1(name));
    ed->setReadOnly(true);
    QPalette p = ed->palette();
    p.setColor(QPalette::Text, Qt::blue);
    ed->setPalette(p);
    return ed;
}

// Widgets draw their text with different palette roles: a line edit with Text, a label with
// WindowText, button-like parts with ButtonText. Setting the three together lets one helper serve
// them. The widget's own palette is the starting point, so a background set by SetGreyBackground
// survives.
void SetTextColour(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
}

// The normal edit background, or the grey of a button face for a field that is off.
void SetGreyBackground(QLineEdit* ed, bool grey) {
    QPalette p = ed->palette();
    // The colours come from the application's palette, not from the field's own, whose Base may
    // already be grey from an earlier call. That is what lets a call with false restore the normal
    // background.
    const QPalette normal = QApplication::palette(ed);
    p.setColor(QPalette::Base,
               grey ? normal.color(QPalette::Button) : normal.color(QPalette::Base));
    ed->setPalette(p);
}

} // namespace

// Members are initialised in the order the class declares them, and station_ is built from app and
// programFolder_, so programFolder_ has to be declared before it. The body then works in a fixed
// order: actions and widgets, then signal connections and callbacks, then the address book, and
// last the first device selection and the station's start.
TfmMain::TfmMain(TAppObjects& app, const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), app_(app),
      programFolder_(programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                             : programFolder),
      station_(std::make_unique<station::TStation>(
          app, programFolder_, archive::UnsavedFolder(appfiles::UserDataFolder()))) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(kCaption);
    setWindowIcon(formicons::WindowIcon());
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    // The station's alarms: the overview's column, the alarm list, the limits and the sound.
    alarms_ = &station_->Alarms();
    BuildActions();
    BuildMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    pcMode = new QTabWidget(central);
    pcMode->setObjectName(QStringLiteral("pcMode"));
    tsMeas = new QWidget;
    tsMeas->setObjectName(QStringLiteral("tsMeas"));
    tsControl = new QWidget;
    tsControl->setObjectName(QStringLiteral("tsControl"));
    tsCalibrate = new QWidget;
    tsCalibrate->setObjectName(QStringLiteral("tsCalibrate"));
    // These positions are used as plain numbers elsewhere: pcModeChange and cbNumChange take 0 as
    // measurement, 1 as control and 2 as settings. A page inserted among the three would shift
    // them, so further pages belong after them.
    pcMode->addTab(tsMeas, formicons::ModeIcon(0), QStringLiteral("Измерение"));
    pcMode->addTab(tsControl, formicons::ModeIcon(1), QStringLiteral("Контроль"));
    pcMode->addTab(tsCalibrate, formicons::ModeIcon(2), QStringLiteral("Настройка"));
    BuildOverview();
    ListenToAlarms();
    // On a screen smaller than the pages need they scroll, and the bottom panel, the view tabs
    // and the status bar stay in the window.
    auto* pagesArea = new QScrollArea(central);
    pagesArea->setObjectName(QStringLiteral("saPages"));
    pagesArea->setFrameShape(QFrame::NoFrame);
    pagesArea->setFocusPolicy(Qt::NoFocus);
    pagesArea->setWidgetResizable(true);
    pagesArea->setWidget(pcMode);
    layout->addWidget(pagesArea, 1);

    pcMeas = new QStackedWidget(tsMeas);
    pcMeas->setObjectName(QStringLiteral("pcMeas"));
    auto* measLayout = new QVBoxLayout(tsMeas);
    measLayout->setContentsMargins(0, 0, 0, 0);
    measLayout->addWidget(pcMeas);
    BuildStatePage();
    BuildTablePage();
    BuildChartPage();

    // The call order fixes the layout: the scrolling pages were added above, the bottom panel
    // comes next, and the view tabs go under it.
    BuildBottomPanel(central);
    tsView = new QTabBar(central);
    tsView->setObjectName(QStringLiteral("tsView"));
    tsView->setShape(QTabBar::RoundedSouth);
    tsView->addTab(QStringLiteral("Текущее измерение"));
    tsView->addTab(QStringLiteral("Таблица"));
    tsView->addTab(QStringLiteral("График"));
    layout->addWidget(tsView);
    setCentralWidget(central);
    statusBar()->setSizeGripEnabled(true);

    BuildModePages();
    BuildStatusBar();
    NameAndOrderControls();
    FitToScreen();

    // Connected after the widgets are built and filled, because adding tabs and items changes the
    // current index and would run the handlers while parts of the window do not exist yet.
    connect(pcMode, &QTabWidget::currentChanged, this, [this] { pcModeChange(); });
    connect(tsView, &QTabBar::currentChanged, this, [this] { tsViewChange(); });
    connect(cbNum, &QComboBox::currentIndexChanged, this, [this] { cbNumChange(); });
    connect(edPeriod, &QLineEdit::textChanged, this,
            [this](const QString& t) { edPeriodChange(t); });

    if (app_.DataManager)
        app_.DataManager->OnObserverError = [this](const QString& message) { ShowError(message); };
    // The first timer poll after F2 that fails (an entry whose serial number is not
    // hexadecimal, a port that would not open) is shown like a failed F3.
    if (app_.TaskList)
        app_.TaskList->SetFailureReport(
            [this](int, const QString& message) { ShowError(message); });

    // What the station tells: a failed archive, the roll-over's emptying, readings at risk.
    station_->Events.ArchiveFailed = [this](const QString& reason) { ReportArchiveError(reason); };
    // The station empties its data by itself, so the table and the chart have to be emptied here
    // as well, or they would go on showing records that are gone.
    station_->Events.AllCleared = [this] {
        lvTable->clear();
        Chart->ClearPoints();
    };
    // An empty reason is passed on too: the status bar takes it as the news that readings are
    // being kept again.
    station_->Events.ReadingsAtRisk = [this](const QString& reason) {
        if (linkBar_)
            linkBar_->ShowReadingsAtRisk(reason);
    };

    // Start-up: the address book (the entries read before a damage stay; the window starts all
    // the same), the archive clock, the initial device.
    const QString bookError = station_->LoadAddressBook();
    if (!bookError.isEmpty())
        ShowError(bookError);
    // The address dialog is created now, so it opens on the loaded entry of device 0.
    if (Pages)
        Pages->Connect(app_, *this);
    // Called by hand, because index 0 was selected before the signal was connected and no change
    // will be reported for it. It needs the loaded address book, since CurrentEntry looks the
    // device up there.
    cbNumChange();
    pcModeChange();
    station_->Start();

    // The enabled state of the actions follows the state whenever the event loop goes idle.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { UpdateActions(); });
    UpdateActions();
}

void TfmMain::FitToScreen() {
    // The design size is the default; the minimum is what the layout needs. Both are cut down
    // to the screen, so on a small or scaled screen the window still fits and can be shrunk.
    const QSize designSize(800, 700);
    const QRect available = screenfit::AvailableAreaFor(QRect(pos(), designSize));
    // With no known screen area there is nothing to bound the window by, so it just takes the
    // design size.
    if (available.isEmpty()) {
        resize(designSize);
        return;
    }
    const QMargins frame = screenfit::FrameOf(*this);
    // The minimum goes first: Qt enlarges a geometry that is smaller than the current minimum
    // size, so the old minimum could push the window past the screen again.
    setMinimumSize(screenfit::Bounded(minimumSizeHint(), available, frame));
    setGeometry(screenfit::Centred(designSize, available, frame));
}

void TfmMain::PlaceOnScreen(const QRect& saved) {
    // The saved rectangle also selects the screen. If no area is known for it, the window stays
    // where FitToScreen put it.
    const QRect available = screenfit::AvailableAreaFor(saved);
    if (available.isEmpty())
        return;
    const QMargins frame = screenfit::FrameOf(*this);
    setMinimumSize(screenfit::Bounded(minimumSizeHint(), available, frame));
    // An overlap of any size with the available area counts as still being on that screen. Without
    // an overlap just the size is reused and the old position is dropped.
    if (available.intersects(saved)) {
        setGeometry(screenfit::Placed(saved, available, frame));
        return;
    }
    // The screen it was on is gone: the saved size, centred as at a first start.
    setGeometry(screenfit::Centred(saved.size(), available, frame));
}

// For a maximised window geometry() is the whole screen, so the normal rectangle is taken instead.
// Otherwise the next start would open an ordinary window of full screen size.
QRect TfmMain::GeometryToSave() const {
    // A window made larger than its screen (by the window system, across two screens) is
    // saved as it will be restored.
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    const QRect available = screenfit::AvailableAreaFor(normal);
    return available.isEmpty() ? normal
                               : screenfit::Placed(normal, available, screenfit::FrameOf(*this));
}

// The objects reached through app_ are not owned by the window, yet they hold its pointer or
// callbacks that capture it. They are detached here, while the window's members still exist, so
// that a late poll failure or observer error does not call into a destroyed window.
TfmMain::~TfmMain() {
    RemoveChangesObserver();
    if (app_.View)
        app_.View->SetMainForm(nullptr);
    if (app_.DataManager)
        app_.DataManager->OnObserverError = nullptr;
    if (app_.TaskList)
        app_.TaskList->SetFailureReport(nullptr);
}

TProject* TfmMain::Project() const {
    return app_.Model;
}

// The list holds the numbers 0 to 14 in order, so the index is the device number itself. The
// result is -1 while the list is not built or has no selection, and the lookups below turn that
// into a null pointer.
int TfmMain::CurrentDevice() const {
    return cbNum ? cbNum->currentIndex() : -1;
}

const TAddressItem* TfmMain::CurrentEntry() const {
    const int n = CurrentDevice();
    return n >= 0 && app_.AddressBook ? app_.AddressBook->FindItem(n) : nullptr;
}

TTask* TfmMain::CurrentTask() const {
    const int n = CurrentDevice();
    return n >= 0 && app_.TaskList ? app_.TaskList->FindTask(n) : nullptr;
}

TMeasStream* TfmMain::CurrentStream() const {
    const int n = CurrentDevice();
    TProject* project = Project();
    return n >= 0 && project ? project->FindStream(n) : nullptr;
}

// A device without an address book entry, or with an entry of another class, gives false. False
// therefore does not prove that an LM-310 is selected.
bool TfmMain::CurrentIsLm320() const {
    const TAddressItem* entry = CurrentEntry();
    return entry && entry->DeviceClass == TDevice_LM_320::Class();
}

void TfmMain::ShowError(const QString& message) {
    UserDialogs().Error(kCaption, message);
}

// ---------------------------------------------------------------------------------------------
// Actions and menus

void TfmMain::BuildActions() {
    // One row describes one action. Action is the address of the window's member pointer, which
    // the loop below fills in, and Execute is the method that runs on a trigger. A new action
    // needs its row here and its place in BuildMenus.
    struct TDef {
        QAction** Action;
        const char* Name;
        const char* Category;
        const char* Caption;
        bool Hint;
        QKeySequence Shortcut;
        void (TfmMain::*Execute)();
    };
    const TDef defs[] = {
        {&actStart, "actStart", "Прибор", "Начать периодический опрос", true, Qt::Key_F2,
         &TfmMain::actStartExecute},
        {&actStop, "actStop", "Прибор", "Стоп", true, Qt::Key_F10, &TfmMain::actStopExecute},
        {&actRefresh, "actRefresh", "Прибор", "Обновить данные", true, Qt::Key_F3,
         &TfmMain::actRefreshExecute},
        {&actSetAddr,
         "actSetAddr",
         "Прибор",
         "Установка адреса...",
         true,
         {},
         &TfmMain::actSetAddrExecute},
        {&actCOM1, "actCOM1", "Порт", "&COM1", false, {}, &TfmMain::actCOM1Execute},
        {&actCOM2, "actCOM2", "Порт", "C&OM2", false, {}, &TfmMain::actCOM2Execute},
        {&actChoosePort,
         "actChoosePort",
         "Порт",
         "Выбрать устройство…",
         false,
         {},
         &TfmMain::actChoosePortExecute},
        {&actTableExport,
         "actTableExport",
         "Таблица",
         "Сохранить выделенное...",
         true,
         {},
         &TfmMain::actTableExportExecute},
        {&actTableDelete,
         "actTableDelete",
         "Таблица",
         "Удалить выделенное",
         true,
         {},
         &TfmMain::actTableDeleteExecute},
        {&actTableClear,
         "actTableClear",
         "Таблица",
         "Очистить",
         true,
         {},
         &TfmMain::actTableClearExecute},
        {&actComment,
         "actComment",
         "Таблица",
         "Добавить комментарий...",
         false,
         {},
         &TfmMain::actCommentExecute},
        {&actFit, "actFit", "График", "Подогнать размер", true, {}, &TfmMain::actFitExecute},
        {&actZoomOut, "actZoomOut", "График", "Отдалить", true, {}, &TfmMain::actZoomOutExecute},
        {&actZoomIn, "actZoomIn", "График", "Приблизить", true, {}, &TfmMain::actZoomInExecute},
        {&actSaveBmp,
         "actSaveBmp",
         "График",
         "Сохранить снимок...",
         true,
         {},
         &TfmMain::actSaveBmpExecute},
        {&actHelp, "actHelp", "Помощь", "Справка", true, Qt::Key_F1, &TfmMain::actHelpExecute},
        {&actHelp1,
         "actHelp1",
         "Помощь",
         "Справка по ЛМ-310...",
         true,
         {},
         &TfmMain::actHelp1Execute},
        {&actHelp2,
         "actHelp2",
         "Помощь",
         "Справка по ЛМ-320...",
         true,
         {},
         &TfmMain::actHelp2Execute},
        {&actManual,
         "actManual",
         "Помощь",
         "Руководство по программе",
         false,
         {},
         &TfmMain::actManualExecute},
        {&actAbout, "actAbout", "Помощь", "О программе", false, {}, &TfmMain::actAboutExecute},
    };
    for (const TDef& d : defs) {
        auto* a = new QAction(QString::fromUtf8(d.Caption), this);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setProperty("category", QString::fromUtf8(d.Category));
        // Hints show as tool tips only: nothing writes to the status bar.
        const QString hint = d.Hint ? a->text() : QString();
        // The ampersand marks the menu's access key and would show literally in a tool tip, so
        // "C&OM2" becomes "COM2". It is removed from a copy of the text, and the action's caption
        // keeps it.
        a->setToolTip(hint.isEmpty() ? a->text().remove(QLatin1Char('&')) : hint);
        if (!d.Shortcut.isEmpty()) {
            a->setShortcut(d.Shortcut);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        a->setIcon(formicons::ActionIcon(QString::fromLatin1(d.Name)));
        // The method pointer is copied out of the row because defs is a local array, while the
        // lambda lives as long as the action.
        const auto execute = d.Execute;
        // Exceptions must not travel through Qt's event loop, so the two error classes the
        // commands are expected to throw end here as a message. The execute methods can therefore
        // let them pass, as actRefreshExecute does. A new exception class needs its own handler
        // here.
        connect(a, &QAction::triggered, this, [this, execute] {
            try {
                (this->*execute)();
            } catch (const EHartError& e) {
                ShowError(e.Message());
            } catch (const ECommsError& e) {
                ShowError(e.Message());
            }
        });
        *d.Action = a;
        addAction(a); // shortcuts work also for actions in no menu
    }
    agPort = new QActionGroup(this);
    // Checking one port clears the mark of the other, so the execute methods set just their own.
    agPort->setExclusive(true);
    for (QAction* a : {actCOM1, actCOM2}) {
        a->setCheckable(true);
        agPort->addAction(a);
    }
    // This sets the initial mark and nothing more: setChecked() does not emit triggered, so no
    // port is selected by it.
    actCOM1->setChecked(true);
}

// Needs BuildActions to have run, since it places the action pointers filled there. Menus appear
// in the order they are added, which is why the history, changes and alarm menus are built between
// the chart and the help.
void TfmMain::BuildMenus() {
    QMenu* device = menuBar()->addMenu(QStringLiteral("Прибор"));
    QMenu* port = device->addMenu(QStringLiteral("Порт"));
    port->addAction(actCOM1);
    port->addAction(actCOM2);
    port->addSeparator();
    port->addAction(actChoosePort);
    device->addSeparator();
    device->addAction(actStart);
    device->addAction(actStop);
    device->addAction(actRefresh);
    device->addSeparator();
    device->addAction(actSetAddr);

    QMenu* table = menuBar()->addMenu(QStringLiteral("Таблица"));
    table->addAction(actTableExport);
    table->addAction(actTableDelete);
    table->addAction(actTableClear);
    table->addSeparator();
    table->addAction(actComment);

    QMenu* chart = menuBar()->addMenu(QStringLiteral("График"));
    chart->addAction(actFit);
    chart->addAction(actZoomOut);
    chart->addAction(actZoomIn);
    chart->addSeparator();
    chart->addAction(actSaveBmp);

    BuildHistoryMenu();
    BuildChangesMenu();
    BuildAlarmMenu();

    QMenu* help = menuBar()->addMenu(QStringLiteral("Помощь"));
    help->addAction(actHelp);
    help->addAction(actManual);
    help->addSeparator();
    help->addAction(actAbout);

    QToolBar* tools = addToolBar(QStringLiteral("Главная"));
    tools->setObjectName(QStringLiteral("tbMain"));
    tools->setIconSize(QSize(24, 24));
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tools->setMovable(false);
    tools->addSeparator();
    tools->addAction(actStart);
    tools->addAction(actStop);
    tools->addAction(actRefresh);
    tools->addSeparator();
    tools->addAction(actHelp);
}

// ---------------------------------------------------------------------------------------------
// Panels

void TfmMain::BuildBottomPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnBottom"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);

    auto* gbNum = new QGroupBox(QStringLiteral("Номер прибора"), panel);
    cbNum = new QComboBox(gbNum);
    cbNum->setObjectName(QStringLiteral("cbNum"));
    // CurrentDevice returns the list index as the device number, so the items must start at 0 and
    // have no gaps.
    for (int i = 0; i <= 14; ++i)
        cbNum->addItem(QString::number(i));
    cbNum->setCurrentIndex(0);
    SetTextColour(cbNum, Qt::blue);
    (new QHBoxLayout(gbNum))->addWidget(cbNum);

    auto* gbDevice = new QGroupBox(QStringLiteral("Прибор"), panel);
    edDevice = new QLineEdit(gbDevice);
    edDevice->setObjectName(QStringLiteral("edDevice"));
    edDevice->setReadOnly(true);
    SetTextColour(edDevice, Qt::blue);
    SetGreyBackground(edDevice, true);
    (new QHBoxLayout(gbDevice))->addWidget(edDevice);

    auto* gbPeriod = new QGroupBox(QStringLiteral("Период обновления"), panel);
    edPeriod = new QLineEdit(gbPeriod);
    edPeriod->setObjectName(QStringLiteral("edPeriod"));
    SetTextColour(edPeriod, Qt::blue);
    // The period starts switched off, and cbNumChange turns it on once a device with an address
    // book entry is selected.
    edPeriod->setEnabled(false);
    SetGreyBackground(edPeriod, true);
    // Typed and pasted text alike: digits and the full stop; shortcut keys pass.
    edPeriod->setValidator(new input::TPeriodValidator(edPeriod));
    auto* periodRow = new QHBoxLayout(gbPeriod);
    periodRow->addWidget(edPeriod);
    auto* lbMinutes = new QLabel(QStringLiteral("мин."), gbPeriod);
    periodRow->addWidget(lbMinutes);

    // The group boxes' titles name their fields.
    a11y::NameField(cbNum, gbNum->title());
    a11y::NameField(edDevice, gbDevice->title());
    a11y::NameField(edPeriod, gbPeriod->title(), lbMinutes->text(), {lbMinutes});

    row->addWidget(gbNum, 1);
    row->addWidget(gbDevice, 3);
    row->addWidget(gbPeriod, 1);
    // The cast is not checked, so the parent must already carry a QVBoxLayout, as the central
    // widget does. The panel is appended below what that layout holds at the time of the call.
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(panel);
}

void TfmMain::BuildStatePage() {
    tsState = new QWidget;
    tsState->setObjectName(QStringLiteral("tsState"));
    // Added before the table and the chart, so this page has index 0 in the stack. tsViewChange
    // uses the tab's index as the page's index, so the pages and the view tabs must keep the same
    // order.
    pcMeas->addWidget(tsState);

    auto* grid = new QGridLayout(tsState);
    auto* gbData = new QGroupBox(QStringLiteral("Измеренные данные"), tsState);
    edStateData = StateEdit(gbData, "edStateData");
    edStateUnits = StateEdit(gbData, "edStateUnits");
    auto* dataRow = new QHBoxLayout(gbData);
    auto* lbUnits = new QLabel(QStringLiteral("Един. изм."), gbData);
    dataRow->addWidget(edStateData, 2);
    dataRow->addWidget(lbUnits);
    dataRow->addWidget(edStateUnits, 1);

    auto* gbTemp = new QGroupBox(QStringLiteral("Температура"), tsState);
    edStateTemp = StateEdit(gbTemp, "edStateTemp");
    auto* tempRow = new QHBoxLayout(gbTemp);
    auto* lbDegrees = new QLabel(QStringLiteral("°C"), gbTemp);
    tempRow->addWidget(edStateTemp);
    tempRow->addWidget(lbDegrees);

    auto* gbOut = new QGroupBox(QStringLiteral("Аналоговый выход"), tsState);
    edStateCurrent = StateEdit(gbOut, "edStateCurrent");
    edStatePercent = StateEdit(gbOut, "edStatePercent");
    auto* outRow = new QHBoxLayout(gbOut);
    auto* lbCurrent = new QLabel(QStringLiteral("Ток"), gbOut);
    auto* lbMilliamps = new QLabel(QStringLiteral("мА"), gbOut);
    auto* lbPercent = new QLabel(QStringLiteral("% шкалы"), gbOut);
    outRow->addWidget(lbCurrent);
    outRow->addWidget(edStateCurrent);
    outRow->addWidget(lbMilliamps);
    outRow->addWidget(edStatePercent);
    outRow->addWidget(lbPercent);

    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    auto* lbState = new QLabel(QStringLiteral("Состояние:"), tsState);
    lbState->setObjectName(QStringLiteral("lbStateState"));
    lbState->setFont(bold);
    edStateState = StateEdit(tsState, "edStateState");
    edStateState->setFont(bold);
    SetTextColour(edStateState, Qt::black);
    // When the reading shown was taken, and whether it is old (MainFormOverview.cpp).
    auto* lbTime = new QLabel(QStringLiteral("Время измерения:"), tsState);
    lbTime->setObjectName(QStringLiteral("lbStateTime"));
    edStateTime = StateEdit(tsState, "edStateTime");
    SetTextColour(edStateTime, Qt::black);

    // Names from the group boxes and the labels beside the fields, with their units.
    a11y::NameField(edStateData, gbData->title());
    a11y::NameField(edStateUnits, lbUnits->text(), QString(), {lbUnits});
    a11y::NameField(edStateTemp, gbTemp->title(), lbDegrees->text(), {lbDegrees});
    // The two output fields take their name from the same label and are told apart by the unit:
    // milliamps here, percent of the scale in the next call.
    a11y::NameField(edStateCurrent, lbCurrent->text(), lbMilliamps->text(),
                    {lbCurrent, lbMilliamps});
    a11y::NameField(edStatePercent, lbCurrent->text(), lbPercent->text(), {lbPercent});
    a11y::NameField(edStateState, lbState->text(), QString(), {lbState});
    a11y::NameField(edStateTime, lbTime->text(), QString(), {lbTime});

    grid->addWidget(gbData, 0, 0, 1, 2);
    grid->addWidget(gbTemp, 1, 0);
    grid->addWidget(gbOut, 1, 1);
    grid->addWidget(lbState, 2, 0, 1, 2);
    grid->addWidget(edStateState, 3, 0, 1, 2);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(lbTime);
    timeRow->addWidget(edStateTime, 1);
    grid->addLayout(timeRow, 4, 0, 1, 2);
    // Row 5 holds nothing and takes the spare height, which keeps the fields together at the top
    // of a tall window.
    grid->setRowStretch(5, 1);
}

void TfmMain::ClearCurrentPanel() {
    for (QLineEdit* ed : {edStateData, edStateUnits, edStateTemp, edStateCurrent, edStatePercent})
        ed->clear();
    ShowStateText(QString());
    // ShowPanelAge reads panelTime_, so the time is reset before the call. A null time stands for
    // having no reading at all.
    panelTime_ = QDateTime();
    ShowPanelAge();
}

void TfmMain::ShowStateText(const QString& text) {
    // A long text (several additional-status texts joined) shows its beginning; the whole
    // text is the tool tip.
    edStateState->setText(text);
    // setText() leaves the cursor at the end and scrolls a long text to its tail. Position 0
    // brings the beginning back into view.
    edStateState->setCursorPosition(0);
    edStateState->setToolTip(text);
}

// Takes one new record into the table, the panel and the chart. A failed record still gets its
// table row, but in the panel it leaves just the state text and the time, and it adds no chart
// point.
void TfmMain::ShowMeasurement(const TMeasItem& record) {
    // Another device's record (the current device changed while its exchange ran) stays in
    // its own list; it is shown when that device is selected.
    if (!IsCurrentRecord(&record))
        return;
    // Repainting is held back while the row is added, so the table is drawn once with the finished
    // row.
    lvTable->setUpdatesEnabled(false);
    AddTableRow(record);
    lvTable->setUpdatesEnabled(true);

    const QLocale locale;
    ShowStateText(record.StateText);
    panelTime_ = record.Time;
    // The old values are cleared on a failure, so that numbers from an earlier exchange do not
    // stand beside the new error text. The colour is stored before ShowPanelAge, which is what
    // applies it.
    if (!IsSuccess(record.Status)) {
        panelStateColour_ = Qt::red;
        for (QLineEdit* ed :
             {edStateData, edStateUnits, edStateTemp, edStateCurrent, edStatePercent})
            ed->clear();
        ShowPanelAge();
        return;
    }
    // A record can count as a success and still carry a status other than 0. Its values are then
    // shown as usual, with the state text in red as the warning.
    panelStateColour_ = record.Status == 0 ? QColor(Qt::black) : QColor(Qt::red);
    ShowPanelAge();
    edStateData->setText(FormatValue(record.UnitKind, record.Value, locale));
    edStateUnits->setText(UnitText(record.UnitKind, record.Value));
    edStateTemp->setText(FormatValue(4, record.Temperature, locale));
    // The percent below is worked out from this same current: 12 mA gives (12 - 4) / 16 * 100 =
    // 50, and 3.2 mA gives -5.
    edStateCurrent->setText(FormatValue(5, record.Current, locale));
    // Percent of the 4-20 mA span, beyond 0..100 when the loop current is outside the span.
    edStatePercent->setText(FormatValue(7, (record.Current - 4.0) / 16.0 * 100.0, locale));
    AddChartPoint(record);
}

void TfmMain::ShowPanelAge() {
    // The same rule as the overview's: older than twice the period, or taken before the line
    // was lost, and the panel says so instead of showing the reading as current.
    const TTask* task = CurrentTask();
    // Without the overview there is no clock and no time of a lost line to compare with, so no age
    // is given. A device without a task is judged with the interval 0.
    const overview::TAge age = overview_
                                   ? overview::AgeOf(panelTime_, task ? task->Interval() : 0,
                                                     overview_->LineLostAt(), overview_->Now())
                                   : overview::TAge::None;
    const bool old = overview::IsOld(age);
    for (QLineEdit* ed : {edStateData, edStateUnits, edStateTemp, edStateCurrent, edStatePercent})
        SetTextColour(ed, old ? QColor(Qt::gray) : QColor(Qt::blue));
    // Grey replaces even the red of a failure once the reading is old. panelStateColour_ keeps the
    // real colour, so a later call with a fresh reading can bring it back.
    SetTextColour(edStateState, old ? QColor(Qt::gray) : panelStateColour_);
    QString text = overview::ReadingTimeText(panelTime_, QLocale(),
                                             overview_ ? overview_->Now().date() : QDate());
    if (old)
        text += QStringLiteral(" — ") + overview::AgeText(age);
    edStateTime->setText(text);
    SetTextColour(edStateTime, old ? QColor(Qt::darkRed) : QColor(Qt::black));
}

// ---------------------------------------------------------------------------------------------
// Device, period, pages

void TfmMain::SetKindTexts(bool lm320) {
    lvTable->setHeaderLabels(measrows::TableCaptions(lm320));
    // Clearing and refilling the list changes its index several times. The signals are blocked,
    // and cbNumChange calls cbGraphUnitsSelect once when the list is complete.
    const QSignalBlocker block(cbGraphUnits);
    cbGraphUnits->clear();
    if (lm320)
        cbGraphUnits->addItems(
            {QStringLiteral("pNa"), QStringLiteral("мг/л"), QStringLiteral("мА")});
    else
        cbGraphUnits->addItems({QStringLiteral("pH"), QStringLiteral("мв"), QStringLiteral("мА")});
    cbGraphUnits->setCurrentIndex(0);
}

// Rebuilds what depends on the selected device: texts, period, working pages, panel and table. It
// also runs at start-up, and its outcome depends on whether the number has an entry in the address
// book. Without one the window goes back to the measurement page and the period is switched off.
void TfmMain::cbNumChange() {
    const int number = CurrentDevice();
    const TAddressItem* entry = CurrentEntry();
    if (entry) {
        SetKindTexts(entry->DeviceClass == TDevice_LM_320::Class());
        cbGraphUnitsSelect();
        const QString kind = entry->DeviceClass ? entry->DeviceClass->GetName() : entry->KindName;
        edDevice->setText(QStringLiteral("%1: %2").arg(kind, entry->Comment));
        edPeriod->setEnabled(true);
        SetGreyBackground(edPeriod, false);
        TTask* task = app_.TaskList->FindTask(number);
        // The period field and the poll actions work through the device's task, so it is created
        // on the first selection. It is looked up first, so returning to a device keeps its period
        // and its polling state.
        if (!task)
            task = app_.TaskList->AddTask(number, 0);
        {
            // Without the block setText() would run edPeriodChange, and the minutes just read from
            // the task would be written back to it as if the operator had typed them.
            const QSignalBlocker block(edPeriod);
            edPeriod->setText(QString::number(IntervalToMinutes(task->Interval())));
        }
        if (TProject* project = Project())
            project->FindOrCreateStream(number);
    } else {
        edDevice->setText(QStringLiteral("нет"));
        {
            const QSignalBlocker block(edPeriod);
            edPeriod->clear();
        }
        edPeriod->setEnabled(false);
        SetGreyBackground(edPeriod, true);
        {
            // Blocked so that pcModeChange runs exactly once, through the call below. Relying on
            // the signal would miss the case where page 0 is already current, since no change is
            // reported then.
            const QSignalBlocker block(pcMode);
            pcMode->setCurrentIndex(0);
        }
        pcModeChange();
    }
    {
        const QSignalBlocker block(pcMode);
        // A number without an entry has neither working page. Page 0 was made current above, so
        // the tabs hidden here are not the one being shown.
        pcMode->setTabVisible(1, entry != nullptr);
        pcMode->setTabVisible(2, entry != nullptr);
    }
    // Empties the panel before the table is filled, so the previous device's reading does not stay
    // under the new number.
    ClearCurrentPanel();
    FillTable();
    ShowStoredSettings();
    // A change of device does not change the page, so pcModeChange does not run for it and the
    // control page has to be refreshed here. The stored settings were renewed just above whatever
    // the page.
    if (pcMode->currentIndex() == 1)
        RefreshControlPage();
}

void TfmMain::pcModeChange() {
    const int page = pcMode->currentIndex();
    // The view tabs switch between the parts of the measurement page and have no meaning on the
    // others.
    tsView->setVisible(page == 0);
    if (page == 1)
        RefreshControlPage();
    else if (page == 2)
        ShowStoredSettings();
}

void TfmMain::tsViewChange() {
    pcMeas->setCurrentIndex(tsView->currentIndex());
}

// Runs on each edit, not when the field is left, so a period takes effect while it is being typed:
// entering 15 passes through 1 first. With no task for the device the text has nothing to act on.
void TfmMain::edPeriodChange(const QString& text) {
    TTask* task = CurrentTask();
    if (!task)
        return;
    // Not a whole number (e.g. "1.5", empty): the period stays.
    if (const auto minutes = input::PeriodMinutes(text))
        task->SetInterval(MinutesToInterval(*minutes));
}

// ---------------------------------------------------------------------------------------------
// Poll control and port

void TfmMain::actStartExecute() {
    TTask* task = CurrentTask();
    // The same condition enables the action in UpdateActions, but that happens when the event loop
    // goes idle. The state may have changed since, so it is tested again before polling starts.
    if (task && task->Interval() > 0)
        task->SetEnabled(true);
}

void TfmMain::actStopExecute() {
    // Just the polling is switched off. The interval is left as it is, so the poll can be started
    // again with the same period.
    if (TTask* task = CurrentTask())
        task->SetEnabled(false);
}

void TfmMain::actRefreshExecute() {
    // One exchange on request, whether or not periodic polling is on. An error thrown by it is
    // shown by the handler set up in BuildActions.
    if (TTask* task = CurrentTask())
        task->Poll();
}

void TfmMain::actSetAddrExecute() {
    ShowSetAddrDialog();
}

void TfmMain::SelectPort(int number) {
    // Handles the communication error itself, so it can also be called from code that does not run
    // under an action's handler.
    try {
        app_.DataManager->SetPortNumber(number);
    } catch (const ECommsError& e) {
        ShowError(e.Message());
    }
}

void TfmMain::actCOM1Execute() {
    // A click has already set the mark, but a direct call of this method has not. setChecked()
    // does not emit triggered, so the method does not call itself.
    actCOM1->setChecked(true);
    SelectPort(1);
}

void TfmMain::actCOM2Execute() {
    actCOM2->setChecked(true);
    SelectPort(2);
}

// ---------------------------------------------------------------------------------------------
// Idle update of the actions

void TfmMain::UpdateActions() {
    // updating_ turns away a second pass that starts while one is still running. closed_ ends the
    // updates once closing has begun, when the station is being finished.
    if (updating_ || closed_)
        return;
    updating_ = true;
    TTask* task = CurrentTask();
    // Start needs a task that is not yet polling and has a period above 0, so a device whose
    // interval is 0 cannot be started until a period is entered.
    actStart->setEnabled(task && !task->Enabled() && task->Interval() > 0);
    UpdateStartNoPeriod(task);
    actStop->setEnabled(task && task->Enabled());
    actRefresh->setEnabled(task != nullptr);

    // This pass runs at every idle moment: the selection is read from its ranges, not by
    // walking a table that may hold a day of readings.
    const QItemSelectionModel* selection = lvTable->selectionModel();
    const bool anySelected = selection->hasSelection();
    actTableExport->setEnabled(task && anySelected);
    actTableDelete->setEnabled(task && anySelected);
    actTableClear->setEnabled(task && lvTable->topLevelItemCount() > 0);
    // The ranges come in no promised order, so the smallest top row is searched for: ranges
    // starting at rows 7 and 3 give 3. The value -1 means that nothing is selected.
    int firstSelected = -1;
    for (const QItemSelectionRange& range : selection->selection())
        if (firstSelected < 0 || range.top() < firstSelected)
            firstSelected = range.top();
    const TMeasStream* stream = CurrentStream();
    // The row number serves as an index into the stream's records, so it is checked against their
    // count. A row without a record behind it leaves the comment action off.
    actComment->setEnabled(task && anySelected && stream && firstSelected >= 0 &&
                           firstSelected < stream->RecordCount());

    // True just when the chart is really on the screen: the measurement page is 0 and the chart is
    // page 2 of its stack. The stack keeps its index while another page is open, so both are
    // tested.
    UpdateChartActions(pcMode->currentIndex() == 0 && pcMeas->currentIndex() == 2);
    updating_ = false;
}

// ---------------------------------------------------------------------------------------------
// Close

void TfmMain::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        // Set before Finish, because a failed archive can open a dialog from inside it, and
        // another close request may arrive while that dialog waits. The flag keeps the station
        // from being finished twice.
        closed_ = true;
        station_->Finish(closingBySignal_);
    }
    QMainWindow::closeEvent(event);
}

void TfmMain::CloseBySignal() {
    // Also when a close is already under way: its remaining reports go to standard error.
    closingBySignal_ = true;
    close();
}

void TfmMain::ReportArchiveError(const QString& reason) {
    // After a signal there may be nobody to answer a dialog, and an open one would hold up the
    // exit. The reason then goes to standard error, led by the program's name.
    if (closingBySignal_)
        std::fputs(qUtf8Printable(QCoreApplication::applicationName() +
                                  QStringLiteral(": архив не записан: ") + reason +
                                  QLatin1Char('\n')),
                   stderr);
    else
        ShowError(reason);
}

void TfmMain::SaveLateRecords() {
    station_->SaveLateRecords();
}

bool TfmMain::SaveArchive(const QDate& date) {
    return station_->SaveArchive(date);
}

QString TfmMain::ArchiveError() const {
    return station_->ArchiveError();
}

archive::TWrittenRecords& TfmMain::WrittenRecords() {
    // The reference points into the station, which this window owns, so it must not be kept longer
    // than the window.
    return station_->WrittenRecords();
}

void TfmMain::SaveTimerTimer() {
    // The station does the periodic work. This method just passes the tick on, so the window holds
    // no archive timing of its own.
    station_->Tick();
}

TArchiveRoller& TfmMain::ArchiveRoller() {
    // Owned by the station as well, and valid for as long as the window exists.
    return station_->ArchiveRoller();
}
