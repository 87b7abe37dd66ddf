// The main window against the analyser simulator: device change, poll period, poll actions,
// the current-measurement panel, the table, export, archive at close and roll-over, help.
#include "AppObjects.h"
#include "AppStart.h"
#include "ChangeLogWindow.h"
#include "DailyArchive.h"
#include "FileTestSupport.h"
#include "GraphicControl.h"
#include "HistoryWindow.h"
#include "LM_310.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "ModePages.h"
#include "ReportWindow.h"
#include "ScreenFit.h"
#include "ScriptedDialogs.h"
#include "SetAddrForm.h"
#include "SimFixture.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace {

const QString kLm310Serial = "0A1B2C";
const QString kLm320Serial = "0B2C3D";

QByteArray ReadAll(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A program folder in a temporary directory with COM1 linked to the simulator, an address
// book (device 0: ЛМ-310, device 3: ЛМ-320), the shared objects and the main window.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        QLoggingCategory::setFilterRules("hart.*=false");
        ASSERT_TRUE(folder.isValid());
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0B2C3D:2"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
        ASSERT_EQ(sim->Control("set 0A1B2C pv 7.25"), "ok");
        ASSERT_EQ(sim->Control("set 0A1B2C temp 25"), "ok");

        TStartOptions options;
        options.Link.AnswerTimeLimit = 700; // the simulator answers at once
        options.Link.SendPause = 5;
        const QString dir = folder.path();
        options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        ASSERT_TRUE(CreateSharedObjects(app, options.Link));
        app.AddressBook->SetItem(0, "ЛМ-310", kLm310Serial, "цех 1");
        app.AddressBook->SetItem(3, "ЛМ-320", kLm320Serial, "котёл");
        app.AddressBook->SaveToFile(folder.filePath("devaddr.adr"));
        // The window loads the book from the file.
        app.AddressBook->LoadFromBytes(QByteArray(4, '\0'));
        window = std::make_unique<TfmMain>(app, folder.path());
        TfmMain::SetDocumentOpener([this](const QUrl& url) { opened.append(url); });
    }

    void TearDown() override {
        TfmMain::SetDocumentOpener(nullptr);
        window.reset();
        app.Shutdown();
    }

    void SelectDevice(int n) { Ui(window).cbNum()->setCurrentIndex(n); }
    int FrameWidth() const {
        const QMargins m = screenfit::FrameOf(*window);
        return m.left() + m.right();
    }
    int FrameHeight() const {
        const QMargins m = screenfit::FrameOf(*window);
        return m.top() + m.bottom();
    }
    void MakeFile(const QString& name) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Type keys into a widget as the operator would.
    void Type(QWidget* w, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
        }
    }
    TTask* Task(int n) { return app.TaskList->FindTask(n); }
    bool Enabled(QAction* a) {
        window->UpdateActions();
        return a->isEnabled();
    }
    QString ArchiveFile(int device, const QDate& date) {
        return QStringLiteral("%1/Архив/%2/%3_%4_%5.csv")
            .arg(folder.path())
            .arg(device)
            .arg(date.day())
            .arg(date.month())
            .arg(date.year());
    }

    QTemporaryDir folder;
    std::unique_ptr<lmsim::SimProcess> sim;
    TAppObjects app;
    TScriptedDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    QList<QUrl> opened;
};

