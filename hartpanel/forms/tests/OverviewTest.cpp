// The "Обзор" page and the panel's age against the simulator: a silenced analyser's row turns
// old after two periods while the other keeps updating; pulling the line marks every reading
// old, the current-measurement panel's as well. The alarm list's "Квитировать" and the
// "Уставки" dialog against a keeper the test holds.
#include "AddressManager.h"
#include "AlarmListWindow.h"
#include "AlarmSettingsDialog.h"
#include "AppObjects.h"
#include "AppStart.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "FakeAlarmKeeper.h"
#include "LoginName.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "OverviewFeed.h"
#include "OverviewModel.h"
#include "OverviewPage.h"
#include "ScriptedDialogs.h"
#include "SimFixture.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <functional>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using overview::TAge;

// Runs the event loop until `done` or the limit; whether it came true.
bool RunUntil(const std::function<bool()>& done, int limitMs = 15000) {
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// A program folder with COM1 linked to the simulator (an ЛМ-310 and an ЛМ-320), a book of two
// devices (0: ЛМ-310, 3: ЛМ-320) and the main window.
class Overview : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        QLoggingCategory::setFilterRules("hart.*=false\ndefault.warning=false");
        ASSERT_TRUE(folder.isValid());
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0B2C3D:2"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
        ASSERT_EQ(sim->Control("set 0A1B2C pv 7.16"), "ok");

        TStartOptions options;
        options.Link.AnswerTimeLimit = 300; // the simulator answers at once
        options.Link.SendPause = 5;
        const QString dir = folder.path();
        options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        ASSERT_TRUE(CreateSharedObjects(app, options.Link));
        app.AddressBook->SetItem(0, "ЛМ-310", "0A1B2C", "цех 1");
        app.AddressBook->SetItem(3, "ЛМ-320", "0B2C3D", "котёл");
        app.AddressBook->SaveToFile(folder.filePath("devaddr.adr"));
        app.AddressBook->LoadFromBytes(QByteArray(4, '\0'));
        window = std::make_unique<TfmMain>(app, folder.path());
    }
    void TearDown() override {
        window.reset();
        app.Shutdown();
        QLoggingCategory::setFilterRules("hart.*=false");
    }
    const overview::TOverviewRow& Row(int device) const {
        const overview::TOverviewRow* row = window->Overview().RowOfDevice(device);
        EXPECT_NE(row, nullptr) << device;
        static const overview::TOverviewRow none;
        return row ? *row : none;
    }
    TOverviewPage* Page() const { return window->findChild<TOverviewPage*>("tsOverview"); }
    QModelIndex Cell(int device, int column) const {
        const int row = window->Overview().RowOf(device);
        return Page()->Model()->index(row, column);
    }
    void Poll(int device, int periodMs) {
        TTask* task = app.TaskList->AddTask(device, 0);
        task->SetInterval(periodMs);
        task->SetEnabled(true);
    }

    QTemporaryDir folder;
    std::unique_ptr<lmsim::SimProcess> sim;
    TAppObjects app;
    TScriptedDialogs dialogs;
    std::unique_ptr<TfmMain> window;
};

TEST_F(Overview, EveryDeviceOfTheBookIsARow) {
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->Model()->rowCount(), 2);
    EXPECT_EQ(Cell(0, overview::kColKind).data().toString(), QString("ЛМ-310"));
    EXPECT_EQ(Cell(0, overview::kColSerial).data().toString(), QString("0A1B2C"));
    EXPECT_EQ(Cell(3, overview::kColComment).data().toString(), QString("котёл"));
    EXPECT_EQ(Cell(3, overview::kColPolling).data().toString(), QString("выкл."));
    EXPECT_EQ(Page()->View()->accessibleName(), QString("Обзор приборов"));
}

TEST_F(Overview, CtrlOneShowsThePageAndARowOpensItsDevice) {
    QAction* action = window->findChild<QAction*>("actOverview");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
    action->trigger();
    EXPECT_EQ(Ui(window).pcMode()->currentWidget(), Page());
    // Opened from its row, the ЛМ-320 is the current device on its measurement page.
    emit Page()->View()->doubleClicked(Cell(3, overview::kColValue));
    EXPECT_EQ(Ui(window).cbNum()->currentIndex(), 3);
    EXPECT_EQ(Ui(window).pcMode()->currentIndex(), 0);
    EXPECT_EQ(Ui(window).pcMeas()->currentIndex(), 0);
}

