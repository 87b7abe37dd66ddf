// Poll tasks: one per device number, and the enable and interval rules of their timers.
#include "TaskList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the event loop for `ms` milliseconds.
void RunFor(int ms) {
    // Timers fire only while an event loop runs, so a task gets its chance to poll inside exec()
    // and not between the statements of a test.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Each test gets a fresh list whose poll callback appends the device number to `polls`, so a test
// reads from the vector which device was polled and how often. `list` is declared last and
// therefore destroyed first, while the vector its callback writes to and the application object
// still exist.
class TaskListTest : public testing::Test {
protected:
    TaskListTest() : list([this](int n) { polls.push_back(n); }) {}

    // QCoreApplication keeps a reference to argc and the argv pointer, so all three are members
    // declared ahead of `app` and outlive it.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
    std::vector<int> polls;
    TTaskList list;
};

TEST_F(TaskListTest, ChangesAndNewTasksAreTold) {
    std::vector<int> added;
    list.AddTaskListener([&](TTask& task) { added.push_back(task.DeviceNumber()); });
    TTask* task = list.AddTask(2, 0);
    list.AddTask(2, 60000); // the existing one: nothing new
    list.AddTask(7, 0);
    EXPECT_EQ(added, (std::vector<int>{2, 7}));

    int changes = 0;
    QObject::connect(task, &TTask::Changed, [&] { ++changes; });
    // The steps build on each other: every one starts from the state the previous one left,
    // beginning with interval 0 and disabled. `Changes` is the running total, so a repeated number
    // means the step told nothing.
    const struct {
        void (*Step)(TTask&);
        int Changes; // told so far
    } steps[] = {
        {[](TTask& t) { t.SetInterval(60000); }, 1},
        {[](TTask& t) { t.SetInterval(60000); }, 1}, // the same period
        {[](TTask& t) { t.SetEnabled(true); }, 2},
        {[](TTask& t) { t.SetEnabled(true); }, 2}, // on already
        {[](TTask& t) { t.SetInterval(-5); }, 3},  // taken as 0
        {[](TTask& t) { t.SetInterval(0); }, 3},
        {[](TTask& t) { t.SetEnabled(false); }, 4},
        {[](TTask& t) { t.Poll(); }, 4},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].Step(*task);
        EXPECT_EQ(changes, steps[i].Changes) << "step " << i;
    }
}

TEST_F(TaskListTest, AddTaskReturnsTheExistingTaskUnchanged) {
    TTask* first = list.AddTask(5, 0);
    // The 120000 is dropped: the task found for device 5 keeps its interval of 0.
    TTask* again = list.AddTask(5, 120000);
    EXPECT_EQ(first, again);
    EXPECT_EQ(again->Interval(), 0);
    EXPECT_FALSE(again->Enabled());
    EXPECT_EQ(list.Count(), 1);
    TTask* other = list.AddTask(2, 60000);
    EXPECT_EQ(list.FindTask(2), other);
    EXPECT_EQ(list.FindTask(5), first);
    EXPECT_EQ(list.FindTask(7), nullptr);
    // Items are in the order of adding, not of device number: 5 came first, so 2 sits at index 1.
    EXPECT_EQ(list.Items(1), other);
    EXPECT_FALSE(other->Enabled()); // created disabled
}

TEST_F(TaskListTest, EnabledTaskWithIntervalZeroNeverPolls) {
    TTask* task = list.AddTask(1, 0);
    task->SetEnabled(true);
    EXPECT_TRUE(task->Enabled());
    RunFor(80);
    EXPECT_TRUE(polls.empty());
    // -1 stands for no countdown running, even though the task is enabled.
    EXPECT_EQ(task->RemainingTime(), -1);
    task->SetInterval(60000); // starts the countdown
    EXPECT_GT(task->RemainingTime(), 59000);
}

TEST_F(TaskListTest, EnabledTaskPollsItsDevicePeriodically) {
    TTask* task = list.AddTask(4, 20);
    RunFor(60);
    EXPECT_TRUE(polls.empty()); // disabled
    task->SetEnabled(true);
    // 150 ms hold about seven periods of 20 ms, but just two polls are demanded, so a slow machine
    // still passes.
    RunFor(150);
    // An ASSERT, because front() on an empty vector would be undefined.
    ASSERT_GE(polls.size(), 2u);
    EXPECT_EQ(polls.front(), 4);
    task->SetEnabled(false);
    // No event loop runs between switching off and this count, so no poll can slip in between.
    const std::size_t before = polls.size();
    RunFor(80);
    EXPECT_EQ(polls.size(), before);
    EXPECT_EQ(task->RemainingTime(), -1);
}

TEST_F(TaskListTest, SwitchingOnARunningTaskKeepsItsCountdown) {
    TTask* task = list.AddTask(1, 10000);
    task->SetEnabled(true);
    RunFor(60);
    task->SetEnabled(true);
    // At least 60 of the 10000 ms are gone, leaving about 9940. A restarted countdown would stand
    // near 10000, and 9970 separates the two.
    EXPECT_LT(task->RemainingTime(), 9970);
}