TEST_F(MainWindow, FrameActionsAndStartState) {
    EXPECT_EQ(window->windowTitle(), QString("ЛМ-3 HART"));
    // The design size, as much of it as the screen (800 × 600 offscreen) holds with the frame.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->width(), std::min(800, screen.width() - FrameWidth()));
    EXPECT_EQ(window->height(), std::min(700, screen.height() - FrameHeight()));
    EXPECT_EQ(Ui(window).pcMode()->count(), 4);
    EXPECT_EQ(Ui(window).pcMeas()->count(), 3);
    EXPECT_EQ(Ui(window).tsView()->count(), 3);
    EXPECT_EQ(Ui(window).cbNum()->count(), 15);
    EXPECT_EQ(Ui(window).actStart()->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(Ui(window).actStop()->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_EQ(Ui(window).actRefresh()->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(Ui(window).actHelp()->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(Ui(window).actStart()->text(), QString("Начать периодический опрос"));
    EXPECT_EQ(Ui(window).actStart()->property("category").toString(), QString("Прибор"));
    EXPECT_TRUE(Ui(window).actCOM1()->isChecked());
    Ui(window).actCOM2()->trigger();
    EXPECT_TRUE(Ui(window).actCOM2()->isChecked());
    EXPECT_FALSE(Ui(window).actCOM1()->isChecked());
    EXPECT_EQ(app.DataManager->PortNumber(), 2);
    // The window's own objects are found by name.
    for (const char* name :
         {"pcMode", "tsMeas", "tsControl", "tsCalibrate", "cbNum", "edDevice", "edPeriod", "tsView",
          "pcMeas", "edStateState", "lvTable", "cbGraphUnits", "actTableExport", "actSaveBmp"})
        EXPECT_NE(window->findChild<QObject*>(name), nullptr) << name;
    // Device 0 has an entry: its task exists with period 0.
    EXPECT_EQ(Ui(window).edDevice()->text(), QString("ЛМ-310: цех 1"));
    EXPECT_EQ(Ui(window).edPeriod()->text(), QString("0"));
    EXPECT_TRUE(Ui(window).edPeriod()->isEnabled());
    ASSERT_NE(Task(0), nullptr);
    EXPECT_EQ(Task(0)->Interval(), 0);
    // The chart starts in fit mode and is not shown: nothing to fit or zoom.
    EXPECT_FALSE(Enabled(Ui(window).actFit()));
    EXPECT_FALSE(Enabled(Ui(window).actSaveBmp()));
}

TEST_F(MainWindow, HintsAreToolTipsAndNeverReachTheStatusBar) {
    EXPECT_EQ(Ui(window).actStart()->toolTip(), QString("Начать периодический опрос"));
    EXPECT_EQ(Ui(window).actTableClear()->toolTip(), QString("Очистить"));
    for (QAction* a : window->findChildren<QAction*>()) {
        EXPECT_TRUE(a->statusTip().isEmpty()) << a->objectName().toStdString();
        a->hover(); // what the pointer passing over a menu item or a tool button does
        EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty())
            << a->objectName().toStdString();
    }
}

TEST_F(MainWindow, AddressDialogOpensOnTheLoadedEntry) {
    // The window loaded the book from its file; the dialog shows entry 0 from the start.
    ASSERT_NE(window->Pages->SetAddr, nullptr);
    const TfmSetAddr& form = *window->Pages->SetAddr;
    EXPECT_EQ(form.cbNum->currentIndex(), 0);
    EXPECT_EQ(form.edSN->text(), kLm310Serial);
    EXPECT_EQ(form.edComment->text(), QString("цех 1"));
    EXPECT_EQ(form.edID->text(), QString("3E010A1B2C"));
    EXPECT_EQ(form.cbType->currentText(), QString("ЛМ-310"));
}

TEST_F(MainWindow, DeviceWithoutEntry) {
    SelectDevice(5);
    EXPECT_EQ(Ui(window).edDevice()->text(), QString("нет"));
    EXPECT_TRUE(Ui(window).edPeriod()->text().isEmpty());
    EXPECT_FALSE(Ui(window).edPeriod()->isEnabled());
    EXPECT_TRUE(Ui(window).pcMode()->isTabVisible(0));
    EXPECT_FALSE(Ui(window).pcMode()->isTabVisible(1));
    EXPECT_FALSE(Ui(window).pcMode()->isTabVisible(2));
    EXPECT_EQ(Ui(window).pcMode()->currentIndex(), 0);
    EXPECT_EQ(Task(5), nullptr);
    for (QAction* a :
         {Ui(window).actStart(), Ui(window).actStop(), Ui(window).actRefresh(),
          Ui(window).actTableClear(), Ui(window).actTableExport(), Ui(window).actComment()})
        EXPECT_FALSE(Enabled(a)) << a->objectName().toStdString();
    sim->Clear();
    Ui(window).actRefresh()->trigger(); // disabled: sends nothing
    EXPECT_TRUE(sim->Requests().empty());

    // Back to a device with an entry: the tabs come back.
    SelectDevice(0);
    EXPECT_TRUE(Ui(window).pcMode()->isTabVisible(1));
    EXPECT_TRUE(Ui(window).pcMode()->isTabVisible(2));
    EXPECT_TRUE(Ui(window).edPeriod()->isEnabled());
}

TEST_F(MainWindow, Lm320SwitchesKindTexts) {
    auto header = [&](int i) { return Ui(window).lvTable()->headerItem()->text(i); };
    EXPECT_EQ(header(2), QString("pH"));
    EXPECT_EQ(header(3), QString("ЭДС, мВ"));
    EXPECT_EQ(Ui(window).cbGraphUnits()->itemText(1), QString("мв"));
    SelectDevice(3);
    EXPECT_EQ(Ui(window).edDevice()->text(), QString("ЛМ-320: котёл"));
    EXPECT_EQ(header(2), QString("pNa"));
    EXPECT_EQ(header(3), QString("cNa, мкг/л"));
    ASSERT_EQ(Ui(window).cbGraphUnits()->count(), 3);
    EXPECT_EQ(Ui(window).cbGraphUnits()->itemText(0), QString("pNa"));
    EXPECT_EQ(Ui(window).cbGraphUnits()->itemText(1), QString("мг/л"));
    EXPECT_EQ(Ui(window).cbGraphUnits()->itemText(2), QString("мА"));
    EXPECT_EQ(Ui(window).Chart()->UnitKind(), 2);
    Ui(window).cbGraphUnits()->setCurrentIndex(1);
    window->cbGraphUnitsSelect();
    EXPECT_EQ(Ui(window).Chart()->UnitKind(), 3);
}

TEST_F(MainWindow, PeriodTypingAndPollActions) {
    TTask* task = Task(0);
    ASSERT_NE(task, nullptr);
    EXPECT_FALSE(Enabled(Ui(window).actStart()));
    EXPECT_FALSE(Enabled(Ui(window).actStop()));
    EXPECT_TRUE(Enabled(Ui(window).actRefresh()));

    Ui(window).edPeriod()->clear();
    Type(Ui(window).edPeriod(), "a5-");
    EXPECT_EQ(Ui(window).edPeriod()->text(), QString("5")); // the key filter drops "a" and "-"
    EXPECT_EQ(task->Interval(), 300000);
    EXPECT_TRUE(Enabled(Ui(window).actStart()));

    Type(Ui(window).edPeriod(), ".");
    Ui(window).edPeriod()->setText("1.5");
    EXPECT_EQ(task->Interval(), 300000);

    Ui(window).actStart()->trigger();
    EXPECT_TRUE(task->Enabled());
    EXPECT_FALSE(Enabled(Ui(window).actStart()));
    EXPECT_TRUE(Enabled(Ui(window).actStop()));
    Ui(window).actStop()->trigger();
    EXPECT_FALSE(task->Enabled());
    EXPECT_TRUE(Enabled(Ui(window).actStart()));

    // Another device keeps its own period; coming back shows it.
    SelectDevice(3);
    EXPECT_EQ(Ui(window).edPeriod()->text(), QString("0"));
    SelectDevice(0);
    EXPECT_EQ(Ui(window).edPeriod()->text(), QString("5"));
}

// Keys as the operator presses them in the period field.
void Press(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(w, &release);
}

TEST_F(MainWindow, PeriodFieldTakesShortcutsAndChecksPastedText) {
    QLineEdit* ed = Ui(window).edPeriod();
    ed->setFocus();
    ed->setText("15");
    ASSERT_EQ(Task(0)->Interval(), 15 * 60000);
    Press(ed, Qt::Key_A, Qt::ControlModifier, "\x01"); // select all
    EXPECT_EQ(ed->selectedText(), QString("15"));
    Press(ed, Qt::Key_C, Qt::ControlModifier, "\x03"); // copy
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("15"));
    Type(ed, "7"); // replaces the selection
    EXPECT_EQ(ed->text(), QString("7"));
    EXPECT_EQ(Task(0)->Interval(), 7 * 60000);
    Press(ed, Qt::Key_Z, Qt::ControlModifier, "\x1a"); // undo
    EXPECT_EQ(ed->text(), QString("15"));
    EXPECT_EQ(Task(0)->Interval(), 15 * 60000);
    Press(ed, Qt::Key_Left);
    Press(ed, Qt::Key_Home);
    Press(ed, Qt::Key_Delete);
    EXPECT_EQ(ed->text(), QString("5"));

    // Pasted text is checked like typed text: all of it or nothing.
    ed->selectAll();
    QGuiApplication::clipboard()->setText("12a");
    Press(ed, Qt::Key_V, Qt::ControlModifier, "\x16");
    EXPECT_EQ(ed->text(), QString("5"));
    QGuiApplication::clipboard()->setText("-3");
    ed->selectAll();
    ed->paste();
    EXPECT_EQ(ed->text(), QString("5"));
    QGuiApplication::clipboard()->setText("30");
    ed->selectAll();
    Press(ed, Qt::Key_V, Qt::ControlModifier, "\x16");
    EXPECT_EQ(ed->text(), QString("30"));
    EXPECT_EQ(Task(0)->Interval(), 30 * 60000);
    Type(ed, "x,");
    EXPECT_EQ(ed->text(), QString("30"));
}

TEST_F(MainWindow, LongStateTextShowsItsBeginningAndAllOfItAsToolTip) {
    TMeasStream& stream = window->Project()->FindOrCreateStream(0);
    TMeasItem* record = stream.AddRecord();
    record->Status = 0x8100;
    record->StateText = "Ei вне диапазона;Сопротивление измерительного электрода вне "
                        "диапазона;Сопротивление электрода сравнения вне диапазона;pH ниже 9,5";
    window->ShowMeasurement(*record);
    EXPECT_EQ(Ui(window).edStateState()->text(), record->StateText);
    // The field keeps its cursor, and so its view, at the first letter.
    EXPECT_EQ(Ui(window).edStateState()->cursorPosition(), 0);
    EXPECT_EQ(Ui(window).edStateState()->toolTip(), record->StateText);
    window->ClearCurrentPanel();
    EXPECT_TRUE(Ui(window).edStateState()->toolTip().isEmpty());
}

TEST_F(MainWindow, BrokenSerialNumberIsShownOnF3AndOnTheFirstTimerPoll) {
    app.AddressBook->SetItem(5, "ЛМ-310", "XYZ", "неверный номер");
    SelectDevice(5);
    sim->Clear();
    Ui(window).actRefresh()->trigger();
    ASSERT_EQ(dialogs.Count("error"), 1);
    EXPECT_TRUE(dialogs.Shown.last().Text.contains("XYZ"))
        << dialogs.Shown.last().Text.toStdString();
    EXPECT_TRUE(sim->Requests().empty());

    // F2: the first timer poll shows the error, the following ones only log it.
    QLoggingCategory::setFilterRules("hart.*=false\ndefault.warning=false");
    Task(5)->SetInterval(30);
    ASSERT_TRUE(Enabled(Ui(window).actStart()));
    Ui(window).actStart()->trigger();
    ASSERT_TRUE(Task(5)->Enabled());
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    Ui(window).actStop()->trigger();
    EXPECT_EQ(dialogs.Count("error"), 2);
    QLoggingCategory::setFilterRules("hart.*=false");
}

TEST_F(MainWindow, SelectedRowsStayReadable) {
    Ui(window).actRefresh()->trigger();
    Ui(window).actRefresh()->trigger();
    Ui(window).tsView()->setCurrentIndex(1);
    window->show();
    QTreeWidgetItem* row = Ui(window).lvTable()->topLevelItem(1);
    row->setSelected(true);
    QApplication::processEvents();
    const QImage image = Ui(window).lvTable()->viewport()->grab().toImage();
    const QColor highlight =
        Ui(window).lvTable()->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor text =
        Ui(window).lvTable()->palette().color(QPalette::Active, QPalette::HighlightedText);
    // The selected row is a band of the highlight colour with text of the highlighted-text
    // colour on it; the unselected row keeps its plain background.
    auto count = [&](const QRect& rect, const QColor& colour) {
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                n += image.pixelColor(x, y) == colour;
        return n;
    };
    const QRect selected = Ui(window).lvTable()->visualItemRect(row).intersected(image.rect());
    const QRect plain = Ui(window)
                            .lvTable()
                            ->visualItemRect(Ui(window).lvTable()->topLevelItem(0))
                            .intersected(image.rect());
    ASSERT_FALSE(selected.isEmpty());
    const int area = selected.width() * selected.height();
    EXPECT_GT(count(selected, highlight), area / 2);
    // The text: pixels near the highlighted-text colour (anti-aliased glyphs), which the grid
    // lines are not.
    int glyphs = 0;
    for (int y = selected.top(); y <= selected.bottom(); ++y)
        for (int x = selected.left(); x <= selected.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            glyphs += std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) +
                          std::abs(c.blue() - text.blue()) <
                      60;
        }
    EXPECT_GT(glyphs, 50);
    EXPECT_EQ(count(plain, highlight), 0);
}

TEST_F(MainWindow, RefreshShowsTheSimulatedReading) {
    Ui(window).actRefresh()->trigger();
    // pH 7.25 at range 0..14: 4 + 16 * 7.25 / 14 = 12.2857 mA, 51,8 % of the span.
    EXPECT_EQ(Ui(window).edStateData()->text(), QString("7,25"));
    EXPECT_EQ(Ui(window).edStateUnits()->text(), QString("pH"));
    EXPECT_EQ(Ui(window).edStateTemp()->text(), QString("25,0"));
    EXPECT_EQ(Ui(window).edStateCurrent()->text(), QString("12,29"));
    EXPECT_EQ(Ui(window).edStatePercent()->text(), QString("51,8"));
    EXPECT_EQ(Ui(window).edStateState()->text(), QString("Нет ошибок"));
    EXPECT_EQ(Ui(window).edStateState()->palette().color(QPalette::Text), QColor(Qt::black));
    ASSERT_EQ(Ui(window).lvTable()->topLevelItemCount(), 1);
    QTreeWidgetItem* row = Ui(window).lvTable()->topLevelItem(0);
    EXPECT_EQ(row->text(2), QString("7,25"));
    EXPECT_EQ(row->text(3), QString());
    EXPECT_EQ(row->text(4), QString("25,0"));
    EXPECT_EQ(row->text(5), QString("12,29"));
    EXPECT_EQ(row->text(6), QString("Нет ошибок"));
    EXPECT_EQ(Ui(window).Chart()->PointCount(), 1);

    // A silent analyser: one failure row in red, the values emptied.
    ASSERT_EQ(sim->Control("fault 0A1B2C silent"), "ok");
    Ui(window).actRefresh()->trigger();
    EXPECT_EQ(Ui(window).edStateState()->text(), QString("Превышен интервал ожидания ответа"));
    EXPECT_EQ(Ui(window).edStateState()->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(Ui(window).edStateData()->text().isEmpty());
    EXPECT_TRUE(Ui(window).edStateCurrent()->text().isEmpty());
    ASSERT_EQ(Ui(window).lvTable()->topLevelItemCount(), 2);
    EXPECT_EQ(Ui(window).lvTable()->topLevelItem(1)->text(2), QString());
    EXPECT_EQ(Ui(window).Chart()->PointCount(), 1);

    // The rows belong to device 0: another device shows its own (empty) list.
    SelectDevice(3);
    EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), 0);
    EXPECT_TRUE(Ui(window).edStateState()->text().isEmpty());
    SelectDevice(0);
    EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), 2);
}

