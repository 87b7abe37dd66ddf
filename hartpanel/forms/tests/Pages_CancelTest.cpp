// Progress and cancel of the pages' sequences and the address dialog's check against a
// silent analyser: the step shown while it runs, the end after the exchange on the line, the
// icons that keep their pictures, the controls enabled again, and no request afterwards;
// polls of another analyser go on.
#include "PagesFixture.h"
#include "ScriptedDialogs.h"
#include "SetAddrForm.h"
#include "SimFixture.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Picture = TStatusIcon::Picture;

constexpr int kLimit = 300; // answer time limit of these tests, ms

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TDataManagerOptions SimPort(lmsim::SimProcess& sim) {
    TDataManagerOptions options;
    options.AnswerTimeLimit = kLimit;
    options.SendPause = 5;
    options.OpenPause = 5;
    options.PortName = [&sim](int) { return QString::fromStdString(sim.PortPath()); };
    return options;
}

lmsim::SimConfig Lm320Silent() {
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0A1B2D:2"};
    config.faults = {"0A1B2D silent"};
    return config;
}

// Requests the simulator received for the analyser with that serial's last byte.
int RequestsTo(lmsim::SimProcess& sim, uint8_t serialLow) {
    int count = 0;
    for (const auto& frame : sim.Requests()) {
        const std::vector<uint8_t> address = {0x0A, 0x1B, serialLow};
        count +=
            std::search(frame.begin(), frame.end(), address.begin(), address.end()) != frame.end()
                ? 1
                : 0;
    }
    return count;
}

class PagesCancelTest : public ::testing::Test {
protected:
    PagesCancelTest() : sim(Lm320Silent()), f(SimPort(sim)) {
        QObject::connect(&f.Pages->Progress, &TSequenceProgress::Changed, [this] {
            const QString text = f.Pages->Progress.Text();
            if (!text.isEmpty() && (steps.empty() || steps.back() != text))
                steps.push_back(text);
            if (!cancelAt.isEmpty() && text == cancelAt) {
                cancelAt.clear();
                // The attempt is on the line: the operator presses "Прервать" meanwhile.
                QTimer::singleShot(kLimit / 3, [this] {
                    if (duringAttempt)
                        duringAttempt();
                    f.Pages->Progress.Cancel();
                });
            }
        });
    }

    lmsim::SimProcess sim;
    TPagesFixture f;
    std::vector<QString> steps; // progress texts in the order shown
    QString cancelAt;           // the step at which the operator cancels
    std::function<void()> duringAttempt;
};

TEST_F(PagesCancelTest, SettingsReadEndsAfterTheExchangeOnTheLine) {
    f.Select(kDevice320);
    sim.Clear();
    cancelAt = QStringLiteral("Запрос 2 из 10, попытка 2 из 4");
    bool pollAnswered = false;
    duringAttempt = [&] {
        // A periodic poll of the other analyser comes due during the sequence's wait.
        pollAnswered = f.DataManager->Request(3, kDevice310, nullptr, 0, 8);
    };
    f.Pages->btSettingsRefreshClick();

    // Request 1 with its four attempts, request 2 with two; nothing after.
    EXPECT_EQ(steps.front(), QString("Запрос 1 из 10"));
    EXPECT_EQ(steps.back(), QString("Запрос 2 из 10, попытка 2 из 4"));
    EXPECT_NE(std::find(steps.begin(), steps.end(), QString("Запрос 1 из 10, попытка 4 из 4")),
              steps.end());
    EXPECT_TRUE(pollAnswered);
    EXPECT_FALSE(f.Pages->Progress.Running());
    EXPECT_FALSE(f.Pages->Busy());
    // The bracket is closed: controls enabled again.
    EXPECT_TRUE(f.DeviceList.isEnabled());
    EXPECT_TRUE(f.PageControl.isEnabled());
    EXPECT_TRUE(f.S().btSettingsRefresh->isEnabled());
    EXPECT_TRUE(f.S().btSettingsApply->isEnabled());
    // Request 1 ran out of attempts: its icons say so; request 2 was cut short and the others
    // never went out: they keep the picture they had (none after the page was cleared).
    EXPECT_EQ(f.S().imgTempMeasKind->Shown(), Picture::NoAnswer);
    EXPECT_EQ(f.S().imgTempMeas->Shown(), Picture::NoAnswer);
    for (TStatusIcon* icon : {f.S().imgRangeUnits, f.S().imgLower, f.S().imgHigh, f.S().imgAverage,
                              f.S().imgAnalog, f.S().imgGradAllow})
        EXPECT_EQ(icon->Shown(), Picture::None);

    RunFor(3 * kLimit); // no request follows
    EXPECT_EQ(RequestsTo(sim, 0x2D), 6);
    EXPECT_EQ(RequestsTo(sim, 0x2C), 1);
}

TEST_F(PagesCancelTest, ControlRefreshEndsAndCanRunAgain) {
    f.Select(kDevice320);
    sim.Clear();
    cancelAt = QStringLiteral("Запрос 1 из 9, попытка 1 из 4");
    f.Pages->RefreshControlPage();
    EXPECT_EQ(steps.back(), QString("Запрос 1 из 9, попытка 1 из 4"));
    EXPECT_TRUE(f.C().btControl->isEnabled());
    for (TStatusIcon* icon : f.C().Icons())
        EXPECT_EQ(icon->Shown(), Picture::None);
    RunFor(3 * kLimit);
    EXPECT_EQ(sim.Requests().size(), 1u);

    // A cancel belongs to its run: the next one goes through to its end.
    ASSERT_EQ(sim.Control("fault 0A1B2D none"), "ok");
    steps.clear();
    f.Pages->RefreshControlPage();
    EXPECT_EQ(steps.back(), QString("Запрос 9 из 9, попытка 1 из 4"));
    for (TStatusIcon* icon : f.C().Icons())
        EXPECT_EQ(icon->Shown(), Picture::Success);
}

// The address dialog's check: Esc (reject) ends it instead of closing the dialog, and a check
// the operator ended raises no "no answer" box.
TEST_F(PagesCancelTest, AddressCheckEndsByEsc) {
    QTemporaryDir dir;
    TScriptedDialogs dialogs;
    TfmSetAddr form(f.Book, *f.DataManager, dir.filePath("devaddr.adr"));
    form.SetProgress(&f.Pages->Progress);
    int applied = 0;
    form.OnApplied = [&applied] { ++applied; };
    bool cancelShown = false;
    cancelAt = QStringLiteral("Запрос 1 из 1, попытка 3 из 8");
    duringAttempt = [&] { cancelShown = !form.btCancel->isHidden(); };
    form.show();
    form.cbNum->setCurrentIndex(kDevice320);
    sim.Clear();
    form.btOK->click();
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.btCancel->isHidden());
    EXPECT_TRUE(form.btOK->isEnabled());
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(dialogs.Shown.size(), 0);
    RunFor(3 * kLimit);
    EXPECT_EQ(sim.Requests().size(), 3u);
    // Esc with nothing running closes the dialog as before.
    form.reject();
    EXPECT_FALSE(form.isVisible());
}

} // namespace
