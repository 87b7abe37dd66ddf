// TfmMain: the main window of hartpanel. Device selection, poll period and poll control, the
// current-measurement panel, the measurement table with comments, export and the daily
// archive, the chart page, help, and the three working pages.
//
// The window holds no protocol logic: requests go through the data manager by device number,
// periodic polls through the device's poll task, and answers come back as measurement records
// through the view manager, which calls ShowMeasurement for the current device.
#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;
class QPoint;
class QRect;

class TMeasItem;
class TMeasGraphic;
class TMeasStream;
class TModePages;
class TArchiveRoller;
class TLinkStatusBar;
class TProject;
class TTask;
struct TAddressItem;
struct TAppObjects;
namespace archive {
class TWrittenRecords;
} // namespace archive
namespace station {
class TStation;
} // namespace station
namespace changes {
class TOtherMasterRecorder;
} // namespace changes
namespace overview {
class TOverviewFeed;
} // namespace overview
namespace alarms {
class TAlarmKeeper;
} // namespace alarms
class TOverviewPage;

class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    // app: the shared objects, created before the window (data manager, task list, registry,
    // address book, TProject, view manager); they outlive it. programFolder: where
    // devaddr.adr, the archive and the manuals live; empty means the running program's folder.
    // The window runs the line's station on that folder: it loads the address book and keeps
    // the readings (readings the archive refuses at a signal's close go to "Архив-несохранено"
    // of the user's data folder).
    explicit TfmMain(TAppObjects& app, const QString& programFolder = QString(),
                     QWidget* parent = nullptr);
    ~TfmMain() override;

    // The status bar: the state of the line, a page sequence's step and its cancel.
    TLinkStatusBar* LinkBar() const { return linkBar_; }

    // The device number selected in cbNum (0..14), -1 when none.
    int CurrentDevice() const;
    QString ProgramFolder() const { return programFolder_; }
    // Where the manuals are looked up, in this order (the program folder unless set).
    void SetManualFolders(const QStringList& folders) { manualFolders_ = folders; }
    TAppObjects& App() const { return app_; }
    TProject* Project() const;
    // The keeping of the readings: archive, roll-over, journal, poll state, publisher.
    station::TStation& Station() const { return *station_; }
    // The current device's address-book entry, poll task and record stream, or null.
    const TAddressItem* CurrentEntry() const;
    TTask* CurrentTask() const;
    TMeasStream* CurrentStream() const;
    // Whether the current device's entry is of the ЛМ-320 kind.
    bool CurrentIsLm320() const;

    // Shows a record of the current device: a table row, the panel, a chart point.
    void ShowMeasurement(const TMeasItem& record);
    void ClearCurrentPanel();
    // The state text of the panel: its beginning shown, the whole text as tool tip.
    void ShowStateText(const QString& text);

    // Device change: bound to cbNum, run at start-up and by the address dialog.
    void cbNumChange();
    void pcModeChange();
    void tsViewChange();
    void cbGraphUnitsSelect();

    // --- Table and archive ---
    void AddTableRow(const TMeasItem& record);
    // The table and the chart show the current device's record list, and only it.
    void FillTable();
    void FillChart();
    // The station's archive (see station::TStation): the write of a date, the records written
    // after the event loop has ended, the reason of the last failed write.
    bool SaveArchive(const QDate& date);
    void SaveLateRecords();
    QString ArchiveError() const;
    // Closes the window for a termination signal (the session ending, kill, Ctrl-C): no box is
    // shown; a failing archive is reported on standard error and the readings it could not
    // take are put aside in "Архив-несохранено" of the user's data folder.
    void CloseBySignal();
    // The records the archive holds while they are in memory (also those read back from it).
    archive::TWrittenRecords& WrittenRecords();
    // The station's roll-over check, which its 1-second timer runs.
    void SaveTimerTimer();

    // --- Overview (MainFormOverview.cpp) ---
    // The rows of every device, kept in step with the line's events.
    overview::TOverviewFeed& Overview() const { return *overview_; }
    // Makes the device the current one and shows its current measurement.
    void OpenDevice(int device);
    // The current-measurement panel's time field and its greying, by the age of the record it
    // shows (the overview's rule).
    void ShowPanelAge();

    // --- Alarms (MainFormAlarms.cpp) ---
    // The station's alarms, or null where a line runs without them.
    alarms::TAlarmKeeper* Alarms() const { return alarms_; }
    // The alarm list and the "Уставки" dialog: non-modal, one each, raised when open.
    void ShowAlarmList();
    void ShowAlarmSettings();
    TArchiveRoller& ArchiveRoller();

    // A saved place and size of the window, moved and shrunk onto the screen that shows it
    // (the primary screen, centred, when none does).
    void PlaceOnScreen(const QRect& saved);
    // The window's normal place and size as a session keeps them: never beyond its screen.
    QRect GeometryToSave() const;

    // Re-evaluates the enabled state of every action; runs when the event loop goes idle.
    void UpdateActions();

    // Opens a document with the desktop's default handler; tests replace it.
    using TDocumentOpener = std::function<void(const QUrl&)>;
    static void SetDocumentOpener(TDocumentOpener opener);
    // The program's own manual, looked up like the analysers' manuals.
    static const QString kProgramManual;
    // Where the manuals are looked up, in this order.
    QStringList ManualFolders() const;

    // --- Action handlers ---
    void actStartExecute();
    void actStopExecute();
    void actRefreshExecute();
    void actSetAddrExecute();
    void actCOM1Execute();
    void actCOM2Execute();
    // Binds a device chosen from this machine's list to the checked port and reopens the port
    // on it (MainFormPort.cpp).
    void actChoosePortExecute();
    void actTableExportExecute();
    void actTableDeleteExecute();
    void actTableClearExecute();
    void actCommentExecute();
    void actFitExecute();
    void actZoomOutExecute();
    void actZoomInExecute();
    void actSaveBmpExecute();
    void actHelpExecute();
    void actHelp1Execute();
    void actHelp2Execute();
    void actManualExecute();
    void actAboutExecute();

    // --- Control and settings pages (defined in MainFormPages.cpp) ---
    void BuildModePages();     // once, by the constructor: fills tsControl and tsCalibrate
    void RefreshControlPage(); // entering page 1; device change while page 1 is active
    void ShowStoredSettings(); // entering page 2; device change
    void ClearControlPage();
    void ClearSettingsPage();
    void ShowSetAddrDialog(); // actSetAddrExecute

    // State of the control and settings pages, owned by the window.
    std::unique_ptr<TModePages> Pages;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The session keeper follows the device, the page and the view the operator picks; the
    // working pages reach the device list, the page control and the analysers' help.
    friend class TSessionKeeper;
    friend class TModePages;

    // The window's widgets and actions (owned through the widget tree); tests and tools find
    // them by their object names.
    // --- Working pages ---
    QTabWidget* pcMode = nullptr;
    QWidget* tsMeas = nullptr;
    QWidget* tsControl = nullptr;
    QWidget* tsCalibrate = nullptr;
    TOverviewPage* tsOverview = nullptr;

    // --- Bottom panel ---
    QComboBox* cbNum = nullptr;
    QLineEdit* edDevice = nullptr;
    QLineEdit* edPeriod = nullptr;
    QTabBar* tsView = nullptr;

    // --- "Измерение" page ---
    QStackedWidget* pcMeas = nullptr;
    QWidget* tsState = nullptr;
    QWidget* tsTable = nullptr;
    QWidget* tsChart = nullptr;
    QLineEdit* edStateData = nullptr;
    QLineEdit* edStateUnits = nullptr;
    QLineEdit* edStateTemp = nullptr;
    QLineEdit* edStateCurrent = nullptr;
    QLineEdit* edStatePercent = nullptr;
    QLineEdit* edStateState = nullptr;
    QLineEdit* edStateTime = nullptr;
    QTreeWidget* lvTable = nullptr;
    QComboBox* cbGraphUnits = nullptr;
    QToolBar* tbChart = nullptr;
    TMeasGraphic* Chart = nullptr; // owned through the widget tree

    // --- Actions ---
    QAction* actStart = nullptr;
    QAction* actStop = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actSetAddr = nullptr;
    QAction* actCOM1 = nullptr;
    QAction* actCOM2 = nullptr;
    QAction* actChoosePort = nullptr;
    QActionGroup* agPort = nullptr;
    QAction* actTableExport = nullptr;
    QAction* actTableDelete = nullptr;
    QAction* actTableClear = nullptr;
    QAction* actComment = nullptr;
    QAction* actFit = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actSaveBmp = nullptr;
    QAction* actHelp = nullptr;
    QAction* actHelp1 = nullptr;
    QAction* actHelp2 = nullptr;
    QAction* actManual = nullptr;
    QAction* actAbout = nullptr;
    QAction* actOverview = nullptr;
    // F2 while the current device has no period: says so (MainFormStatus.cpp).
    QAction* actStartNoPeriod = nullptr;

    void BuildActions();
    // The minimum size and the default size and place, within the screen's available area.
    void FitToScreen();
    // The status bar and the F2 note (MainFormStatus.cpp).
    void BuildStatusBar();
    void ExplainNoPeriod();
    void UpdateStartNoPeriod(const TTask* task);
    void BuildMenus();
    void BuildHistoryMenu();           // MainFormHistory.cpp
    void AddReportAction(QMenu* menu); // MainFormReport.cpp
    // "Конфигурация" and the record of another master's changes (MainFormChanges.cpp).
    void BuildChangesMenu();
    void RemoveChangesObserver();
    // The feed, the "Обзор" page and its action (MainFormOverview.cpp).
    void BuildOverview();
    // "Тревоги": the overview, the alarm list, the limits, the sound (MainFormAlarms.cpp).
    void BuildAlarmMenu();
    void ListenToAlarms();
    void BuildBottomPanel(QWidget* parent);
    void BuildStatePage();
    void BuildTablePage();
    void BuildChartPage();
    // Names the tab sets; Tab goes through the pages top to bottom, left to right, then the
    // bottom panel.
    void NameAndOrderControls();
    void SetKindTexts(bool lm320);
    void edPeriodChange(const QString& text);
    void SelectPort(int number);
    // The analyser's manual, else the program's own, else a box saying where manuals go.
    void OpenManual(const QString& fileName);
    // False when the desktop has no handler that took it.
    bool OpenDocument(const QString& path);
    void ShowError(const QString& message);
    void lvTableContextMenu(const QPoint& pos);
    // The records of the selected rows, top to bottom; the first selected row's position.
    QList<QTreeWidgetItem*> SelectedRows() const;
    static const TMeasItem* RecordOf(const QTreeWidgetItem* row);
    // Whether the record is still one of the current device's (a nested event loop may have
    // freed it).
    bool IsCurrentRecord(const TMeasItem* record) const;
    // Asks before records that have not reached the archive are removed (default "Нет");
    // true to go on. False also when the records changed while the question was open.
    bool ConfirmRemoval(const QList<const TMeasItem*>& records);
    // The station's archive failure in a box, or on standard error when closing for a signal.
    void ReportArchiveError(const QString& reason);
    void UpdateChartActions(bool chartShown);
    // A successful record of the current device becomes the chart's last point.
    void AddChartPoint(const TMeasItem& record);

    TAppObjects& app_;
    QString programFolder_;
    QStringList manualFolders_;
    std::unique_ptr<station::TStation> station_;
    std::unique_ptr<changes::TOtherMasterRecorder> otherMaster_;
    alarms::TAlarmKeeper* alarms_ = nullptr; // the station's
    // After the station: it listens to the station's alarms and goes first.
    std::unique_ptr<overview::TOverviewFeed> overview_;
    // What the current-measurement panel shows: the record's time (invalid: none) and the
    // colour of its state text while current.
    QDateTime panelTime_;
    QColor panelStateColour_ = Qt::black;
    bool closingBySignal_ = false;
    bool updating_ = false;
    bool closed_ = false;
    TLinkStatusBar* linkBar_ = nullptr; // child of the window
};