TEST_F(MainWindow, ShowMeasurementByStatus) {
    TMeasStream& stream = window->Project()->FindOrCreateStream(0);
    struct TCase {
        uint16_t Status;
        const char* State;
        double Current;
        const char* Data;
        const char* Percent;
        QColor Colour;
    } cases[] = {
        {0x0000, "Нет ошибок", 12.0, "7,00", "50,0", Qt::black},
        {0x4000, "Ошибка: 0x4000", 3.2, "7,00", "-5,0", Qt::red},
        {0x0000, "Нет ошибок", 20.8, "7,00", "105,0", Qt::black},
        {0x0010, "Доступ ограничен", 0, "", "", Qt::red},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.State);
        TMeasItem* record = stream.AddRecord();
        record->Status = c.Status;
        record->StateText = c.State;
        if (c.Status == 0x0010) {
            record->Value = 0;
        } else {
            record->UnitKind = 0;
            record->Value = 7.0;
            record->Temperature = 21.0;
            record->Current = c.Current;
        }
        window->ShowMeasurement(*record);
        EXPECT_EQ(Ui(window).edStateState()->text(), QString::fromUtf8(c.State));
        EXPECT_EQ(Ui(window).edStateState()->palette().color(QPalette::Text), c.Colour);
        EXPECT_EQ(Ui(window).edStateData()->text(), QString::fromUtf8(c.Data));
        EXPECT_EQ(Ui(window).edStatePercent()->text(), QString::fromUtf8(c.Percent));
    }
    EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), 4);
    // The refused record is not plotted.
    EXPECT_EQ(Ui(window).Chart()->PointCount(), 3);
}

