// The pages inside the real main window: entering the pages, the device change, the view
// manager attached to the window, and the address dialog refreshing the window.
#include "AppObjects.h"
#include "AppStart.h"
#include "ControlPage.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "ModePages.h"
#include "ScriptedDialogs.h"
#include "SetAddrForm.h"
#include "SettingsPage.h"
#include "SimFixture.h"
#include "StatusIcon.h"
#include "TestApp.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Picture = TStatusIcon::Picture;

// A program folder with COM1 linked to the simulator (ЛМ-310 0A1B2C, ЛМ-320 0B2C3D, and an
// ЛМ-310 0C0C0C not in the book), device 0 and 3 in the book, the shared objects and the window.
class PagesInMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        QLoggingCategory::setFilterRules("hart.*=false");
        ASSERT_TRUE(folder.isValid());
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0B2C3D:2", "ЛМ-310:0C0C0C:3"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);

        TStartOptions options;
        options.Link.AnswerTimeLimit = 400;
        options.Link.SendPause = 5;
        const QString dir = folder.path();
        options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        ASSERT_TRUE(CreateSharedObjects(app, options.Link));
        app.AddressBook->SetItem(0, "ЛМ-310", "0A1B2C", "цех 1");
        app.AddressBook->SetItem(3, "ЛМ-320", "0B2C3D", "котёл");
        app.AddressBook->SaveToFile(folder.filePath("devaddr.adr"));
        window = std::make_unique<TfmMain>(app, folder.path());
        sim->Clear();
    }

    void TearDown() override {
        window.reset();
        app.Shutdown();
    }

    TControlPage& C() { return *window->Pages->Control; }
    TSettingsPage& S() { return *window->Pages->Settings; }

    QTemporaryDir folder;
    std::unique_ptr<lmsim::SimProcess> sim;
    TAppObjects app;
    TScriptedDialogs dialogs;
    std::unique_ptr<TfmMain> window;
};

TEST_F(PagesInMainWindow, PagesLiveInTheirTabs) {
    EXPECT_TRUE(Ui(window).tsControl()->isAncestorOf(&C()));
    EXPECT_TRUE(Ui(window).tsCalibrate()->isAncestorOf(&S()));
    ASSERT_NE(window->Pages->SetAddr, nullptr);
}

TEST_F(PagesInMainWindow, EnteringControlPageReadsTheAnalyser) {
    Ui(window).pcMode()->setCurrentIndex(1);
    EXPECT_EQ(sim->Requests().size(), 8u); // ЛМ-310: no command 138
    EXPECT_EQ(C().edAnalogAct->text().isEmpty(), false);
    EXPECT_EQ(C().imgControlCompEl->Shown(), Picture::Success);
    EXPECT_TRUE(Ui(window).cbNum()->isEnabled());
    EXPECT_TRUE(Ui(window).pcMode()->isEnabled());
    EXPECT_TRUE(C().btControl->isEnabled());

    // A device change while the page is active reads the new device: nine requests on ЛМ-320.
    sim->Clear();
    Ui(window).cbNum()->setCurrentIndex(3);
    EXPECT_EQ(sim->Requests().size(), 9u);
    EXPECT_FALSE(C().edControlPHMeas->isHidden());
    EXPECT_EQ(C().lbPHi->text(), "pXi");
    EXPECT_EQ(C().imgControlPHMeas->Shown(), Picture::Success);
}

TEST_F(PagesInMainWindow, SettingsFollowTheDevice) {
    Ui(window).pcMode()->setCurrentIndex(2);
    EXPECT_TRUE(sim->Requests().empty()); // entering the page sends nothing
    EXPECT_EQ(S().edLower->text(), "");
    S().btSettingsRefresh->click();
    EXPECT_EQ(sim->Requests().size(), 8u); // ЛМ-310: no second electrode
    const QString lower = S().edLower->text();
    EXPECT_FALSE(lower.isEmpty());
    EXPECT_EQ(S().cbRangeUnits->itemText(0), "мВ");

    Ui(window).cbNum()->setCurrentIndex(3);
    EXPECT_EQ(S().edLower->text(), ""); // nothing known of device 3
    EXPECT_EQ(S().cbRangeUnits->itemText(0), "мг/л");
    Ui(window).cbNum()->setCurrentIndex(0);
    EXPECT_EQ(S().edLower->text(), lower);
}

