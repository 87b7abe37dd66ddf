// The main window's status bar against the analyser simulator: the port and the last exchange
// (answer with its time, no answer), Esc and "Прервать" during a page sequence, and F2 without
// a period. Keys go through Qt's own key handling (shortcuts included).
#include "AppObjects.h"
#include "AppStart.h"
#include "LinkStatusBar.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "ModePages.h"
#include "ScriptedDialogs.h"
#include "SettingsPage.h"
#include "SimFixture.h"
#include "TestApp.h"

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

constexpr int kLimit = 300; // answer time limit of these tests, ms

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A program folder with COM1 linked to the simulator (device 0: ЛМ-310, 1: ЛМ-320) and the
// main window, shown and active so that its shortcuts take keys.
class StatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        QLoggingCategory::setFilterRules("hart.*=false");
        ASSERT_TRUE(folder.isValid());
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0A1B2D:2"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
        TStartOptions options;
        options.Link.AnswerTimeLimit = kLimit;
        options.Link.SendPause = 5;
        const QString dir = folder.path();
        options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        ASSERT_TRUE(CreateSharedObjects(app, options.Link));
        app.AddressBook->SetItem(0, "ЛМ-310", "0A1B2C", "");
        app.AddressBook->SetItem(1, "ЛМ-320", "0A1B2D", "");
        app.AddressBook->SaveToFile(folder.filePath("devaddr.adr"));
        app.AddressBook->LoadFromBytes(QByteArray(4, '\0'));
        window = std::make_unique<TfmMain>(app, folder.path());
        window->show();
        QApplication::setActiveWindow(window.get());
        bar = window->LinkBar();
        ASSERT_NE(bar, nullptr);
        QObject::connect(&window->Pages->Progress, &TSequenceProgress::Changed, [this] {
            if (!pressAt.isEmpty() && bar->lbProgress->text() == pressAt) {
                pressAt.clear();
                abortShown = bar->btAbort->isVisible();
                // The attempt is on the line when the operator presses the key.
                QTimer::singleShot(kLimit / 3, [this] { press(); });
            }
        });
    }

    void TearDown() override {
        window.reset();
        app.Shutdown();
    }

    QString Pty() const { return QString::fromStdString(sim->PtyPath()); }

    QTemporaryDir folder;
    std::unique_ptr<lmsim::SimProcess> sim;
    TAppObjects app;
    TScriptedDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    TLinkStatusBar* bar = nullptr;
    QString pressAt; // progress text at which press() runs
    std::function<void()> press;
    bool abortShown = false;
};

TEST_F(StatusBar, PortAndLastExchange) {
    EXPECT_EQ(bar->lbPort->text(), "COM1 → " + Pty() + ": открыт");
    EXPECT_EQ(bar->lbExchange->text(), QString());
    EXPECT_TRUE(bar->btAbort->isHidden());

    Ui(window).actRefresh()->trigger(); // F3 on device 0
    const QString answer = bar->lbExchange->text();
    EXPECT_TRUE(answer.startsWith("Прибор 0: ответ, ") && answer.endsWith(" мс"))
        << answer.toStdString();

    ASSERT_EQ(sim->Control("fault 0A1B2C silent"), "ok");
    Ui(window).actRefresh()->trigger();
    EXPECT_EQ(bar->lbExchange->text(), QString("Прибор 0: нет ответа"));
    // Only the line's own texts are in the status bar.
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
}

TEST_F(StatusBar, EscEndsTheSettingsReadAfterTheExchangeOnTheLine) {
    ASSERT_EQ(sim->Control("fault 0A1B2D silent"), "ok");
    Ui(window).cbNum()->setCurrentIndex(1);
    Ui(window).pcMode()->setCurrentIndex(2);
    sim->Clear();
    pressAt = QStringLiteral("Запрос 1 из 10, попытка 2 из 4");
    press = [this] { QTest::keyClick(window.get(), Qt::Key_Escape); };
    window->Pages->Settings->btSettingsRefresh->click();

    EXPECT_TRUE(abortShown);
    EXPECT_TRUE(pressAt.isEmpty()); // the step was shown
    EXPECT_EQ(bar->lbProgress->text(), QString());
    EXPECT_TRUE(bar->btAbort->isHidden());
    EXPECT_TRUE(Ui(window).cbNum()->isEnabled());
    EXPECT_TRUE(Ui(window).pcMode()->isEnabled());
    EXPECT_TRUE(window->Pages->Settings->btSettingsRefresh->isEnabled());
    RunFor(3 * kLimit);
    EXPECT_EQ(sim->Requests().size(), 2u);
    EXPECT_EQ(bar->lbExchange->text(), QString("Прибор 1: нет ответа"));

    // With nothing running, Esc is the settings page's own again ("Очистить").
    EXPECT_FALSE(bar->actAbort->isEnabled());
}

TEST_F(StatusBar, AbortButtonEndsTheControlRefresh) {
    ASSERT_EQ(sim->Control("fault 0A1B2D silent"), "ok");
    Ui(window).cbNum()->setCurrentIndex(1);
    sim->Clear();
    pressAt = QStringLiteral("Запрос 1 из 9, попытка 1 из 4");
    press = [this] { bar->btAbort->click(); };
    Ui(window).pcMode()->setCurrentIndex(1); // entering "Контроль" reads it
    EXPECT_TRUE(abortShown);
    EXPECT_TRUE(bar->btAbort->isHidden());
    RunFor(3 * kLimit);
    EXPECT_EQ(sim->Requests().size(), 1u);
}

TEST_F(StatusBar, F2WithoutPeriodSaysWhy) {
    TTask* task = app.TaskList->FindTask(0);
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(Ui(window).edPeriod()->text(), QString("0"));
    window->UpdateActions();
    QTest::keyClick(window.get(), Qt::Key_F2);
    EXPECT_EQ(bar->lbProgress->text(), QString("Задайте период обновления"));
    EXPECT_FALSE(task->Enabled());
    EXPECT_TRUE(Ui(window).edPeriod()->hasFocus());

    // With a period F2 starts the poll as before.
    Ui(window).edPeriod()->setText("1");
    window->UpdateActions();
    QTest::keyClick(window.get(), Qt::Key_F2);
    EXPECT_TRUE(task->Enabled());
}

} // namespace