TEST_F(MainWindow, CommentOfARecordFreedWhileTheBoxIsOpenGoesNowhere) {
    Ui(window).actRefresh()->trigger();
    ASSERT_EQ(Ui(window).lvTable()->topLevelItemCount(), 1);
    Ui(window).lvTable()->topLevelItem(0)->setSelected(true);
    // While the box is open the table is cleared and a new reading comes in.
    dialogs.Answers = {true};
    dialogs.DuringInput = [&] {
        Ui(window).actTableClear()->trigger();
        Ui(window).actRefresh()->trigger();
    };
    dialogs.Inputs = {"потеряно"};
    Ui(window).actComment()->trigger();
    dialogs.DuringInput = nullptr;
    const TMeasStream* stream = window->CurrentStream();
    ASSERT_EQ(stream->RecordCount(), 1);
    EXPECT_TRUE(stream->RecordByIndex(0)->Comment.isEmpty());
    EXPECT_TRUE(Ui(window).lvTable()->topLevelItem(0)->text(7).isEmpty());
}

TEST_F(MainWindow, CommentDeleteAndClear) {
    Ui(window).actRefresh()->trigger();
    Ui(window).actRefresh()->trigger();
    Ui(window).actRefresh()->trigger();
    ASSERT_EQ(Ui(window).lvTable()->topLevelItemCount(), 3);
    TMeasStream* stream = window->CurrentStream();
    ASSERT_EQ(stream->RecordCount(), 3);

    EXPECT_FALSE(Enabled(Ui(window).actComment()));
    Ui(window).lvTable()->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(Enabled(Ui(window).actComment()));
    dialogs.Inputs = {"проба; \"А\""};
    Ui(window).actComment()->trigger();
    EXPECT_EQ(stream->RecordByIndex(1)->Comment, QString("проба; \"А\""));
    EXPECT_EQ(Ui(window).lvTable()->topLevelItem(1)->text(7), QString("проба; \"А\""));
    ASSERT_EQ(dialogs.Count("input"), 1);
    EXPECT_EQ(dialogs.Shown.last().Title, QString("Комментарий"));
    // Cancel keeps the comment.
    Ui(window).actComment()->trigger();
    EXPECT_EQ(stream->RecordByIndex(1)->Comment, QString("проба; \"А\""));

    const TMeasItem* kept0 = stream->RecordByIndex(0);
    const TMeasItem* kept2 = stream->RecordByIndex(2);
    // Deleting asks first; "Нет" keeps the row.
    Ui(window).actTableDelete()->trigger();
    EXPECT_EQ(dialogs.Shown.last().Kind, QString("question"));
    EXPECT_EQ(dialogs.Shown.last().Text, QString("Удалить 1 запись? Она не попадёт в архив."));
    ASSERT_EQ(stream->RecordCount(), 3);
    EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), 3);
    dialogs.Answers = {true};
    Ui(window).actTableDelete()->trigger();
    ASSERT_EQ(stream->RecordCount(), 2);
    EXPECT_EQ(stream->RecordByIndex(0), kept0);
    EXPECT_EQ(stream->RecordByIndex(1), kept2);
    EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), 2);
    EXPECT_EQ(Ui(window).Chart()->PointCount(), 2);

    EXPECT_TRUE(Enabled(Ui(window).actTableClear()));
    Ui(window).actTableClear()->trigger(); // "Нет"
    EXPECT_EQ(dialogs.Shown.last().Text, QString("Удалить 2 записи? Они не попадут в архив."));
    EXPECT_EQ(stream->RecordCount(), 2);
    EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), 2);
    dialogs.Answers = {true};
    Ui(window).actTableClear()->trigger();
    EXPECT_EQ(stream->RecordCount(), 0);
    EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), 0);
    EXPECT_EQ(Ui(window).Chart()->PointCount(), 0);
    EXPECT_FALSE(Enabled(Ui(window).actTableClear()));
}

