// A restart brings the session back: the window's place, the selected view, the poll period,
// and a poll that ran starts again with its first poll at once. A damaged session file is
// ignored with a warning; an entry no longer in the address book loses its saved state.
#include "AppObjects.h"
#include "MainWindowUi.h"
#include "RestartFixture.h"
#include "SessionFile.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>

namespace {

class Restart : public RestartFixture {};

TEST_F(Restart, PollingResumesWithAnImmediatePoll) {
    TScriptedDialogs dialogs;
    QRect placed;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  Ui(w).actRefresh()->trigger();
                  Ui(w).edPeriod()->setText("1");
                  w.UpdateActions();
                  Ui(w).actStart()->trigger();
                  Ui(w).tsView()->setCurrentIndex(1);
                  w.setGeometry(QRect(40, 50, 700, 500)); // within the 800 × 600 screen
                  placed = w.geometry();
                  w.close();
              }),
              0);
    EXPECT_EQ(dialogs.Count("warning"), 0);
    QString warning;
    const auto saved = session::Load(SessionFile(), &warning);
    ASSERT_TRUE(saved) << warning.toStdString();
    ASSERT_EQ(saved->Devices.count(0), 1u);
    EXPECT_EQ(saved->Devices.at(0), (session::TDeviceState{1, true}));
    EXPECT_EQ(saved->View, 1);
    EXPECT_EQ(saved->Geometry, placed);

    sim->Clear();
    bool enabled = false, polledAtOnce = false;
    int interval = 0, remaining = 0, rows = 0, view = -1;
    QString period;
    QRect restored;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  TTask* task = w.CurrentTask();
                  enabled = task && task->Enabled();
                  interval = task ? task->Interval() : 0;
                  // The first poll comes at once, not a minute later.
                  // The reading of the first run is there from the start, the new one joins it.
                  polledAtOnce =
                      WaitUntil([&] { return Ui(w).lvTable()->topLevelItemCount() > 1; });
                  remaining = task ? task->RemainingTime() : 0;
                  rows = Ui(w).lvTable()->topLevelItemCount();
                  period = Ui(w).edPeriod()->text();
                  view = Ui(w).tsView()->currentIndex();
                  restored = w.geometry();
                  w.close();
              }),
              0);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(interval, 60000);
    EXPECT_EQ(period, "1");
    EXPECT_EQ(view, 1);
    EXPECT_EQ(restored, placed);
    ASSERT_TRUE(polledAtOnce);
    EXPECT_GE(PollCount(*sim), 1);
    // That poll was not the period's: the timer still counts towards its first firing.
    EXPECT_GT(remaining, 30000);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(dialogs.Count("warning"), 0);
}

TEST_F(Restart, DamagedSessionFileIsIgnoredWithAWarning) {
    ASSERT_TRUE(WriteFile(SessionFile(), "[window]\ndevice=3\n\x01\x02garbage\n[device0]\n"
                                         "period=1\npolling=true\n"));
    TScriptedDialogs dialogs;
    bool enabled = true;
    int device = -1;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  // The warning comes once the window is up.
                  WaitUntil([&] { return dialogs.Count("warning") > 0; }, 5000);
                  enabled = w.CurrentTask() && w.CurrentTask()->Enabled();
                  device = w.CurrentDevice();
                  w.close();
              }),
              0);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(device, 0);
    ASSERT_EQ(dialogs.Count("warning"), 1);
    EXPECT_TRUE(dialogs.Shown.last().Text.contains(SessionFile()))
        << dialogs.Shown.last().Text.toStdString();
    EXPECT_EQ(PollCount(*sim), 0);
    // The close wrote a sound session over it.
    QString warning;
    EXPECT_TRUE(session::Load(SessionFile(), &warning)) << warning.toStdString();
}

TEST_F(Restart, EntryNotInTheBookDropsItsState) {
    session::TSession s;
    s.Device = 5;
    s.Devices[0] = {2, false};
    s.Devices[5] = {3, true}; // no entry for device 5
    QString error;
    ASSERT_TRUE(session::Save(SessionFile(), s, &error));
    TScriptedDialogs dialogs;
    int period0 = 0;
    bool task5 = true;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  period0 =
                      w.App().TaskList->FindTask(0) ? w.App().TaskList->FindTask(0)->Interval() : 0;
                  task5 = w.App().TaskList->FindTask(5) && w.App().TaskList->FindTask(5)->Enabled();
                  w.close();
              }),
              0);
    EXPECT_EQ(period0, 120000);
    EXPECT_FALSE(task5);
    QString warning;
    const auto saved = session::Load(SessionFile(), &warning);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Devices.count(5), 0u);
    EXPECT_EQ(saved->Devices.at(0), (session::TDeviceState{2, false}));
    EXPECT_EQ(PollCount(*sim), 0);
}

} // namespace
