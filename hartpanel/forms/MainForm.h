// TfmMain: the main window of hartpanel. Device selection, poll period and poll control, the
// current-measurement panel, the measurement table with comments, export and the daily
// archive, the chart page, help, and the three working pages.
//
// The window holds no protocol logic: requests go through the data manager by device number,
// periodic polls through the device's poll task, and answers come back as measurement records
// through the view manager, which calls ShowMeasurement for the current device.
#pragma once

#include <QDate>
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
struct TDeviceLines;
} // namespace archive

class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    // app: the shared objects, created before the window (data manager, task list, registry,
    // address book, TProject, view manager); they outlive it. programFolder: where
    // devaddr.adr, the archive and the manuals live; empty means the running program's folder.
    explicit TfmMain(TAppObjects& app, const QString& programFolder = QString(),
                     QWidget* parent = nullptr);
    ~TfmMain() override;

    // --- Working pages ---
    QTabWidget* pcMode = nullptr;
    QWidget* tsMeas = nullptr;
    QWidget* tsControl = nullptr;
    QWidget* tsCalibrate = nullptr;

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
    // F2 while the current device has no period: says so (MainFormStatus.cpp).
    QAction* actStartNoPeriod = nullptr;

    // The status bar: the state of the line, a page sequence's step and its cancel.
    TLinkStatusBar* LinkBar() const { return linkBar_; }

    // The device number selected in cbNum (0..14), -1 when none.
    int CurrentDevice() const;
    int CurrentDeviceNumber() const { return CurrentDevice(); }
    QString ProgramFolder() const { return programFolder_; }
    // Where the manuals are looked up, in this order (the program folder unless set).
    void SetManualFolders(const QStringList& folders) { manualFolders_ = folders; }
    TAppObjects& App() const { return app_; }
    TProject* Project() const;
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
    // Writes every record list of the devices with an address-book entry into the archive
    // files of that date, each record at most once; false when a file could not be written
    // (ArchiveError says why; nothing is shown).
    bool SaveArchive(const QDate& date);
    // After the event loop has ended: writes the records that arrived after the window closed
    // (an exchange that was waiting during the close); records already written are skipped.
    // When the archive cannot take them they are put aside (see CloseBySignal).
    void SaveLateRecords();
    // Closes the window for a termination signal (the session ending, kill, Ctrl-C): no box is
    // shown; a failing archive is reported on standard error and the readings it could not
    // take are put aside in "Архив-несохранено" of the user's data folder.
    void CloseBySignal();
    QString ArchiveError() const { return archiveError_; }
    // The records the archive holds while they are in memory (also those read back from it).
    archive::TWrittenRecords& WrittenRecords() { return *written_; }
    // Told what happens to records besides their arrival (the journal follows them).
    struct TRecordEvents {
        std::function<void(const TMeasItem&)> Commented;
        std::function<void(const QList<const TMeasItem*>&)> Removing; // before they are freed
        // Just written into the files of the date (on the disk already).
        std::function<void(const std::vector<const void*>&, const QDate&)> Archived;
        std::function<void()> AllCleared; // the roll-over freed every record
    };
    TRecordEvents RecordEvents;
    // The roll-over check the 1-second timer runs.
    void SaveTimerTimer();
    TArchiveRoller& ArchiveRoller() { return *roller_; }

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
    void BuildActions();
    // The minimum size and the default size and place, within the screen's available area.
    void FitToScreen();
    // The status bar and the F2 note (MainFormStatus.cpp).
    void BuildStatusBar();
    void ExplainNoPeriod();
    void UpdateStartNoPeriod(const TTask* task);
    void BuildMenus();
    void BuildHistoryMenu(); // MainFormHistory.cpp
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
    void ForgetRecords(const TMeasStream& stream);
    // Asks before records that have not reached the archive are removed (default "Нет");
    // true to go on. False also when the records changed while the question was open.
    bool ConfirmRemoval(const QList<const TMeasItem*>& records);
    // The roll-over run: archive, then empty the table, the chart and every record list.
    bool RollOver();
    // The records of the devices with an address-book entry, with their fields; the texts of
    // their archive lines only `withLineTexts` (the files put aside need them; the day files
    // write their lines from the fields, in each file's own format).
    std::vector<archive::TDeviceLines> ArchiveDevices(bool withLineTexts = false) const;
    // archiveError_ in a box, or on standard error when closing for a signal.
    void ReportArchiveError();
    // archiveError_ on standard error, the pending records put aside, and where they went.
    void PutArchiveAside(const QDate& date);
    void UpdateChartActions(bool chartShown);
    // A successful record of the current device becomes the chart's last point.
    void AddChartPoint(const TMeasItem& record);

    TAppObjects& app_;
    QString programFolder_;
    QStringList manualFolders_;
    std::unique_ptr<TArchiveRoller> roller_;
    std::unique_ptr<archive::TWrittenRecords> written_;
    // Counts deletions of records; a dialog that ran the event loop compares it to know that
    // no record it holds was freed (and its address perhaps given to a new one) meanwhile.
    uint64_t recordsRemoved_ = 0;
    QDate pendingArchiveDate_; // a roll-over that failed and is retried
    bool archiveErrorShown_ = false;
    QString archiveError_;
    bool archiving_ = false;
    bool closingBySignal_ = false;
    QTimer* saveTimer_ = nullptr;
    bool updating_ = false;
    bool closed_ = false;
    TLinkStatusBar* linkBar_ = nullptr; // child of the window
};