TEST_F(MainWindow, RemovingReadingsAsksOnlyForWhatTheArchiveHasNot) {
    for (int i = 0; i < 3; ++i)
        Ui(window).actRefresh()->trigger();
    TMeasStream* stream = window->CurrentStream();
    ASSERT_EQ(stream->RecordCount(), 3);
    // A reading that arrives while the question is open is counted in a second question.
    dialogs.Answers = {true, true};
    dialogs.DuringQuestion = [&] {
        dialogs.DuringQuestion = nullptr;
        Ui(window).actRefresh()->trigger();
    };
    Ui(window).actTableClear()->trigger();
    ASSERT_EQ(dialogs.Count("question"), 2);
    EXPECT_EQ(dialogs.Shown[0].Text, QString("Удалить 3 записи? Они не попадут в архив."));
    EXPECT_EQ(dialogs.Shown[1].Text, QString("Удалить 4 записи? Они не попадут в архив."));
    EXPECT_EQ(stream->RecordCount(), 0);
    EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), 0);

    // Readings already in the archive (a roll-over that stopped at another device's file)
    // are not lost by removing them: no question for them.
    Ui(window).actRefresh()->trigger();
    Ui(window).actRefresh()->trigger();
    SelectDevice(3);
    Ui(window).actRefresh()->trigger();
    SelectDevice(0);
    QDir(folder.path()).mkpath("Архив");
    {
        QFile blocker(folder.filePath("Архив/3")); // device 3's folder cannot be made
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QDateTime start = QDateTime::currentDateTime();
    window->ArchiveRoller().SetClock([start] { return start.addDays(1); });
    window->SaveTimerTimer();
    ASSERT_EQ(dialogs.Count("error"), 1);
    ASSERT_EQ(Ui(window).lvTable()->topLevelItemCount(), 2); // device 0's lines were written
    Ui(window).actRefresh()->trigger();                      // one more, not archived
    dialogs.Shown.clear();
    Ui(window).lvTable()->topLevelItem(0)->setSelected(true);
    ASSERT_TRUE(Enabled(Ui(window).actTableDelete()));
    Ui(window).actTableDelete()->trigger();
    EXPECT_EQ(dialogs.Count("question"), 0);
    EXPECT_EQ(stream->RecordCount(), 2);
    Ui(window).actTableClear()->trigger(); // "Нет"
    ASSERT_EQ(dialogs.Count("question"), 1);
    EXPECT_EQ(dialogs.Shown.last().Text,
              QString("Удалить 2 записи? 1 из них ещё не в архиве и не попадёт в него."));
    EXPECT_EQ(stream->RecordCount(), 2);
    ASSERT_TRUE(QFile::remove(folder.filePath("Архив/3")));
}