TEST_F(Overview, ASilencedAnalyserTurnsOldAfterTwoPeriodsTheOtherKeepsUpdating) {
    // 4 s periods: a poll of the silent analyser holds the line for 8 × 300 ms, so the other's
    // readings come at most 6.5 s apart, within its eight seconds.
    Poll(0, 4000);
    Poll(3, 4000);
    ASSERT_TRUE(
        RunUntil([&] { return Row(0).Age == TAge::Current && Row(3).Age == TAge::Current; }));
    EXPECT_EQ(Cell(0, overview::kColValue).data().toString(), QString("7,16"));
    EXPECT_EQ(Cell(0, overview::kColUnit).data().toString(), QString("pH"));
    EXPECT_EQ(Cell(3, overview::kColPolling).data().toString(), QString("вкл., 4 с"));
    EXPECT_TRUE(Cell(0, overview::kColLink).data().toString().startsWith("ответ"));

    ASSERT_EQ(sim->Control("fault 0B2C3D silent"), "ok");
    const QDateTime silenced = QDateTime::currentDateTime();
    const QDateTime lastOfSilenced = Row(3).ReadingTime;
    ASSERT_TRUE(RunUntil([&] { return Row(3).Age == TAge::OldByAge; }));
    // Not before two periods after its last reading.
    EXPECT_GT(lastOfSilenced.msecsTo(QDateTime::currentDateTime()), 8000);
    EXPECT_EQ(Row(3).ReadingTime, lastOfSilenced);
    EXPECT_EQ(Cell(3, overview::kColLink).data().toString(), QString("нет ответа"));
    EXPECT_TRUE(Cell(3, overview::kColTime).data().toString().endsWith("(устарело)"));
    EXPECT_EQ(Cell(3, overview::kColValue).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(Qt::gray));
    EXPECT_TRUE(Cell(3, overview::kColValue).data(TOverviewModel::kOldRole).toBool());
    // The other analyser kept answering: its reading is of after the silence, and current.
    EXPECT_EQ(Row(0).Age, TAge::Current);
    EXPECT_GT(Row(0).ReadingTime, silenced);
    EXPECT_NE(Cell(0, overview::kColValue).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(Qt::gray));
}

TEST_F(Overview, PullingTheLineMarksEveryReadingOldThePanelsToo) {
    // The operator polls the ЛМ-310 once (F3) and reads "7,16 pH — Нет ошибок".
    Ui(window).actRefresh()->trigger();
    app.TaskList->AddTask(3, 0)->Poll();
    ASSERT_EQ(Ui(window).edStateData()->text(), QString("7,16"));
    ASSERT_EQ(Ui(window).edStateState()->text(), QString("Нет ошибок"));
    const QString taken = Ui(window).edStateTime()->text();
    EXPECT_FALSE(taken.isEmpty());
    EXPECT_FALSE(taken.contains("устарело"));
    EXPECT_EQ(Ui(window).edStateData()->palette().color(QPalette::Text), QColor(Qt::blue));
    ASSERT_EQ(Row(0).Age, TAge::Current);
    ASSERT_EQ(Row(3).Age, TAge::Current);

    // The line is pulled: nothing is polled, no record comes, and yet nothing shows as current.
    ASSERT_EQ(sim->Control("hangup"), "ok");
    ASSERT_TRUE(RunUntil([&] { return app.DataManager->PortState() != TPortState::Open; }));
    EXPECT_EQ(Row(0).Age, TAge::OldByLineLoss);
    EXPECT_EQ(Row(3).Age, TAge::OldByLineLoss);
    EXPECT_TRUE(
        Cell(0, overview::kColTime).data().toString().endsWith("(устарело: связь потеряна)"));
    EXPECT_EQ(Ui(window).edStateData()->text(), QString("7,16")) << "kept, with its time";
    EXPECT_EQ(Ui(window).edStateTime()->text(), taken + QString(" — устарело: связь потеряна"));
    EXPECT_EQ(Ui(window).edStateData()->palette().color(QPalette::Text), QColor(Qt::gray));
    EXPECT_EQ(Ui(window).edStateState()->palette().color(QPalette::Text), QColor(Qt::gray));
}

// --- The alarms' windows, against a keeper the test holds ---

class AlarmWindows : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        RegisterAnalyserKinds(registry);
        book.SetItem(0, "ЛМ-310", "0A1B2C", "цех 1");
        book.SetItem(3, "ЛМ-320", "0B2C3D", "котёл");
    }
    TDeviceRegistry registry;
    TAddressManager book{registry};
    TFakeAlarmKeeper keeper;
};