// The simulator's state line as key=value pairs.
std::map<std::string, std::string> State(lmsim::SimProcess& sim, const std::string& serial) {
    std::map<std::string, std::string> state;
    std::istringstream words(sim.Control("state " + serial));
    std::string word;
    while (words >> word)
        if (const auto eq = word.find('='); eq != std::string::npos)
            state[word.substr(0, eq)] = word.substr(eq + 1);
    return state;
}

TEST_F(PagesInMainWindow, AfterAControlReadApplyWritesTheChangedFieldOnly) {
    // Settings the control page does not read, and a damping the page shows rounded.
    for (const char* set :
         {"set 0A1B2C p6 5", "set 0A1B2C p7 1000", "set 0A1B2C cal 1", "set 0A1B2C damping 2.5"})
        ASSERT_EQ(sim->Control(set), "ok") << set;
    Ui(window).pcMode()->setCurrentIndex(1); // "Контроль" reads the analyser
    ASSERT_EQ(C().imgControlAverage->Shown(), Picture::Success);
    const auto before = State(*sim, "0A1B2C");

    Ui(window).pcMode()->setCurrentIndex(2); // "Настройка" shows what is known
    // What was read shows; what was not read shows nothing.
    EXPECT_EQ(S().cbTempMeas->currentIndex(), 1); // automatic
    EXPECT_EQ(S().cbRangeUnits->currentText(), "pH");
    EXPECT_EQ(S().edLower->text(), "0,00");
    EXPECT_EQ(S().cbHigh->currentText(), "14,00");
    EXPECT_FALSE(S().edAverage->text().isEmpty());
    EXPECT_EQ(S().cbAnalog->currentIndex(), 0);
    EXPECT_EQ(S().cbMeasEl->currentIndex(), 1);
    EXPECT_EQ(S().cbCompEl->currentIndex(), 1);
    EXPECT_EQ(S().edResistLow1->text(), "");
    EXPECT_EQ(S().edResistHigh1->text(), "");
    EXPECT_EQ(S().cbGradAllow->currentIndex(), -1);

    sim->Clear();
    S().edAverage->setText("7");
    S().btSettingsApply->click();
    // One request: damping 7.0 s.
    std::vector<std::string> frames;
    for (const auto& raw : sim->Requests())
        frames.push_back(QByteArray(reinterpret_cast<const char*>(raw.data()),
                                    static_cast<qsizetype>(raw.size()))
                             .toHex()
                             .toUpper()
                             .toStdString());
    EXPECT_EQ(frames, std::vector<std::string>{"FFFFFFFFFFFF823E010A1B2C220440E0000006"});
    EXPECT_EQ(S().imgAverage->Shown(), Picture::Success);
    auto after = State(*sim, "0A1B2C");
    EXPECT_EQ(after["damping"], "7");
    after["damping"] = before.at("damping");
    EXPECT_EQ(after, before); // nothing else of the analyser changed

    // Applying again changes nothing: the page shows what the analyser now holds.
    sim->Clear();
    S().btSettingsApply->click();
    EXPECT_TRUE(sim->Requests().empty());
}

TEST_F(PagesInMainWindow, AddressDialogStoresChecksAndRefreshesTheWindow) {
    Ui(window).cbNum()->setCurrentIndex(5);
    EXPECT_EQ(Ui(window).edDevice()->text(), "нет");
    TfmSetAddr& form = *window->Pages->SetAddr;
    form.cbNum->setCurrentIndex(5);
    form.edSN->setText("0C0C0C");
    form.cbType->setCurrentIndex(0);
    form.edComment->setText("линия 2");
    form.btOK->click();
    // The analyser answered command 0: the view manager showed its identity.
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Title, "Ответ устройства");
    EXPECT_TRUE(dialogs.Shown[0].Text.endsWith("Идентификатор устройства: 0C0C0C"));
    // The window shows the new entry of its current device number.
    EXPECT_EQ(Ui(window).edDevice()->text(), "ЛМ-310: линия 2");
}

} // namespace