TEST_F(MainWindow, ExportWritesTheSelectedRows) {
    Ui(window).actRefresh()->trigger();
    // A refusal, answered with the status bytes alone, makes the middle row.
    ASSERT_EQ(sim->Control("fault 0A1B2C status 0x10 0"), "ok");
    Ui(window).actRefresh()->trigger();
    ASSERT_EQ(sim->Control("fault 0A1B2C none"), "ok");
    Ui(window).actRefresh()->trigger();
    ASSERT_EQ(Ui(window).lvTable()->topLevelItemCount(), 3);
    EXPECT_FALSE(Enabled(Ui(window).actTableExport()));
    Ui(window).lvTable()->topLevelItem(0)->setSelected(true);
    Ui(window).lvTable()->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(Enabled(Ui(window).actTableExport()));

    const QString target = folder.filePath("export"); // the extension is added
    dialogs.SaveNames = {target};
    Ui(window).actTableExport()->trigger();
    const QByteArray bytes = ReadAll(target + ".csv");
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 4) << bytes.toStdString(); // three lines and the empty rest
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // "Дата;Время;pH;..." in Windows-1251.
    EXPECT_TRUE(lines[0].startsWith(QByteArray::fromHex("C4E0F2E03BC2F0E5ECFF3B70483B")));
    const QTreeWidgetItem* first = Ui(window).lvTable()->topLevelItem(0);
    const QByteArray date = first->text(0).toLatin1();
    const QByteArray time = first->text(1).toLatin1();
    EXPECT_EQ(lines[1], date + ";" + time + ";7,25;;25,0;12,29;" +
                            QByteArray::fromHex("CDE5F220EEF8E8E1EEEA") + ";\r");
    // "Доступ ограничен", the middle fields empty.
    EXPECT_TRUE(lines[2].endsWith(";;;;;" +
                                  QByteArray::fromHex("C4EEF1F2F3EF20EEE3F0E0EDE8F7E5ED") + ";\r"));
    // Cancelling the dialog writes nothing.
    QFile::remove(target + ".csv");
    Ui(window).actTableExport()->trigger();
    EXPECT_FALSE(QFile::exists(target + ".csv"));
}

// A disk that refuses the export part-way: the file the operator chose to replace stays as it
// was, the reason is shown, and no temporary is left beside it. Both exports, the table's CSV
// and the chart's picture.
TEST_F(MainWindow, ExportsOnAFailingDiskKeepTheOldFile) {
    Ui(window).actRefresh()->trigger();
    ASSERT_EQ(Ui(window).lvTable()->topLevelItemCount(), 1);
    const struct {
        const char* Name;
        const char* File;
        int View;
        QAction* Action;
    } cases[] = {
        {"table", "export.csv", 1, Ui(window).actTableExport()},
        {"chart", "snap.bmp", 2, Ui(window).actSaveBmp()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Ui(window).tsView()->setCurrentIndex(c.View);
        Ui(window).lvTable()->topLevelItem(0)->setSelected(true);
        ASSERT_TRUE(Enabled(c.Action));
        const QString target = folder.filePath(c.File);
        ASSERT_TRUE(filetest::WriteFile(target, "the old file"));
        const QStringList before = filetest::Entries(folder.path());
        const int errors = dialogs.Count("error");
        dialogs.SaveNames = {target};
        fileio::SetWriteCall(filetest::FailingAfter(10));
        c.Action->trigger();
        fileio::SetWriteCall({});
        ASSERT_EQ(dialogs.Count("error"), errors + 1);
        EXPECT_EQ(
            dialogs.Shown.last().Text,
            QStringLiteral("Не удалось записать файл %1: нет места на диске (ENOSPC)").arg(target));
        EXPECT_EQ(filetest::ReadAll(target), "the old file");
        EXPECT_EQ(filetest::Entries(folder.path()), before);
    }
}

TEST_F(MainWindow, ArchiveAtCloseAndRollOver) {
    Ui(window).actRefresh()->trigger();
    SelectDevice(3);
    Ui(window).actRefresh()->trigger();
    ASSERT_EQ(Ui(window).lvTable()->topLevelItemCount(), 1);

    // Midnight passes: yesterday's files get the records, the lists are emptied.
    const QDateTime start = QDateTime::currentDateTime();
    const QDate today = start.date();
    window->ArchiveRoller().SetClock([start] { return start.addDays(1); });
    window->SaveTimerTimer();
    const QByteArray day0 = ReadAll(ArchiveFile(0, today));
    const QByteArray day3 = ReadAll(ArchiveFile(3, today));
    EXPECT_EQ(day0.count("\r\n"), 2) << day0.toStdString();
    EXPECT_TRUE(day0.contains(";7,25;;25,0;12,29;"));
    EXPECT_EQ(day3.count("\r\n"), 2);
    EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), 0);
    EXPECT_EQ(Ui(window).Chart()->PointCount(), 0);
    EXPECT_EQ(window->Project()->FindStream(0)->RecordCount(), 0);
    window->SaveTimerTimer(); // not due again
    EXPECT_EQ(ReadAll(ArchiveFile(0, today)), day0);

    // A failing device: reported once, retried without writing device 0's line twice.
    const QDate tomorrow = today.addDays(1);
    SelectDevice(0);
    Ui(window).actRefresh()->trigger();
    SelectDevice(3);
    Ui(window).actRefresh()->trigger();
    QDir(folder.path()).mkpath("Архив");
    QDir(folder.filePath("Архив")).rename("3", "3.saved");
    {
        QFile blocker(folder.filePath("Архив/3"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    window->ArchiveRoller().SetClock([start] { return start.addDays(2); });
    window->SaveTimerTimer();
    window->SaveTimerTimer();
    window->SaveTimerTimer();
    EXPECT_EQ(dialogs.Count("error"), 1);
    EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), 1); // not emptied
    ASSERT_TRUE(QFile::remove(folder.filePath("Архив/3")));
    window->SaveTimerTimer();
    EXPECT_EQ(ReadAll(ArchiveFile(0, tomorrow)).count("\r\n"), 2);
    EXPECT_EQ(ReadAll(ArchiveFile(3, tomorrow)).count("\r\n"), 2);
    EXPECT_EQ(Ui(window).lvTable()->topLevelItemCount(), 0);

    // Closing writes today's records below what the file has, without a second header.
    Ui(window).actRefresh()->trigger();
    window->close();
    const QDate closeDay = start.addDays(2).date();
    const QByteArray closed = ReadAll(ArchiveFile(3, closeDay));
    EXPECT_EQ(closed.count("\r\n"), 2);
    EXPECT_EQ(closed.count(QByteArray::fromHex("C4E0F2E0")), 1); // "Дата" once
}