TEST_F(TaskListTest, SameIntervalKeepsTheCountdownAnotherRestartsIt) {
    TTask* task = list.AddTask(1, 10000);
    task->SetEnabled(true);
    RunFor(60);
    task->SetInterval(10000);
    EXPECT_LT(task->RemainingTime(), 9970);
    task->SetInterval(20000);
    // The bound lies far above the old period of 10000, so it holds only if the new period is
    // being counted.
    EXPECT_GT(task->RemainingTime(), 19900);
    EXPECT_EQ(task->Interval(), 20000);
}

TEST_F(TaskListTest, IntervalOfADisabledTaskDoesNotStartIt) {
    TTask* task = list.AddTask(1, 0);
    task->SetInterval(20);
    RunFor(60);
    EXPECT_TRUE(polls.empty());
    EXPECT_EQ(task->RemainingTime(), -1);
}

TEST_F(TaskListTest, PollRunsAtOnce) {
    TTask* task = list.AddTask(9, 0);
    // The task is disabled, has interval 0 and no event loop runs, so the recorded poll can only
    // come from this direct call.
    task->Poll();
    EXPECT_EQ(polls, std::vector<int>{9});
}

TEST_F(TaskListTest, PollHandsItsErrorToTheCaller) {
    TTaskList failing([](int) { throw std::runtime_error("не шестнадцатеричное число"); });
    EXPECT_THROW(failing.AddTask(1, 0)->Poll(), std::runtime_error);
}

// Messages logged while a test runs.
QStringList logged;
// qInstallMessageHandler takes a plain function pointer, which cannot capture; that is why the
// messages go to a namespace-level list that the test clears first.
void Collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged.append(message);
}

TEST_F(TaskListTest, TimerPollReportsItsFirstFailureAndLogsTheRestOncePerKind) {
    // The poll fails with "serial" first, then with "port", then succeeds, then fails again.
    std::vector<std::string> outcomes = {"serial", "serial", "port",   "port",  "serial",
                                         "",       "port",   "serial", "serial"};
    std::size_t next = 0;
    // Each poll consumes one outcome. An empty string means success, and so does every poll past
    // the end, so extra timer ticks before switching off add no failures.
    TTaskList failing([&](int) {
        const std::string outcome = next < outcomes.size() ? outcomes[next] : std::string();
        ++next;
        if (!outcome.empty())
            throw std::runtime_error(outcome);
    });
    std::vector<std::pair<int, QString>> reports;
    failing.SetFailureReport(
        [&](int device, const QString& message) { reports.emplace_back(device, message); });
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Collect);

    TTask* task = failing.AddTask(6, 15);
    task->SetEnabled(true);
    QElapsedTimer clock;
    clock.start();
    // Nine polls at 15 ms take roughly 135 ms; the 20 seconds only keep a stalled timer from
    // hanging the test.
    while (next < outcomes.size() && clock.elapsed() < 20000)
        RunFor(20);
    task->SetEnabled(false);
    // Restored ahead of the ASSERTs, since a failing one returns at once and would leave Collect
    // installed for later tests.
    qInstallMessageHandler(previous);

    ASSERT_GE(next, outcomes.size());
    // The first failure after switching on goes to the operator; later ones to the log, each
    // message once until a poll succeeds.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(6, QString("serial")));
    // Traced: "serial" is reported and its repeat is silent; "port" is logged, then its repeat and
    // the third "serial" are silent. The success forgets both messages, so "port" and "serial" are
    // each logged once more, and the last "serial" is silent.
    EXPECT_EQ(logged, QStringList({"Poll of device 6: port", "Poll of device 6: port",
                                   "Poll of device 6: serial"}));

    // Switching it on again reports the next failure again.
    outcomes = {"serial"};
    // The callback holds `outcomes` and `next` by reference, so refilling the one and rewinding
    // the other scripts the next polls.
    next = 0;
    task->SetEnabled(true);
    clock.restart();
    while (next < outcomes.size() && clock.elapsed() < 20000)
        RunFor(20);
    task->SetEnabled(false);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].second, QString("serial"));

    // Polled at once (the operator's "Обновить данные"), the error reaches the caller.
    outcomes = {"port"};
    next = 0;
    EXPECT_THROW(task->Poll(), std::runtime_error);
}

TEST(PollPeriod, MinutesAndMilliseconds) {
    EXPECT_EQ(MinutesToInterval(1), 60000);
    EXPECT_EQ(MinutesToInterval(0), 0);
    EXPECT_EQ(MinutesToInterval(-3), 0);
    // 35791 minutes are 2147460000 ms, the largest whole minute count that fits a 32-bit int
    // (2147483647); 35792 would exceed it.
    EXPECT_EQ(MinutesToInterval(35791), 35791 * 60000);
    EXPECT_EQ(MinutesToInterval(1000000), 35791 * 60000); // clamped, no overflow
    EXPECT_EQ(IntervalToMinutes(120000), 2);
    EXPECT_EQ(IntervalToMinutes(0), 0);
}

} // namespace