TEST_F(AlarmWindows, AcknowledgePassesTheLoginName) {
    const QString user = appfiles::LoginName();
    keeper.Raise(0, alarms::TAlarmKind::High, "pH 9,12 выше H 9,00");
    keeper.Raise(3, alarms::TAlarmKind::NoAnswer, "нет ответа 3 раза");
    TAlarmListWindow list(keeper, book);
    EXPECT_FALSE(list.isModal());
    ASSERT_EQ(list.twActive->topLevelItemCount(), 2);
    EXPECT_EQ(list.twEvents->topLevelItemCount(), 2);
    EXPECT_FALSE(list.btAcknowledge->isEnabled()) << "nothing selected";
    list.twActive->topLevelItem(1)->setSelected(true);
    ASSERT_TRUE(list.btAcknowledge->isEnabled());
    list.btAcknowledge->click();
    ASSERT_EQ(keeper.acknowledged.size(), 1u);
    EXPECT_EQ(keeper.acknowledged[0].Device, 3);
    EXPECT_EQ(keeper.acknowledged[0].Kind, alarms::TAlarmKind::NoAnswer);
    EXPECT_EQ(keeper.acknowledged[0].User, user);
    // The event is in the list of today's, with who acknowledged.
    ASSERT_EQ(list.twEvents->topLevelItemCount(), 3);
    EXPECT_EQ(list.twEvents->topLevelItem(2)->text(5), user);
    EXPECT_TRUE(list.twActive->topLevelItem(1)->text(5).startsWith(user));
    EXPECT_FALSE(list.btAcknowledge->isEnabled()) << "acknowledged already";
}

TEST_F(AlarmWindows, LoginNameWithoutUserComesFromThePasswordDatabase) {
    const QByteArray saved = qgetenv("USER");
    qunsetenv("USER");
    const QString name = appfiles::LoginName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(name.startsWith("uid ")) << "the test's user has an entry";
    qputenv("USER", saved);
}

TEST_F(AlarmWindows, SettingsDialogEditsTheKeepersSettingsAndShowsItsError) {
    alarms::TDeviceAlarmSettings start;
    start.Enabled = true;
    start.ValueUnitKind = 2;
    start.High = 8.0;
    keeper.settings[3] = start;
    TAlarmSettingsDialog dialog(keeper, book);
    EXPECT_FALSE(dialog.isModal());
    ASSERT_EQ(dialog.cbDevice->count(), 2);
    dialog.SelectDevice(3);
    EXPECT_EQ(dialog.cbUnit->currentText(), QString("pNa"));
    EXPECT_TRUE(dialog.chHigh->isChecked());
    EXPECT_EQ(dialog.edHigh->text(), QString("8"));
    EXPECT_FALSE(dialog.chLow->isChecked());
    EXPECT_FALSE(dialog.edLow->isEnabled());

    dialog.chLow->setChecked(true);
    dialog.edLow->setText("3,5");
    dialog.edDeadband->setText("0,05");
    dialog.seDelay->setValue(3);
    dialog.chTempHigh->setChecked(true);
    dialog.edTempHigh->setText("45");
    dialog.seNoAnswer->setValue(5);
    dialog.chSound->setChecked(true);
    ASSERT_TRUE(dialog.Apply()) << dialog.lbMessage->text().toStdString();
    const alarms::TDeviceAlarmSettings& kept = keeper.settings[3];
    EXPECT_EQ(kept.Low, 3.5);
    EXPECT_EQ(kept.High, 8.0);
    EXPECT_DOUBLE_EQ(kept.Deadband, 0.05);
    EXPECT_EQ(kept.Delay, 3);
    EXPECT_EQ(kept.TemperatureHigh, 45.0);
    EXPECT_EQ(kept.NoAnswerCount, 5);
    EXPECT_EQ(kept.ValueUnitKind, 2);
    EXPECT_TRUE(keeper.options.Sound);

    // Fields that do not make settings: the reason, and the keeper keeps what it had.
    dialog.edLow->setText("9");
    EXPECT_FALSE(dialog.Apply());
    EXPECT_EQ(dialog.lbMessage->text(), QString("Уставка H должна быть больше уставки L"));
    EXPECT_EQ(keeper.settings[3].Low, 3.5);
    EXPECT_EQ(dialog.edLow->text(), QString("9")) << "the typed text stays";

    // The keeper refuses (its file cannot be written): its reason.
    dialog.edLow->setText("3");
    keeper.settingsError = "Нет места на устройстве";
    EXPECT_FALSE(dialog.Apply());
    EXPECT_EQ(dialog.lbMessage->text(), QString("Уставки не сохранены: Нет места на устройстве"));
    EXPECT_EQ(keeper.settings[3].Low, 3.5);
}

TEST_F(Overview, AlarmWindowsOfTheMainWindowAreOneEachAndNotModal) {
    QAction* list = window->findChild<QAction*>("actAlarmList");
    QAction* settings = window->findChild<QAction*>("actAlarmSettings");
    ASSERT_TRUE(list && settings);
    ASSERT_TRUE(list->isEnabled());
    list->trigger();
    list->trigger();
    settings->trigger();
    settings->trigger();
    EXPECT_EQ(window->findChildren<TAlarmListWindow*>().size(), 1);
    ASSERT_EQ(window->findChildren<TAlarmSettingsDialog*>().size(), 1);
    TAlarmSettingsDialog* dialog = window->findChild<TAlarmSettingsDialog*>();
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->Device(), 0) << "the current device";
    // Polls go on while both are open.
    Ui(window).actRefresh()->trigger();
    EXPECT_EQ(Ui(window).edStateData()->text(), QString("7,16"));
}

} // namespace