TEST_F(MainWindow, HelpOpensTheManuals) {
    MakeFile("ЛМ-310_Прил.Б_РЭ.pdf");
    MakeFile("ЛМ-320_Прил.Г_РЭ.pdf");
    MakeFile(TfmMain::kProgramManual); // not wanted while the analysers' manuals are there
    Ui(window).actHelp1()->trigger();
    Ui(window).actHelp2()->trigger();
    Ui(window).actHelp()->trigger(); // device 0 is an ЛМ-310
    SelectDevice(3);
    Ui(window).actHelp()->trigger();
    SelectDevice(7);
    Ui(window).actHelp()->trigger(); // no entry: the ЛМ-320 manual
    ASSERT_EQ(opened.size(), 5);
    const QString m310 = folder.filePath("ЛМ-310_Прил.Б_РЭ.pdf");
    const QString m320 = folder.filePath("ЛМ-320_Прил.Г_РЭ.pdf");
    EXPECT_EQ(opened[0].toLocalFile(), m310);
    EXPECT_EQ(opened[1].toLocalFile(), m320);
    EXPECT_EQ(opened[2].toLocalFile(), m310);
    EXPECT_EQ(opened[3].toLocalFile(), m320);
    EXPECT_EQ(opened[4].toLocalFile(), m320);
    EXPECT_TRUE(dialogs.Shown.isEmpty());
}

TEST_F(MainWindow, HelpWithoutTheAnalysersManualsOpensTheProgramsOwn) {
    const QString own = folder.filePath(TfmMain::kProgramManual);
    // Nothing at all: a box names the folder the manuals go into.
    Ui(window).actHelp()->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(dialogs.Count("information"), 1);
    EXPECT_TRUE(dialogs.Shown[0].Text.contains("ЛМ-310_Прил.Б_РЭ.pdf"));
    EXPECT_TRUE(dialogs.Shown[0].Text.contains(folder.path()))
        << dialogs.Shown[0].Text.toStdString();

    // The program's manual beside it: F1, both analysers' items and the menu item open it.
    MakeFile(TfmMain::kProgramManual);
    for (QAction* action : {Ui(window).actHelp(), Ui(window).actHelp1(), Ui(window).actHelp2(),
                            Ui(window).actManual()})
        action->trigger();
    ASSERT_EQ(opened.size(), 4);
    for (const QUrl& url : opened)
        EXPECT_EQ(url.toLocalFile(), own);
    EXPECT_EQ(dialogs.Shown.size(), 1);
    // The help menu holds F1's item, the program's manual and "О программе".
    QMenu* help = nullptr;
    for (QAction* item : window->menuBar()->actions())
        if (item->text() == "Помощь")
            help = item->menu();
    ASSERT_NE(help, nullptr);
    for (QAction* action : {Ui(window).actHelp(), Ui(window).actManual(), Ui(window).actAbout()})
        EXPECT_TRUE(help->actions().contains(action)) << action->text().toStdString();

    Ui(window).actAbout()->trigger();
    ASSERT_EQ(dialogs.Shown.size(), 2);
    EXPECT_EQ(dialogs.Shown[1].Title, QString("О программе"));
    EXPECT_TRUE(dialogs.Shown[1].Text.contains(QString("версия ") + HART_TEST_VERSION))
        << dialogs.Shown[1].Text.toStdString();
}

TEST_F(MainWindow, ChartActionsFollowThePage) {
    Ui(window).actRefresh()->trigger();
    Ui(window).tsView()->setCurrentIndex(2);
    EXPECT_EQ(Ui(window).pcMeas()->currentIndex(), 2);
    EXPECT_TRUE(Enabled(Ui(window).actSaveBmp()));
    EXPECT_TRUE(Enabled(Ui(window).actZoomIn()));
    EXPECT_FALSE(Enabled(Ui(window).actFit()));
    const TChartRange before = Ui(window).Chart()->GetRange();
    Ui(window).actZoomIn()->trigger();
    EXPECT_TRUE(Enabled(Ui(window).actFit()));
    Ui(window).actZoomOut()->trigger();
    EXPECT_EQ(Ui(window).Chart()->GetRange(), before);
    Ui(window).actFit()->trigger();
    EXPECT_FALSE(Enabled(Ui(window).actFit()));

    dialogs.SaveNames = {folder.filePath("snap")};
    Ui(window).actSaveBmp()->trigger();
    EXPECT_TRUE(ReadAll(folder.filePath("snap.bmp")).startsWith("BM"));

    Ui(window).tsView()->setCurrentIndex(1);
    EXPECT_FALSE(Enabled(Ui(window).actSaveBmp()));
    EXPECT_FALSE(Enabled(Ui(window).actZoomIn()));
}

TEST(Startup, PortThatCannotBeOpenedEndsWithTheFatalBox) {
    TestApp();
    TScriptedDialogs dialogs;
    QTemporaryDir folder;
    TStartOptions options;
    const QString dir = folder.path();
    options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
    bool shown = false;
    options.OnShown = [&](TfmMain&) { shown = true; };
    EXPECT_EQ(RunHartpanel(options), 1);
    EXPECT_FALSE(shown);
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Kind, QString("error"));
    EXPECT_EQ(dialogs.Shown[0].Title, QString("Application Error"));
    EXPECT_TRUE(dialogs.Shown[0].Text.startsWith("ECommsError: "))
        << dialogs.Shown[0].Text.toStdString();
}

} // namespace

TEST_F(MainWindow, HistoryOpensOnTheProgramsArchiveAndTheBooksDevices) {
    auto* action = window->findChild<QAction*>("actHistory");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    EXPECT_EQ(action->text(), QString("История…"));
    action->trigger();
    auto* history = window->findChild<THistoryWindow*>();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isWindow());
    EXPECT_EQ(history->ArchiveFolder(), QDir(folder.path()).filePath("Архив"));
    auto* devices = history->findChild<QListWidget*>();
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->item(0)->text(), QString("0: ЛМ-310 (цех 1)"));
    EXPECT_EQ(devices->item(1)->text(), QString("3: ЛМ-320 (котёл)"));
    // A second time shows the same window.
    action->trigger();
    EXPECT_EQ(window->findChildren<THistoryWindow*>().size(), 1);
}

TEST_F(MainWindow, ReportOpensOnTheBooksDevicesWithTheCurrentOneChosen) {
    auto* action = window->findChild<QAction*>("actReport");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(action->text(), QString("Отчёт…"));
    action->trigger();
    auto* report = window->findChild<TReportWindow*>();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isWindow());
    auto* devices = report->findChild<QComboBox*>("cbReportDevice");
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->itemText(0), QString("0: ЛМ-310 (цех 1)"));
    EXPECT_EQ(devices->itemText(1), QString("3: ЛМ-320 (котёл)"));
    EXPECT_EQ(devices->currentData().toInt(), window->CurrentDevice());
    action->trigger();
    EXPECT_EQ(window->findChildren<TReportWindow*>().size(), 1);
}

// The window records another master's change of the polled analyser, and "Конфигурация" →
// "Журнал изменений" shows the current device's record in one window of its own.
TEST_F(MainWindow, ChangeRecordOfAnotherMastersChangeInItsWindow) {
    QMenu* menu = nullptr;
    for (QAction* item : window->menuBar()->actions())
        if (item->text() == "Конфигурация")
            menu = item->menu();
    ASSERT_NE(menu, nullptr);
    for (const char* name :
         {"actSaveConfig", "actCompareConfig", "actRestoreConfig", "actChangeLog"})
        EXPECT_TRUE(menu->actions().contains(window->findChild<QAction*>(name))) << name;

    SelectDevice(0);
    Ui(window).actRefresh()->trigger(); // the run's first answer: the bit clear
    ASSERT_EQ(sim->Control("set 0A1B2C cfgchanged 1"), "ok");
    Ui(window).actRefresh()->trigger();
    Ui(window).actRefresh()->trigger();
    window->findChild<QAction*>("actChangeLog")->trigger();
    auto* log = window->findChild<TChangeLogWindow*>();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_FALSE(log->isModal());
    EXPECT_EQ(log->Device(), 0);
    ASSERT_EQ(log->Table()->topLevelItemCount(), 1);
    EXPECT_EQ(log->Table()->topLevelItem(0)->text(5), QString("изменено другим мастером"));
    // Another device has no record; the same window shows it.
    SelectDevice(3);
    window->findChild<QAction*>("actChangeLog")->trigger();
    EXPECT_EQ(window->findChildren<TChangeLogWindow*>().size(), 1);
    EXPECT_EQ(log->Device(), 3);
    EXPECT_EQ(log->Table()->topLevelItemCount(), 0);
}
